/*
 * Connects one call's audio ports to the voice chain, the sound effect and an optional recorder.
 * AttachCall opens the ports with the engine as their listener and starts a once-a-second counter.
 * Microphone bytes then reach OnMicrophoneBlock, which cuts them into inputBlock pieces for
 * HandleBlock, which records, processes and sends each piece back to the call. Far-end bytes only
 * reach the recorder. Hub events set the voice change switch and the saved recording name, while
 * state and failures go out through the event manager.
 */
#include "CallAudioEngine.h"

#include "SoundEffect.h"
#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"

#include <QDebug>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <utility>

// Samples are read as std::int16_t straight from the byte buffers with no byte swapping, which
// matches the wire only on a little-endian host.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "call audio buffers hold the wire's little-endian samples as they are");

namespace {

// Voice engine states of message 1101.
constexpr int kVoiceChangeOn = 1;
constexpr int kVoiceChangeOff = 2;
constexpr int kSecondMs = 1000;

} // namespace

TCallAudioEngine::TCallAudioEngine(QObject* parent)
    : QObject(parent), inputBlock(CallAudio::kBlockBytes, '\0')
{
    secondsTimer.setInterval(kSecondMs);
    connect(&secondsTimer, &QTimer::timeout, this, [this] { ++seconds; });

    eventSource = std::make_unique<TEventSource>("TCallAudioEngine");
    // Any hub value other than 1 counts as off; the next ProcessBlock hands the switch to the
    // voice chain.
    eventSource->OnVoiceChangeSwitched = [this](TEventSource&, int on) { voiceChangeOn = on == 1; };
    // Kept as the name MixedWavName falls back to when the recorder reports none.
    eventSource->OnRecordFileSaved = [this](TEventSource&, int, const QString& path) { mixedWavName = path; };
    FollowSettings(TGlobalConfig::Instance());
}

TCallAudioEngine::~TCallAudioEngine()
{
    // The ports are the caller's, and may be gone already.
    eventSource.reset();
}

::RecordState TCallAudioEngine::RecordState() const
{
    // The recorder owns the state; without one nothing is recorded.
    return recorder ? recorder->RecordState() : ::RecordState::Idle;
}

QString TCallAudioEngine::MixedWavName() const
{
    if (recorder && !recorder->MixedWavName().isEmpty())
        return recorder->MixedWavName();
    return mixedWavName;
}

// ---- attach and detach

bool TCallAudioEngine::AttachCall(ICallAudioPorts& callPorts, const CallInfo& info)
{
    if (IsCallAttached())
        return false;
    // Call details are stored before the ports open; on failure they stay, but ports remains null,
    // so no call counts as attached.
    seconds = 0;
    callId = info.id;
    callType = info.type;
    partnerHandle = info.partnerHandle;
    callViaClient = info.viaClient;
    if (!callPorts.OpenPorts(*this)) {
        qWarning().noquote() << "call audio: the call's audio could not be taken over:" << callPorts.ErrorText();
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
    // Recording stops first, while seconds still holds the count that StopRecording hands to the
    // recorder.
    StopRecording();
    SetVoiceChange(false);
    secondsTimer.stop();
    seconds = 0;

    // ports is cleared before ClosePorts, so callbacks during closing see no call; if closing
    // throws, the engine is detached anyway.
    ICallAudioPorts* closing = std::exchange(ports, nullptr);
    try {
        // Gives the call's devices back.
        closing->ClosePorts();
        SendVoiceEngineState(kVoiceChangeOff);
    } catch (...) {
        SendMainWindowCommand(WindowCommand::DetachFailed);
    }
}

bool TCallAudioEngine::SetVoiceChange(bool on)
{
    voiceChangeOn = on;
    SendVoiceEngineState(on ? kVoiceChangeOn : kVoiceChangeOff);
    // The counter restarts from zero only when it is not already running, so an attached call's
    // count is kept.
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

// ---- the ports' events

bool TCallAudioEngine::IsRecording() const
{
    return recorder && recorder->RecordState() == ::RecordState::Recording;
}

bool TCallAudioEngine::IsBacklogged() const
{
    return IsRecording() && recorder->IsBacklogged();
}

void TCallAudioEngine::OnPortsLost(const QString& reason)
{
    // Only logs; ports stays set and the call remains attached until DetachCall.
    qInfo().noquote() << "call audio:" << reason;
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
    // When the settings object is destroyed, the QPointer goes null and recordChanged returns to
    // its default, so the next block looks the settings up again.
    connect(settings, &QObject::destroyed, this, [this] { recordChanged = true; });
}

void TCallAudioEngine::HandleBlock(int byteCount)
{
    if (!followedSettings)
        FollowSettings(TGlobalConfig::Instance());
    const bool recording = recorder && recorder->RecordState() == ::RecordState::Recording;
    // With recordChanged off, the raw microphone block is recorded before processing, even while
    // the call cannot take it. With it on, the processed result is recorded below, only once it
    // was sent.
    if (recording && !recordChanged)
        recorder->PushMicData(inputBlock.constData(), byteCount);
    // Nowhere to send it yet: the client has not opened the input port.
    if (!ports || !ports->CanSendToCall())
        return;

    const char* result = inputBlock.constData();
    int sendCount = byteCount;
    // A throwing voice chain falls back to the unprocessed input block and its own length.
    try {
        result = ProcessBlock(byteCount, sendCount);
    } catch (...) {
        // The other party still hears the user.
        result = inputBlock.constData();
        sendCount = byteCount;
    }
    if (sendCount <= 0)
        return;
    ports->SendToCall(result, sendCount);
    if (recording && recordChanged)
        recorder->PushMicData(result, sendCount);
}

void TCallAudioEngine::OnMicrophoneBlock(const char* data, qint64 size)
{
    // Larger deliveries are processed a buffer at a time; blocks hold whole samples.
    for (qint64 offset = 0; offset + CallAudio::kBytesPerSample <= size && ports;) {
        // Each piece is at most kBlockBytes, rounded down to an even count; the loop ends early if
        // ports becomes null during HandleBlock.
        const int byteCount = int(std::min<qint64>(size - offset, CallAudio::kBlockBytes)) & ~1;
        std::memcpy(inputBlock.data(), data + offset, size_t(byteCount));
        HandleBlock(byteCount);
        offset += byteCount;
    }
}

void TCallAudioEngine::OnFarEndBlock(const char* data, qint64 size)
{
    // Far-end audio is only recorded, and only while a call is attached and recording runs.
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
    // The chain returns its own sample pointer and a sample count, which is turned back into
    // bytes.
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
