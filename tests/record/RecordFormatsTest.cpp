// The recording formats' table: the values stored in the settings, the lists
// the settings pages offer, and every row driving a real encode.

#include "RecordTestSupport.h"
#include "TempHome.h"

#include "record/AudioConvert.h"
#include "record/AudioEncoder.h"
#include "record/RecordFormats.h"
#include "record/WavHeader.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace RecordTest;

namespace {

constexpr int kRate = 16000;

// Three seconds of speech in a WAV file.
QString writeSpeechWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray audio = ToBytes(SpeechLikeSignal(3 * kRate, 4));
    file.write(TWavHeader::MakeWavHeader(46 + audio.size(), 1, kRate, 16));
    file.write(audio);
    return path;
}

} // namespace

// Users' settings hold these values: a row moved or renumbered would turn a
// stored choice into another format.
TEST(RecordFormats, StoredSettingValuesSelectTheSameFormatsAndCaptionsAsEver)
{
    struct Case
    {
        int recordSetting; // -1: not offered for recordings
        int testSetting;
        const char* extension;
        const char* caption;
    };
    const Case cases[] = {
        {-1, 0, ".wav", "Wave Audio Files (  *.WAV )"},
        {0, 1, ".mp3", "Moving Picture Experts Group Audio Layer III ( *.MP3 )"},
        {1, 2, ".wma", "Windows Media Audio (  *.WMA )"},
        {2, 3, ".flac", "Free Lossless Audio Codec ( *.FLAC )"},
        {3, 4, ".ogg", "OGG Vobis( *.ogg )"},
    };
    QStringList recordCaptions;
    QStringList testCaptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const TRecordFormat* test = RecordFormats::ForTestSetting(c.testSetting);
        ASSERT_NE(test, nullptr);
        EXPECT_STREQ(test->Extension, c.extension);
        EXPECT_EQ(test->RecordSetting, c.recordSetting);
        testCaptions << c.caption;
        if (c.recordSetting >= 0) {
            EXPECT_EQ(RecordFormats::ForRecordSetting(c.recordSetting), test);
            EXPECT_EQ(TAudioConvert::Extension(c.recordSetting), c.extension);
            recordCaptions << c.caption;
        }
    }
    EXPECT_EQ(RecordFormats::RecordCaptions(), recordCaptions);
    EXPECT_EQ(RecordFormats::TestCaptions(), testCaptions);
    EXPECT_EQ(RecordFormats::RecordSettingCount(), 4);
    EXPECT_EQ(RecordFormats::TestSettingCount(), 5);
    for (const int outside : {-1, 4, 7}) {
        EXPECT_EQ(RecordFormats::ForRecordSetting(outside), nullptr) << outside;
        EXPECT_TRUE(TAudioConvert::Extension(outside).isEmpty()) << outside;
    }
    EXPECT_EQ(RecordFormats::ForTestSetting(5), nullptr);
    EXPECT_EQ(RecordFormats::ForTestSetting(-1), nullptr);
}

// Each row's encoder, container and options reach the file: libavformat reads
// back the codec, the container, the call's rate and channel, and the bit rate
// where the row fixes one.
TEST(RecordFormats, EveryRowDrivesTheConverterIntoItsCodecAndContainer)
{
    TempHome home;
    const QString wav = writeSpeechWav(home.path() + "/speech.wav");
    ASSERT_FALSE(wav.isEmpty());
    int encoded = 0;
    for (const TRecordFormat& format : RecordFormats::kAll) {
        SCOPED_TRACE(format.Name);
        if (!format.Encoder.Codec) {
            // Nothing to encode: the WAV file is the recording itself.
            TFFmpegEncoder encoder(format.Encoder);
            EXPECT_FALSE(encoder.Open(home.path() + "/none" + format.Extension, kRate, 1));
            EXPECT_FALSE(encoder.Error().isEmpty());
            continue;
        }
        const QString destination = home.path() + "/speech" + format.Extension;
        ASSERT_TRUE(TAudioConvert::Compress(format.RecordSetting, wav, destination));
        const auto info = Probe(destination);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Codec, CodecOfEncoder(format.Encoder.Codec));
        EXPECT_TRUE(info->Container.split(',').contains(QString::fromLatin1(format.Encoder.Container)))
            << info->Container.toStdString();
        EXPECT_EQ(info->SampleRate, kRate);
        EXPECT_EQ(info->Channels, 1);
        if (format.Encoder.BitRate) {
            EXPECT_EQ(info->BitRate, *format.Encoder.BitRate);
        }
        const auto decoded = Decode(destination);
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(double(decoded->size()) / kRate, 3.0, 0.1);
        ++encoded;
    }
    EXPECT_EQ(encoded, RecordFormats::RecordSettingCount());
}

// The finalisation used to pick each format's options by its conversion's
// argument (MP3 bit-rate index 7, WMA quality index 7, FLAC level argument 7,
// Ogg quality argument 5): the table must write the files those wrote.
TEST(RecordFormats, RowsWriteWhatTheFinalisationsConversionArgumentsWrote)
{
    TempHome home;
    const QString wav = writeSpeechWav(home.path() + "/speech.wav");
    ASSERT_FALSE(wav.isEmpty());
    using Conversion = bool (*)(int, const QString&, const QString&);
    struct Case
    {
        int recordSetting;
        Conversion conversion;
        int argument;
        // Ogg streams get a random serial number: compared by their audio.
        bool sameBytes;
    };
    for (const Case& c : {Case{0, &TAudioConvert::WavToMp3, 7, true}, Case{1, &TAudioConvert::WavToWma, 7, true},
                          Case{2, &TAudioConvert::WavToFlac, 7, true}, Case{3, &TAudioConvert::WavToOgg, 5, false}}) {
        const QString extension = TAudioConvert::Extension(c.recordSetting);
        SCOPED_TRACE(extension.toStdString());
        const QString fromTable = home.path() + "/table" + extension;
        const QString fromArgument = home.path() + "/argument" + extension;
        ASSERT_TRUE(TAudioConvert::Compress(c.recordSetting, wav, fromTable));
        ASSERT_TRUE(c.conversion(c.argument, wav, fromArgument));
        if (c.sameBytes) {
            EXPECT_TRUE(ReadAll(fromTable) == ReadAll(fromArgument));
        }
        const auto table = Decode(fromTable);
        const auto argument = Decode(fromArgument);
        ASSERT_TRUE(table && argument);
        EXPECT_TRUE(*table == *argument);
    }
}
