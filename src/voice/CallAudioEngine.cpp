#include "CallAudioEngine.h"

#include "SoundEffect.h"
#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "skype/Skype.h"
#include "skype/SkypeConstants.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <algorithm>
#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "call audio buffers hold the wire's little-endian samples as they are");

namespace {

// Main-window command codes of message 4024 sent by the engine.
// Voice engine states of message 1101.
constexpr int kVoiceChangeOn = 1;
constexpr int kVoiceChangeOff = 2;
constexpr int kSecondMs = 1000;
// The device values that take a port device away and give the input back to
// the user's sound card.
const QString kNoPort = QString();
const QString kDefaultSoundCard = QStringLiteral("default");

} // namespace

TCallAudioEngine::TCallAudioEngine(QObject* parent)
    : QObject(parent), inputBlock(CallAudio::kBlockBytes, '\0'), sideBuffer(CallAudio::kSideReadBytes, '\0')
{
    secondsTimer.setInterval(kSecondMs);
    connect(&secondsTimer, &QTimer::timeout, this, [this] { ++seconds; });

    eventSource = std::make_unique<TEventSource>("TCallAudioEngine");
    eventSource->OnRecordState = [this](TEventSource&, int code, int) { recordState = ::RecordState(code); };
    eventSource->OnVoiceChangeSwitched = [this](TEventSource&, int on) { voiceChangeOn = on == 1; };
    eventSource->OnRecordFileSaved = [this](TEventSource&, int, const QString& path) { mixedWavName = path; };
    FollowSettings(TGlobalConfig::Instance());
}

TCallAudioEngine::~TCallAudioEngine()
{
    eventSource.reset();
    CloseServers(true);
}

::RecordState TCallAudioEngine::RecordState() const
{
    return recorder ? recorder->RecordState() : recordState;
}

QString TCallAudioEngine::MixedWavName() const
{
    if (recorder && !recorder->MixedWavName().isEmpty())
        return recorder->MixedWavName();
    return mixedWavName;
}

quint16 TCallAudioEngine::CapturePort() const
{
    return captureServer ? captureServer->serverPort() : 0;
}
quint16 TCallAudioEngine::InputPort() const
{
    return inputServer ? inputServer->serverPort() : 0;
}
quint16 TCallAudioEngine::OutputPort() const
{
    return outputServer ? outputServer->serverPort() : 0;
}

// ---- attach and detach

void TCallAudioEngine::AttachCall(int id)
{
    if (IsCallAttached())
        return;
    std::unique_ptr<ICall> found;
    try {
        if (callLookup)
            found = callLookup(id);
    } catch (...) {
        found.reset();
    }
    if (!found)
        return;

    seconds = 0;
    callId = id;
    callViaClient = true;
    try {
        callId = found->Id();
        callType = found->Type();
    } catch (...) {
        callType = SkypeApi::kCallTypeUnknown;
    }

    captureServer = OpenServer(Server::Capture);
    inputServer = OpenServer(Server::Input);
    outputServer = OpenServer(Server::Output);
    sendTarget = nullptr;
    carriedBytes = 0;
    call = std::move(found);
    if (!captureServer || !inputServer || !outputServer) {
        SendMainWindowCommand(WindowCommand::AttachFailed);
        return;
    }

    try {
        partnerHandle = call->PartnerHandle();
        call->SetCaptureMicDevice(SkypeApi::kDevicePort, QString::number(captureServer->serverPort()));
        call->SetInputDevice(SkypeApi::kDeviceSoundCard, QString());
        call->SetInputDevice(SkypeApi::kDevicePort, QString::number(inputServer->serverPort()));
        call->SetOutputDevice(SkypeApi::kDevicePort, QString::number(outputServer->serverPort()));
        secondsTimer.start();
        voiceChangeOn = true;
        SendVoiceEngineState(kVoiceChangeOn);
    } catch (...) {
        SendMainWindowCommand(WindowCommand::AttachFailed);
    }
}

bool TCallAudioEngine::AttachPortsCall(ICallAudioPorts& callPorts, const CallInfo& info)
{
    if (IsCallAttached())
        return false;
    seconds = 0;
    callId = info.id;
    callType = info.type;
    partnerHandle = info.partnerHandle;
    callViaClient = false;
    carriedBytes = 0;
    if (!callPorts.OpenPorts(*this)) {
        SendMainWindowCommand(WindowCommand::AttachFailed);
        return false;
    }
    ports = &callPorts;
    secondsTimer.start();
    voiceChangeOn = true;
    SendVoiceEngineState(kVoiceChangeOn);
    return true;
}

void TCallAudioEngine::DetachCall()
{
    if (!IsCallAttached())
        return;
    StopRecording();
    SetVoiceChange(false);
    secondsTimer.stop();
    seconds = 0;

    if (ports) {
        ICallAudioPorts* closing = ports;
        ports = nullptr;
        closing->ClosePorts();
        SendVoiceEngineState(kVoiceChangeOff);
        return;
    }

    // Each device is given back on its own: a command the client refuses
    // must not keep the others from running, or the partner hears nothing.
    bool callInProgress = false;
    try {
        callInProgress = call->Status() == SkypeApi::kCallInProgress;
    } catch (...) {
        // A call that can no longer be reached keeps nothing of ours.
    }
    if (callInProgress) {
        const auto giveBack = [this](auto&& command) {
            try {
                command(*call);
            } catch (...) {
            }
        };
        giveBack([](ICall& c) { c.SetCaptureMicDevice(SkypeApi::kDevicePort, kNoPort); });
        giveBack([](ICall& c) { c.SetInputDevice(SkypeApi::kDevicePort, kNoPort); });
        giveBack([](ICall& c) { c.SetInputDevice(SkypeApi::kDeviceSoundCard, kDefaultSoundCard); });
        // The output port is given back too, so its server can close.
        giveBack([](ICall& c) { c.SetOutputDevice(SkypeApi::kDevicePort, kNoPort); });
    }

    try {
        call.reset();
        CloseServers(true);
        sendTarget = nullptr;
        SendVoiceEngineState(kVoiceChangeOff);
    } catch (...) {
        SendMainWindowCommand(WindowCommand::DetachFailed);
    }
}

bool TCallAudioEngine::SetVoiceChange(bool on)
{
    voiceChangeOn = on;
    SendVoiceEngineState(on ? kVoiceChangeOn : kVoiceChangeOff);
    if (on)
        StartSecondsTimer();
    return true;
}

bool TCallAudioEngine::StartRecording()
{
    if (!recorder)
        return false;
    if (recorder->RecordState() == ::RecordState::Recording)
        return true;
    if (!IsCallAttached())
        return true;
    const bool started = recorder->StartRecording({callId, partnerHandle, callType, callViaClient});
    StartSecondsTimer();
    return started;
}

void TCallAudioEngine::StopRecording()
{
    if (recorder && recorder->RecordState() == ::RecordState::Recording)
        recorder->StopRecording(seconds);
}

void TCallAudioEngine::StartSecondsTimer()
{
    if (secondsTimer.isActive())
        return;
    seconds = 0;
    secondsTimer.start();
}

// ---- servers

QTcpServer* TCallAudioEngine::OpenServer(Server kind)
{
    auto* server = new QTcpServer(this);
    // The call's audio must never be reachable from the network.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return nullptr;
    }
    server->setMaxPendingConnections(1);
    connect(server, &QTcpServer::newConnection, this, [this, kind] { OnNewConnection(kind); });
    server->setProperty("accepted", false);
    return server;
}

void TCallAudioEngine::CloseServers(bool includingOutput)
{
    QTcpServer* servers[] = {captureServer, inputServer, includingOutput ? outputServer : nullptr};
    for (QTcpServer* server : servers) {
        if (!server)
            continue;
        server->close();
        // Connections are children of their server and close with it.
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>()) {
            socket->disconnect(this);
            socket->abort();
        }
        server->deleteLater();
    }
    captureServer = nullptr;
    inputServer = nullptr;
    if (includingOutput)
        outputServer = nullptr;
    carriedBytes = 0;
}

void TCallAudioEngine::OnNewConnection(Server kind)
{
    auto* server = qobject_cast<QTcpServer*>(sender());
    if (!server)
        return;
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // One connection per server and call; anything further is turned away.
        if (server->property("accepted").toBool()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        server->setProperty("accepted", true);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
            // A connection the client dropped is closed quietly.
            socket->abort();
        });
        switch (kind) {
        case Server::Capture:
            captureConnection = socket;
            carriedBytes = 0;
            // Bounded, so that a client sending faster than the recording
            // can write waits instead of filling our memory.
            socket->setReadBufferSize(CallAudio::kSocketBufferBytes);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnCaptureReadable(socket); });
            break;
        case Server::Input:
            sendTarget = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnSideReadable(Server::Input, socket); });
            break;
        case Server::Output:
            outputConnection = socket;
            socket->setReadBufferSize(CallAudio::kSocketBufferBytes);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnSideReadable(Server::Output, socket); });
            break;
        }
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }
}

bool TCallAudioEngine::HoldBack(QTcpSocket* socket, Server kind)
{
    const bool recordingBehind =
        recorder && recorder->RecordState() == ::RecordState::Recording && recorder->IsBacklogged();
    // A client that does not take what we send it is not sent more.
    const bool clientBehind =
        kind == Server::Capture && sendTarget && sendTarget->bytesToWrite() > CallAudio::kSocketBufferBytes;
    if (!recordingBehind && !clientBehind)
        return false;
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(CallAudio::kBacklogRetryMs, this, [this, guarded, kind] {
        if (!guarded)
            return;
        if (kind == Server::Capture)
            OnCaptureReadable(guarded);
        else
            OnSideReadable(kind, guarded);
    });
    return true;
}

void TCallAudioEngine::OnSideReadable(Server kind, QTcpSocket* socket)
{
    while (socket->bytesAvailable() > 0) {
        if (kind == Server::Output && HoldBack(socket, kind))
            return;
        const qint64 got = socket->read(sideBuffer.data(), CallAudio::kSideReadBytes);
        if (got <= 0)
            break;
        if (kind == Server::Output && recorder && recorder->RecordState() == ::RecordState::Recording)
            recorder->PushOutputData(sideBuffer.constData(), got);
    }
}

void TCallAudioEngine::OnCaptureReadable(QTcpSocket* socket)
{
    while (socket->bytesAvailable() > 0) {
        if (HoldBack(socket, Server::Capture))
            return;
        const qint64 got = socket->read(inputBlock.data() + carriedBytes, CallAudio::kBlockBytes - carriedBytes);
        if (got <= 0)
            break;
        const int total = carriedBytes + int(got);
        const int whole = total & ~1;
        if (whole > 0)
            HandleBlock(whole);
        // An odd byte starts the next read, so the samples never shift by a byte.
        carriedBytes = total & 1;
        if (carriedBytes)
            inputBlock[0] = inputBlock[total - 1];
    }
}

// ---- one block

void TCallAudioEngine::FollowSettings(TGlobalConfig* settings)
{
    followedSettings = settings;
    if (!settings)
        return;
    Voice::FollowSettings(voiceChain, *settings, *this);
    recordChanged = settings->RecordChanged();
    connect(settings, &TGlobalConfig::RecordChangedChanged, this, [this](bool on) { recordChanged = on; });
    connect(settings, &QObject::destroyed, this, [this] { recordChanged = true; });
}

void TCallAudioEngine::HandleBlock(int byteCount)
{
    if (!followedSettings)
        FollowSettings(TGlobalConfig::Instance());
    const bool recording = recorder && recorder->RecordState() == ::RecordState::Recording;
    if (recording && !recordChanged)
        recorder->PushMicData(inputBlock.constData(), byteCount);
    // Nowhere to send it yet: the client has not opened the input port.
    if (!ports && (!sendTarget || sendTarget->state() != QAbstractSocket::ConnectedState))
        return;

    const char* result = inputBlock.constData();
    int sendCount = byteCount;
    try {
        result = ProcessBlock(byteCount, sendCount);
    } catch (...) {
        // The other party still hears the user.
        result = inputBlock.constData();
        sendCount = byteCount;
    }
    if (sendCount <= 0)
        return;
    if (ports)
        ports->SendToCall(result, sendCount);
    else
        sendTarget->write(result, sendCount);
    if (recording && recordChanged)
        recorder->PushMicData(result, sendCount);
}

void TCallAudioEngine::OnMicrophoneBlock(const char* data, qint64 size)
{
    // Larger deliveries are processed a buffer at a time; blocks hold whole samples.
    for (qint64 offset = 0; offset + CallAudio::kBytesPerSample <= size && ports;) {
        const int byteCount = int(std::min<qint64>(size - offset, CallAudio::kBlockBytes)) & ~1;
        std::memcpy(inputBlock.data(), data + offset, size_t(byteCount));
        HandleBlock(byteCount);
        offset += byteCount;
    }
}

void TCallAudioEngine::OnFarEndBlock(const char* data, qint64 size)
{
    if (ports && size > 0 && recorder && recorder->RecordState() == ::RecordState::Recording)
        recorder->PushOutputData(data, size);
}

QByteArray TCallAudioEngine::ProcessForBenchmark(const QByteArray& block)
{
    if (!followedSettings)
        FollowSettings(TGlobalConfig::Instance());
    const int byteCount = int(std::min<qsizetype>(block.size(), CallAudio::kBlockBytes)) & ~1;
    std::memcpy(inputBlock.data(), block.constData(), size_t(byteCount));
    int sendCount = 0;
    const char* result = ProcessBlock(byteCount, sendCount);
    return sendCount > 0 ? QByteArray(result, sendCount) : QByteArray();
}

const char* TCallAudioEngine::ProcessBlock(int byteCount, int& sendCount)
{
    voiceChain.SetVoiceChange(voiceChangeOn);
    const TVoiceChain::TResult result =
        voiceChain.Process(reinterpret_cast<const std::int16_t*>(inputBlock.constData()),
                           byteCount / CallAudio::kBytesPerSample, soundEffect.data());
    sendCount = result.count * CallAudio::kBytesPerSample;
    return reinterpret_cast<const char*>(result.samples);
}

// ---- messages

void TCallAudioEngine::SendVoiceEngineState(int state)
{
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::VoiceEngineState, state, 0);
}

void TCallAudioEngine::SendMainWindowCommand(WindowCommand command)
{
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::MainWindowCommand, CommandCode(command), 0);
}
