/*
 * Picks the recording and playback devices, falling back step by step so each call always returns
 * a usable device object.
 */
#include "AudioDevice.h"

#include "FileAudioDevice.h"
#include "NullAudioDevice.h"

namespace {
constexpr int kFileBlockMilliseconds = 20;
} // namespace

std::unique_ptr<TAudioInputDevice> AudioDevices::CreateInput(const TAudioDeviceFactory& system, int sampleRate)
{
    // A non-empty file name wins over any system device; the file is looped in 20 ms blocks at the
    // requested rate.
    const QString file = qEnvironmentVariable(kInputFileVariable);
    if (!file.isEmpty())
        return std::make_unique<TFileAudioInput>(file, true, kFileBlockMilliseconds, sampleRate);
    if (system.CreateInput) {
        if (std::unique_ptr<TAudioInputDevice> device = system.CreateInput(sampleRate))
            return device;
    }
    return std::make_unique<TNullAudioInput>();
}

std::unique_ptr<TAudioOutputDevice> AudioDevices::CreateOutput(const TAudioDeviceFactory& system, int sampleRate)
{
    if (system.CreateOutput) {
        if (std::unique_ptr<TAudioOutputDevice> device = system.CreateOutput(sampleRate))
            return device;
    }
    return std::make_unique<TNullAudioOutput>();
}
