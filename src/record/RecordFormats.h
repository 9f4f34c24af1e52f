#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// How FFmpeg writes a format: the encoder, the container and the options the
// format sets on the encoder (only those; the others keep FFmpeg's defaults).
struct TEncoderSettings
{
    // Null for PCM in a WAV file, which needs no encoder.
    const char* Codec = nullptr;
    const char* Container = nullptr;
    std::optional<int> BitRate = std::nullopt; // bits a second
    std::optional<int> CompressionLevel = std::nullopt;
    // 0 .. 1, given to the encoder as a fixed quality scale (libvorbis -q 10 × quality).
    std::optional<double> Quality = std::nullopt;
};

// One format a recording or a voice-test file can be written in.
struct TRecordFormat
{
    const char* Name;
    // The value of "recordaudioformat" that selects it; -1 when the format is
    // no compression choice (the WAV file is always written).
    int RecordSetting;
    // The value of "savetestfileformat" that selects it.
    int TestSetting;
    const char* Extension;
    // As the format lists show it; the same text in every language.
    const char* Caption;
    // The finalisation's settings for 16 kHz mono speech.
    TEncoderSettings Encoder;
};

// Every format, one row each, in the order the voice test's list offers them.
// The setting values are stored in users' settings and never change.
namespace RecordFormats {

inline constexpr std::array<TRecordFormat, 5> kAll = {{
    {"WAV", -1, 0, ".wav", "Wave Audio Files (  *.WAV )", {}},
    {"MP3",
     0,
     1,
     ".mp3",
     "Moving Picture Experts Group Audio Layer III ( *.MP3 )",
     {.Codec = "libmp3lame", .Container = "mp3", .BitRate = 96000}},
    // wmav2 has no quality mode: this constant bit rate stands for quality 128
    // at 16 kHz mono (the encoder refuses less than 24 kbit/s).
    {"WMA", 1, 2, ".wma", "Windows Media Audio (  *.WMA )", {.Codec = "wmav2", .Container = "asf", .BitRate = 32000}},
    {"FLAC",
     2,
     3,
     ".flac",
     "Free Lossless Audio Codec ( *.FLAC )",
     {.Codec = "flac", .Container = "flac", .CompressionLevel = 8}},
    {"Ogg Vorbis", 3, 4, ".ogg", "OGG Vobis( *.ogg )", {.Codec = "libvorbis", .Container = "ogg", .Quality = 0.5}},
}};

// The row a "recordaudioformat" value selects; null for any other value.
const TRecordFormat* ForRecordSetting(int value);
// The row a "savetestfileformat" value selects; null for any other value.
const TRecordFormat* ForTestSetting(int value);
// How many values each setting has: 0 .. count - 1.
int RecordSettingCount();
constexpr int TestSettingCount()
{
    return int(kAll.size());
}
// The captions in the order of each setting's values.
QStringList RecordCaptions();
QStringList TestCaptions();

} // namespace RecordFormats
