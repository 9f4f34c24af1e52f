#include "ClientCallPorts.h"

#include "Skype.h"
#include "SkypeConstants.h"
#include "call/CallAudioFormat.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>

namespace {

// The device values that take a port device away and give the input back to
// the user's sound card.
const QString kNoPort = QString();
const QString kDefaultSoundCard = QStringLiteral("default");
const char* const kAcceptedProperty = "accepted";

QString ServerName(int kind)
{
    static const char* const names[] = {"capture", "input", "output"};
    return QString::fromLatin1(names[kind]);
}

QString Why(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

TClientCallPorts::TClientCallPorts(std::unique_ptr<ICall> clientCall, QObject* parent)
    : QObject(parent), call(std::move(clientCall)), captureBlock(CallAudio::kBlockBytes, '\0'),
      sideBuffer(CallAudio::kSideReadBytes, '\0')
{
    info.viaClient = true;
    if (!call) {
        readError = QStringLiteral("no call object");
        return;
    }
    try {
        info.id = call->Id();
        info.type = call->Type();
    } catch (...) {
        info.type = SkypeApi::kCallTypeUnknown;
    }
    try {
        info.partnerHandle = call->PartnerHandle();
    } catch (...) {
        readError = QStringLiteral("the call's partner could not be read: ") + Why(std::current_exception());
    }
}

TClientCallPorts::~TClientCallPorts()
{
    ClosePorts();
}

quint16 TClientCallPorts::CapturePort() const
{
    return captureServer ? captureServer->serverPort() : 0;
}
quint16 TClientCallPorts::InputPort() const
{
    return inputServer ? inputServer->serverPort() : 0;
}
quint16 TClientCallPorts::OutputPort() const
{
    return outputServer ? outputServer->serverPort() : 0;
}

void TClientCallPorts::Fail(const QString& reason)
{
    errorText = reason;
    listener = nullptr;
    CloseServers();
}

bool TClientCallPorts::OpenPorts(ICallAudioPortsListener& target)
{
    ClosePorts();
    errorText.clear();
    if (!readError.isEmpty()) {
        errorText = readError;
        return false;
    }
    listener = &target;
    carriedBytes = 0;
    sendTarget = nullptr;
    captureServer = OpenServer(Server::Capture);
    inputServer = OpenServer(Server::Input);
    outputServer = OpenServer(Server::Output);
    if (!captureServer || !inputServer || !outputServer) {
        Fail(errorText);
        return false;
    }
    try {
        call->SetCaptureMicDevice(SkypeApi::kDevicePort, QString::number(captureServer->serverPort()));
        call->SetInputDevice(SkypeApi::kDeviceSoundCard, QString());
        call->SetInputDevice(SkypeApi::kDevicePort, QString::number(inputServer->serverPort()));
        call->SetOutputDevice(SkypeApi::kDevicePort, QString::number(outputServer->serverPort()));
    } catch (...) {
        const QString reason = QStringLiteral("the client refused the redirection: ") + Why(std::current_exception());
        // What it took before refusing goes back, or the call stays on dead ports.
        ReleaseDevices();
        Fail(reason);
        return false;
    }
    return true;
}

void TClientCallPorts::ClosePorts()
{
    if (!listener)
        return;
    listener = nullptr;
    ReleaseDevices();
    CloseServers();
}

void TClientCallPorts::ReleaseDevices()
{
    // Each device is given back on its own: a command the client refuses
    // must not keep the others from running, or the partner hears nothing.
    bool callInProgress = false;
    try {
        callInProgress = call->Status() == SkypeApi::kCallInProgress;
    } catch (...) {
        // A call that can no longer be reached keeps nothing of ours.
    }
    if (!callInProgress)
        return;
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

bool TClientCallPorts::CanSendToCall() const
{
    return sendTarget && sendTarget->state() == QAbstractSocket::ConnectedState;
}

void TClientCallPorts::SendToCall(const char* data, qint64 size)
{
    if (CanSendToCall() && size > 0)
        sendTarget->write(data, size);
}

// ---- servers

QTcpServer* TClientCallPorts::OpenServer(Server kind)
{
    auto* server = new QTcpServer(this);
    // The call's audio must never be reachable from the network.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        if (errorText.isEmpty())
            errorText =
                QStringLiteral("the %1 port could not listen: %2").arg(ServerName(int(kind)), server->errorString());
        delete server;
        return nullptr;
    }
    server->setMaxPendingConnections(1);
    connect(server, &QTcpServer::newConnection, this, [this, kind] { OnNewConnection(kind); });
    server->setProperty(kAcceptedProperty, false);
    return server;
}

void TClientCallPorts::CloseServers()
{
    for (QTcpServer* server : {captureServer, inputServer, outputServer}) {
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
    outputServer = nullptr;
    sendTarget = nullptr;
    carriedBytes = 0;
}

void TClientCallPorts::OnNewConnection(Server kind)
{
    QTcpServer* server = kind == Server::Capture ? captureServer : (kind == Server::Input ? inputServer : outputServer);
    if (!server)
        return;
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // One connection per server and call; anything further is turned away.
        if (server->property(kAcceptedProperty).toBool()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        server->setProperty(kAcceptedProperty, true);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, kind](QAbstractSocket::SocketError) {
            const QString reason =
                QStringLiteral("the %1 connection ended: %2").arg(ServerName(int(kind)), socket->errorString());
            // A connection the client dropped is closed quietly; the call goes on
            // as long as the client says.
            socket->abort();
            if (listener)
                listener->OnPortsLost(reason);
        });
        switch (kind) {
        case Server::Capture:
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
            socket->setReadBufferSize(CallAudio::kSocketBufferBytes);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnSideReadable(Server::Output, socket); });
            break;
        }
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }
}

bool TClientCallPorts::HoldBack(QTcpSocket* socket, Server kind)
{
    const bool recordingBehind = listener && listener->IsBacklogged();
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

void TClientCallPorts::OnSideReadable(Server kind, QTcpSocket* socket)
{
    while (listener && socket->bytesAvailable() > 0) {
        if (kind == Server::Output && HoldBack(socket, kind))
            return;
        const qint64 got = socket->read(sideBuffer.data(), CallAudio::kSideReadBytes);
        if (got <= 0)
            break;
        // What the client sends on the input port is not ours to use.
        if (kind == Server::Output)
            listener->OnFarEndBlock(sideBuffer.constData(), got);
    }
}

void TClientCallPorts::OnCaptureReadable(QTcpSocket* socket)
{
    while (listener && socket->bytesAvailable() > 0) {
        if (HoldBack(socket, Server::Capture))
            return;
        const qint64 got = socket->read(captureBlock.data() + carriedBytes, CallAudio::kBlockBytes - carriedBytes);
        if (got <= 0)
            break;
        const int total = carriedBytes + int(got);
        const int whole = total & ~1;
        if (whole > 0)
            listener->OnMicrophoneBlock(captureBlock.constData(), whole);
        // An odd byte starts the next read, so the samples never shift by a byte.
        carriedBytes = total & 1;
        if (carriedBytes)
            captureBlock[0] = captureBlock[total - 1];
    }
}
