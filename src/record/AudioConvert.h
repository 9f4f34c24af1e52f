#pragma once

#include <QString>

class IAudioEncoder;

// The blocking conversions of a finished recording: mixing the two directions
// and compressing a WAV file. Each returns true only when it ran to its end
// without an error; a failed conversion leaves no partial destination behind.
// They keep no state and may run on several finalisation threads at once.
class TAudioConvert
{
public:
    TAudioConvert() = delete;

    // Each output sample is (microphone + call output) / 2; the shorter input
    // counts as silence, so the result is as long as the longer one.
    static bool MixWav(const QString& micWav, const QString& outWav, const QString& destination);

    // bitRateIndex into the encoder's list: 0 its default, 1 = 32, 2 = 40, 3 = 48,
    // 4 = 56, 5 = 64, 6 = 80, 7 = 96, 8 = 112 kbit/s, ... up to 14 = 320 kbit/s.
    static bool WavToMp3(int bitRateIndex, const QString& source, const QString& destination);
    // qualityIndex 0 .. 11 (0 -> 16, ..., 6 -> 96, 7 .. 11 -> 128); 12 or more fails.
    static bool WavToWma(int qualityIndex, const QString& source, const QString& destination);
    // Compression level = level + 1.
    static bool WavToFlac(int level, const QString& source, const QString& destination);
    // Quality = quality / 10.
    static bool WavToOgg(int quality, const QString& source, const QString& destination);

    // The conversion "recordaudioformat" selects, with the finalisation's
    // arguments. False for a missing source or a format outside 0 .. 3.
    static bool Compress(int audioFormat, const QString& source, const QString& destination);
    // ".mp3", ".wma", ".flac", ".ogg"; empty for any other format value.
    static QString Extension(int audioFormat);

    // Feeds a WAV file through an encoder.
    static bool EncodeWav(IAudioEncoder& encoder, const QString& source, const QString& destination);
};
