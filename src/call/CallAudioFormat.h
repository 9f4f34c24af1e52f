#pragma once

#include <cstdint>

// The audio format of a call and of every decoded effect: signed 16-bit
// little-endian PCM, mono, 16000 samples per second, unframed on the local ports.
namespace CallAudio {

constexpr int kSampleRate = 16000;
constexpr int kChannels = 1;
constexpr int kBytesPerSample = 2;
constexpr int kBytesPerSecond = kSampleRate * kBytesPerSample;

// Receive buffer of the capture server and the processing block (8192 samples).
constexpr int kBlockBytes = 16384;
constexpr int kBlockSamples = kBlockBytes / kBytesPerSample;
// Largest single read on the input and output servers.
constexpr int kSideReadBytes = 102400;
// What a connection holds for us before the client has to wait (4 s of audio).
constexpr int kSocketBufferBytes = 4 * kBytesPerSecond;
// How soon reading resumes while the recording catches up with the disk.
constexpr int kBacklogRetryMs = 5;

// The pitch shift of call audio: frame 512, oversampling 8 for the voice alone
// and 4 while an effect is mixed in.
constexpr int kPitchFrameSize = 512;
constexpr int kVoiceOversampling = 8;
constexpr int kEffectOversampling = 4;

// A decoded effect is held in memory whole; longer files are refused rather
// than allowed to exhaust memory (one hour is 115 MB of 16 kHz mono).
constexpr std::int64_t kMaxEffectBytes = std::int64_t(3600) * kBytesPerSecond;

} // namespace CallAudio
