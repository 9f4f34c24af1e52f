#include "CallAudioEngine.h"

#include "PitchShift.h"
#include "SampleConversion.h"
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

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "call audio buffers hold the wire's little-endian samples as they are");

namespace {

TCallAudioEngine* instance = nullptr;

// Voice engine states of message 1101.
constexpr int kVoiceChangeOn = 1;
constexpr int kVoiceChangeOff = 2;
constexpr int kSecondMs = 1000;

struct Settings
{
    int pitchLevel = 0;
    bool recordChanged = true;
    bool muteMic = false;
};

Settings ReadSettings()
{
    Settings settings;
    if (const TGlobalConfig* config = TGlobalConfig::Instance()) {
        settings.pitchLevel = config->PitchLevel();
        settings.recordChanged = config->RecordChanged();
        settings.muteMic = config->ShareingMuteMic();
    }
    return settings;
}

std::int16_t SaturatedSum(std::int16_t a, std::int16_t b)
{
    return std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
}

} // namespace

TCallAudioEngine::TCallAudioEngine(QObject* parent)
    : QObject(parent), sampleArray(CallAudio::kSampleArraySize), inputBlock(CallAudio::kBlockBytes, '\0'),
      outputBlock(CallAudio::kBlockBytes, '\0'), shiftedBlock(CallAudio::kBlockBytes, '\0')
{
    if (!instance)
        instance = this;
    secondsTimer.setInterval(kSecondMs);
    connect(&secondsTimer, &QTimer::timeout, this, [this] { ++seconds; });

    eventSource = std::make_unique<TEventSource>("TCallAudioEngine");
    eventSource->OnVoiceChangeSwitched = [this](TEventSource&, int on) { voiceChangeOn = on == 1; };
    eventSource->OnRecordFileSaved = [this](TEventSource&, int, const QString& path) { mixedWavName = path; };
}

TCallAudioEngine::~TCallAudioEngine()
{
    // The ports are the caller's, and may be gone already.
    eventSource.reset();
    if (instance == this)
        instance = nullptr;
}

TCallAudioEngine* TCallAudioEngine::Instance()
{
    return instance;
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
    StopRecording();
    SetVoiceChange(false);
    secondsTimer.stop();
    seconds = 0;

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
    qInfo().noquote() << "call audio:" << reason;
}

// ---- one block

void TCallAudioEngine::HandleBlock(int byteCount)
{
    const Settings settings = ReadSettings();
    const bool recording = recorder && recorder->RecordState() == ::RecordState::Recording;
    if (recording && !settings.recordChanged)
        recorder->PushMicData(inputBlock.constData(), byteCount);
    // Nowhere to send it yet: the client has not opened the input port.
    if (!ports || !ports->CanSendToCall())
        return;

    const char* result = inputBlock.constData();
    int sendCount = byteCount;
    try {
        result = ProcessBlock(byteCount, settings.pitchLevel, settings.muteMic, sendCount);
    } catch (...) {
        // The other party still hears the user.
        result = inputBlock.constData();
        sendCount = byteCount;
    }
    if (sendCount <= 0)
        return;
    ports->SendToCall(result, sendCount);
    if (recording && settings.recordChanged)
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
    const int byteCount = int(std::min<qsizetype>(block.size(), CallAudio::kBlockBytes)) & ~1;
    std::memcpy(inputBlock.data(), block.constData(), size_t(byteCount));
    const Settings settings = ReadSettings();
    int sendCount = 0;
    const char* result = ProcessBlock(byteCount, settings.pitchLevel, settings.muteMic, sendCount);
    return sendCount > 0 ? QByteArray(result, sendCount) : QByteArray();
}

const char* TCallAudioEngine::ProcessBlock(int byteCount, int pitchLevel, bool muteMic, int& sendCount)
{
    sendCount = byteCount;
    if (!voiceChangeOn)
        return inputBlock.constData();

    const int sampleCount = byteCount / CallAudio::kBytesPerSample;
    const float factor = Voice::PitchFactorForLevel(pitchLevel);
    const auto* input = reinterpret_cast<const std::int16_t*>(inputBlock.constData());
    auto* output = reinterpret_cast<std::int16_t*>(outputBlock.data());
    TSoundEffect* effect = soundEffect ? soundEffect.data() : TSoundEffect::Instance();

    if (!effect || !effect->Ready()) {
        if (pitchLevel == 0)
            return inputBlock.constData();
        Voice::Pcm16ToFloats(input, sampleArray.data(), size_t(sampleCount));
        PitchShift(sampleCount, CallAudio::kPitchFrameSize, CallAudio::kVoiceOversampling, factor,
                   float(CallAudio::kSampleRate), sampleArray.data(), sampleArray.data());
        Voice::FloatsToPcm16(sampleArray.data(), output, size_t(sampleCount));
        return outputBlock.constData();
    }

    const std::int64_t pulled = effect->Pull(outputBlock.data(), byteCount);
    if (pulled <= 0) {
        sendCount = 0;
        return nullptr;
    }
    // The effect ended inside this block: the rest is the voice alone.
    if (pulled < byteCount)
        std::memset(outputBlock.data() + pulled, 0, size_t(byteCount - pulled));
    if (muteMic)
        return outputBlock.constData();

    const std::int16_t* voice = input;
    if (pitchLevel != 0) {
        auto* shifted = reinterpret_cast<std::int16_t*>(shiftedBlock.data());
        Voice::Pcm16ToFloats(input, sampleArray.data(), size_t(sampleCount));
        PitchShift(sampleCount, CallAudio::kPitchFrameSize, CallAudio::kEffectOversampling, factor,
                   float(CallAudio::kSampleRate), sampleArray.data(), sampleArray.data());
        Voice::FloatsToPcm16(sampleArray.data(), shifted, size_t(sampleCount));
        voice = shifted;
    }
    for (int i = 0; i < sampleCount; ++i)
        output[i] = SaturatedSum(voice[i], output[i]);
    return outputBlock.constData();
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
