/*
 * Plays the decoded effect on a local output device when hub state events say it started, and
 * stops it when the effect stops or fails. A 20 ms timer writes the sound in slices that keep a
 * tenth of a second ahead of the elapsed time.
 */
#include "EffectLocalPlayback.h"

#include "SoundEffect.h"
#include "app/GlobalConfig.h"
#include "audio/AudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/EventSource.h"

namespace {
constexpr int kPaceMs = 20;
// Written ahead of the clock so the device never runs dry between ticks.
constexpr qint64 kLeadBytes = CallAudio::kBytesPerSecond / 10;
} // namespace

TEffectLocalPlayback::TEffectLocalPlayback(TSoundEffect& effect, QObject* parent) : QObject(parent), effect(effect)
{
    // The default device is an output at the call sample rate, made with an empty first argument.
    deviceFactory = [] { return AudioDevices::CreateOutput({}, CallAudio::kSampleRate); };
    pacer.setInterval(kPaceMs);
    connect(&pacer, &QTimer::timeout, this, &TEffectLocalPlayback::Feed);
    eventSource = std::make_unique<TEventSource>("TEffectLocalPlayback");
    eventSource->OnSoundEffectState = [this](TEventSource&, int state) { OnEffectState(state); };
}

TEffectLocalPlayback::~TEffectLocalPlayback()
{
    // Events are dropped first, so no state change arrives while stopping.
    eventSource.reset();
    Stop();
}

void TEffectLocalPlayback::OnEffectState(int state)
{
    switch (state) {
    case TSoundEffect::StatePlaying: {
        const TGlobalConfig* config = TGlobalConfig::Instance();
        if (config && config->ShareingLocalPlay() && effect.Ready())
            Play(effect.DecodedData());
        break;
    }
    case TSoundEffect::StateStopped:
    case TSoundEffect::StateFailed:
        Stop();
        break;
    default:
        break;
    }
}

void TEffectLocalPlayback::Play(const QByteArray& pcm)
{
    // Any earlier playback ends here, so a new start plays from the beginning.
    Stop();
    std::unique_ptr<TAudioOutputDevice> created = deviceFactory ? deviceFactory() : nullptr;
    if (!created || !created->Start())
        return;
    device = std::move(created);
    sound = pcm;
    written = 0;
    clock.start();
    Feed();
    pacer.start();
}

void TEffectLocalPlayback::Stop()
{
    pacer.stop();
    if (device)
        device->Stop();
    device.reset();
    sound.clear();
    written = 0;
}

void TEffectLocalPlayback::Feed()
{
    if (!device)
        return;
    // For example, after 200 ms, due covers 0.3 s of bytes, capped at the sound's end.
    const qint64 due = std::min<qint64>(sound.size(), clock.elapsed() * CallAudio::kBytesPerSecond / 1000 + kLeadBytes);
    if (due > written) {
        const qint64 taken = device->Write(QByteArray::fromRawData(sound.constData() + written, due - written));
        if (taken > 0)
            written += taken & ~qint64(1);
    }
    // The device keeps playing what it holds; only the feeding ends here.
    if (written >= sound.size())
        pacer.stop();
}
