#pragma once

#include "AudioDeviceInterface.h"

#include <memory>

// The choice of the device the program captures from or plays to: a file
// when the environment names one, the system's device, else a null device.
namespace AudioDevices {

// The environment variable naming a file to capture from instead of the
// system's recording device (for headless runs and demonstrations).
constexpr const char* kInputFileVariable = "QUORVIX_AUDIO_INPUT_FILE";

// The recording device to use: the file named by QUORVIX_AUDIO_INPUT_FILE
// (looped), else the system's device, else the null device. Never null.
std::unique_ptr<TAudioInputDevice> CreateInput(const TAudioDeviceFactory& system,
                                               int sampleRate = TAudioDeviceFormat::kDefaultSampleRate);
// The system's playback device, else the null device. Never null.
std::unique_ptr<TAudioOutputDevice> CreateOutput(const TAudioDeviceFactory& system,
                                                 int sampleRate = TAudioDeviceFormat::kDefaultSampleRate);

} // namespace AudioDevices
