#pragma once

#include "call/CallAudioFormat.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>

// Numbers fixed by the capture files, the recording files and their trailer,
// and the encoder settings chosen for 16 kHz mono speech. Everything the
// recording code agrees on lives here.
namespace RecordFormat {

// Call audio: signed 16-bit little-endian mono PCM at 16000 samples a second.
constexpr int kSampleRate = CallAudio::kSampleRate;
constexpr int kChannels = CallAudio::kChannels;
constexpr int kBytesPerSample = CallAudio::kBytesPerSample;
constexpr int kBitsPerSample = kBytesPerSample * 8;
constexpr int kBytesPerSecond = CallAudio::kBytesPerSecond;

// Capture: pooled blocks and the writer's queues.
constexpr std::size_t kBlockBytes = 8192;
constexpr std::size_t kPoolInitialBlocks = 2048;
// Returned blocks are kept while the pool queue's storage has at most this many slots.
constexpr std::size_t kPoolKeepSlots = 4096;
constexpr std::size_t kDirectionQueueSlots = 1024;
constexpr int kWriterIdleSleepMs = 10;
// Blocks waiting for the disk before the call audio is held back: 8 MB, about
// two minutes of a call's two directions in real time.
constexpr std::size_t kMaxBacklogBlocks = 1024;

// Temporary capture files, in "<record folder>/record_tempfile/".
constexpr const char* kTempFolderName = "record_tempfile";
constexpr const char* kMicTempExtension = ".in";
constexpr const char* kOutTempExtension = ".ou";
// Beside the microphone file: who the call was with, so that a capture left by
// a crash can be finalised under the partner's name ("<mic file>.call",
// lines "partner=<handle>" and "type=<n>").
constexpr const char* kCallInfoExtension = ".call";
constexpr qint64 kCallInfoMaxBytes = 4096;
// The information trailer's note on a recording finalised after a crash.
constexpr const char* kInterruptedNote = "interrupted";

// The WAV header put over the first 46 bytes of a capture file.
constexpr int kWavHeaderBytes = 46;
constexpr int kWavFormatChunkBytes = 18;
constexpr int kWavFormatPcm = 1;

// Names of the recording files.
constexpr const char* kMicSuffix = "_IN";
constexpr const char* kOutSuffix = "_OUT";
constexpr const char* kWavExtension = ".wav";
constexpr const char* kTimeFormat = "HH.mm.ss";

// The formats a recording is compressed into, with their encoder settings,
// are the rows of RecordFormats.h.

// The information trailer appended to every recording file.
namespace Trailer {
constexpr int kSize = 1704;
constexpr const char* kMagic = "KV10";
constexpr int kMagicOffset = 0;
constexpr int kMagicBytes = 264;
constexpr int kCallTypeOffset = 264;
constexpr int kFlagsOffset = 268;
constexpr std::uint8_t kFlags[3] = {1, 0, 0};
constexpr int kUserHandleOffset = 274;
constexpr int kUserHandleBytes = 128;
constexpr int kPartnerHandleOffset = 402;
constexpr int kPartnerHandleBytes = 514;
constexpr int kDurationOffset = 916;
constexpr int kAudioSizeOffset = 920;
constexpr int kTimeOffset = 928;
constexpr int kFileNameOffset = 936;
constexpr int kFileNameBytes = 512;
constexpr int kReservedTextOffset = 1448;
constexpr int kReservedTextBytes = 256;
} // namespace Trailer

// The notice sent to the call's partners when a recording starts: the user's
// text, three blanks, the product page and two blanks.
constexpr const char* kNoticeGap = "   ";
constexpr const char* kNoticeTail = "  ";
// The product page on the vendor's web server (the "webhost" setting).
constexpr const char* kProductPagePath = "/quorvix/";

} // namespace RecordFormat
