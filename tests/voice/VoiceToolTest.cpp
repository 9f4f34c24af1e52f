#include "AudioFixtures.h"

#include "voice/PitchShift.h"
#include "voice/SampleConversion.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

using AudioFixtures::Samples;

struct TToolRun
{
    int exitCode = -1;
    QString errors;
};

TToolRun RunTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QUORVIX_VOICE_TOOL, arguments);
    TToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Reads a WAV file the tool wrote; fails the test on any field it must not have.
Samples ReadToolOutput(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no output file";
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || std::memcmp(bytes.constData(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.constData() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes.constData() + 36, "data", 4) != 0) {
        ADD_FAILURE() << "not a canonical WAV file";
        return {};
    }
    const char* h = bytes.constData();
    EXPECT_EQ(qFromLittleEndian<quint16>(h + 20), 1);     // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(h + 22), 1);     // mono
    EXPECT_EQ(qFromLittleEndian<quint32>(h + 24), 16000); // rate
    EXPECT_EQ(qFromLittleEndian<quint16>(h + 34), 16);    // bits
    const quint32 dataBytes = qFromLittleEndian<quint32>(h + 40);
    EXPECT_EQ(qFromLittleEndian<quint32>(h + 4), 36 + dataBytes);
    EXPECT_EQ(static_cast<qsizetype>(44 + dataBytes), bytes.size());
    return AudioFixtures::FromBytes(bytes.mid(44));
}

} // namespace

TEST(VoiceTool, ShiftsAFileAsTheCallPathDoes)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    const QString output = folder.filePath("out.wav");
    const Samples tone = AudioFixtures::Tone(200.0, 2.0, 16000, 8000.0);
    ASSERT_TRUE(AudioFixtures::WriteWav(input, tone, 16000, 1));

    const TToolRun run = RunTool({"--level", "6", input, output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const Samples changed = ReadToolOutput(output);
    ASSERT_EQ(changed.size(), tone.size());
    const Samples middle(changed.begin() + 8000, changed.end() - 4000);
    EXPECT_LT(std::abs(AudioFixtures::Cents(AudioFixtures::MeasureFrequency(middle, 16000, 60.0, 1000.0), 280.0)), 2.0);

    // Sample for sample what the call path's shifter makes of the same blocks,
    // with the delay of one frame taken out.
    TPitchShifter shifter;
    std::vector<float> samples(tone.size() + 512, 0.0f);
    Voice::Pcm16ToFloats(tone.data(), samples.data(), tone.size());
    for (std::size_t done = 0; done < samples.size(); done += 320) {
        const int block = static_cast<int>(std::min<std::size_t>(320, samples.size() - done));
        shifter.Process(block, 512, 8, Voice::PitchFactorForLevel(6), 16000.0f, samples.data() + done,
                        samples.data() + done);
    }
    Samples expected(tone.size());
    Voice::FloatsToPcm16(samples.data() + 512, expected.data(), expected.size());
    EXPECT_EQ(changed, expected);
}

TEST(VoiceTool, LevelZeroKeepsTheVoiceAndOtherFormatsAreConverted)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    const QString output = folder.filePath("out.wav");
    const Samples tone = AudioFixtures::Tone(300.0, 1.0, 16000, 5000.0);
    ASSERT_TRUE(AudioFixtures::WriteWav(input, tone, 16000, 1));
    ASSERT_EQ(RunTool({"--level", "0", input, output}).exitCode, 0);
    EXPECT_EQ(ReadToolOutput(output), tone);

    // A stereo file at 44.1 kHz comes out as 16 kHz mono at the shifted pitch.
    const QString stereo = folder.filePath("stereo.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(stereo, AudioFixtures::Tone(200.0, 2.0, 44100, 8000.0, 2), 44100, 2));
    const TToolRun run = RunTool({"--level", "-6", stereo, output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const Samples changed = ReadToolOutput(output);
    EXPECT_NEAR(static_cast<double>(changed.size()), 32000.0, 160.0);
    const Samples middle(changed.begin() + 8000, changed.end() - 4000);
    EXPECT_LT(std::abs(AudioFixtures::Cents(AudioFixtures::MeasureFrequency(middle, 16000, 60.0, 1000.0), 120.0)), 2.0);
}

TEST(VoiceTool, RefusesBadArgumentsAndFilesAndWritesNothing)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(input, AudioFixtures::Tone(200.0, 0.5, 16000, 8000.0), 16000, 1));
    const QString text = folder.filePath("notes.wav");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are notes, not sound\n");
    }
    const QString truncated = folder.filePath("truncated.wav");
    {
        QFile source(input), target(truncated);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly));
        target.write(source.read(30));
    }
    const QString output = folder.filePath("out.wav");
    struct TCase
    {
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    const TCase cases[] = {
        {{}, 1, "usage"},
        {{"--level", "6", input}, 1, "usage"},
        {{"--pitch", "6", input, output}, 1, "usage"},
        {{"--level", "16", input, output}, 1, "level"},
        {{"--level", "-16", input, output}, 1, "level"},
        {{"--level", "1.5", input, output}, 1, "level"},
        {{"--level", "six", input, output}, 1, "level"},
        {{"--level", "", input, output}, 1, "level"},
        {{"--level", "6", folder.filePath("missing.wav"), output}, 2, "no such file"},
        {{"--level", "6", text, output}, 2, "notes.wav"},
        {{"--level", "6", truncated, output}, 2, "truncated.wav"},
        {{"--level", "6", folder.path(), output}, 2, "no such file"},
        {{"--level", "6", input, folder.filePath("no/such/folder/out.wav")}, 3, "out.wav"},
    };
    for (const TCase& c : cases) {
        const TToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.arguments.join(' ').toStdString();
    }
}
