/*
 * Tests the voice tool as a separate process. Each test writes WAV input into a temporary folder,
 * runs the tool through RunTool, and checks the exit code, the text on stderr and the files left
 * behind. ReadToolOutput requires a 16 kHz mono 16-bit PCM WAV with a 44-byte header and returns
 * its samples. ShiftedAsACallDoes rebuilds the expected samples with TPitchShifter, so the tool's
 * output can be compared sample for sample. The exit codes checked are 1 for bad arguments, 2 for
 * refused input and 3 for output that could not be written or was left alone.
 */
#include "AudioFixtures.h"

#include "voice/PitchShift.h"
#include "voice/SampleConversion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

using AudioFixtures::Samples;

// Result of one run: exitCode stays -1 if the tool did not finish within 60 seconds and is -2 if
// it did not exit normally; errors holds its stderr.
struct TToolRun
{
    int exitCode = -1;
    QString errors;
};

// fileSizeLimit > 0: the tool runs with that RLIMIT_FSIZE and SIGXFSZ ignored,
// so a write past it fails with EFBIG as on a full disk.
TToolRun RunTool(const QStringList& arguments, rlim_t fileSizeLimit = 0)
{
    QProcess process;
    if (fileSizeLimit > 0) {
        process.setChildProcessModifier([fileSizeLimit] {
            // Without ignoring SIGXFSZ, going past the limit would kill the tool, and the test
            // would see a crash instead of the tool's own error path.
            std::signal(SIGXFSZ, SIG_IGN);
            // Both the soft and the hard limit are set, so the tool cannot raise its own limit
            // again.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QUORVIX_VOICE_TOOL, arguments);
    TToolRun run;
    // On a timeout the run comes back with exitCode -1 and empty errors, which fails any exit code
    // check.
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
    // These fixed offsets allow only the canonical layout: a 16-byte fmt chunk right after
    // "WAVEfmt " and the data chunk at byte 36, with no other chunks.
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
    // The RIFF size counts everything after its own field. For one second at 16 kHz the data is
    // 32000 bytes, so this field must be 32036 and the file 32044 bytes long.
    EXPECT_EQ(qFromLittleEndian<quint32>(h + 4), 36 + dataBytes);
    // No bytes may follow the data chunk.
    EXPECT_EQ(static_cast<qsizetype>(44 + dataBytes), bytes.size());
    return AudioFixtures::FromBytes(bytes.mid(44));
}

// Sample for sample what the call path's shifter makes of the same blocks,
// the whole sound at once, with the delay of one frame taken out.
Samples ShiftedAsACallDoes(const Samples& input, int level)
{
    // A fresh shifter starts with empty state, as at the start of a call.
    TPitchShifter shifter;
    // 512 trailing zeros push the last real samples out through the shifter's one-frame delay.
    std::vector<float> samples(input.size() + 512, 0.0f);
    Voice::Pcm16ToFloats(input.data(), samples.data(), input.size());
    // Blocks of 320 samples, the last one shorter. For example, 32000 input samples plus 512 zeros
    // make 101 full blocks and a final block of 192.
    for (std::size_t done = 0; done < samples.size(); done += 320) {
        const int block = static_cast<int>(std::min<std::size_t>(320, samples.size() - done));
        // Processing is in place, so each block's output overwrites its input in samples.
        shifter.Process(block, 512, 8, Voice::PitchFactorForLevel(level), 16000.0f, samples.data() + done,
                        samples.data() + done);
    }
    Samples expected(input.size());
    // Skipping the first 512 samples removes the delay. Exactly input.size() samples are kept, so
    // the length matches the input.
    Voice::FloatsToPcm16(samples.data() + 512, expected.data(), expected.size());
    return expected;
}

QStringList FilesIn(const QTemporaryDir& folder)
{
    // Hidden and system entries are listed too, so any stray file left in the folder by the tool
    // is counted.
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(VoiceTool, ShiftsAFileAsTheCallPathDoes)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    const QString output = folder.filePath("out.wav");
    // Two seconds at 16 kHz give 32000 samples of a 200 Hz tone.
    const Samples tone = AudioFixtures::Tone(200.0, 2.0, 16000, 8000.0);
    ASSERT_TRUE(AudioFixtures::WriteWav(input, tone, 16000, 1));

    const TToolRun run = RunTool({"--level", "6", input, output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const Samples changed = ReadToolOutput(output);
    ASSERT_EQ(changed.size(), tone.size());
    // The first half second and the last quarter second are dropped, so start-up and ending
    // effects stay out of the frequency measurement.
    const Samples middle(changed.begin() + 8000, changed.end() - 4000);
    // At level 6 the 200 Hz tone must come out within 2 cents of 280 Hz.
    EXPECT_LT(std::abs(AudioFixtures::Cents(AudioFixtures::MeasureFrequency(middle, 16000, 60.0, 1000.0), 280.0)), 2.0);
    // Exact equality means the tool must feed the shifter the same blocks and flush the same
    // delay.
    EXPECT_EQ(changed, ShiftedAsACallDoes(tone, 6));

    // A sound of many decoded pieces and an odd length streams to the same result.
    const Samples longer = AudioFixtures::Tone(310.0, 5.3007, 16000, 7000.0);
    ASSERT_TRUE(AudioFixtures::WriteWav(input, longer, 16000, 1));
    ASSERT_EQ(RunTool({"--level", "-4", input, output}).exitCode, 0);
    EXPECT_EQ(ReadToolOutput(output), ShiftedAsACallDoes(longer, -4));
}

TEST(VoiceTool, AFailedWriteIsAnErrorAndLeavesNoOutput)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    const QString output = folder.filePath("out.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(input, AudioFixtures::Tone(200.0, 2.0, 16000, 8000.0), 16000, 1));

    // 64 KB of output against a limit of 16 KB, or of 64 KB (only the header's
    // rewrite or the last bytes fail); the earlier output stays as it was.
    for (const rlim_t limit : {rlim_t(16 * 1024), rlim_t(64000)}) {
        SCOPED_TRACE(limit);
        // With existed true, an earlier output file is written first; both levels must leave it
        // byte for byte as it was.
        for (const bool existed : {false, true}) {
            if (existed) {
                QFile previous(output);
                ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
                previous.write("the earlier output");
            }
            for (const char* level : {"0", "5"}) {
                const TToolRun run = RunTool({"--level", level, input, output}, limit);
                // Exit code 3 is an output failure, and the message must name the output file.
                EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
                EXPECT_TRUE(run.errors.contains("out.wav")) << run.errors.toStdString();
                // Nothing but the input and any earlier output may remain, so no partial or
                // temporary file is left.
                EXPECT_EQ(FilesIn(folder), existed ? QStringList({"in.wav", "out.wav"}) : QStringList{"in.wav"});
                if (existed) {
                    EXPECT_EQ(ReadAll(output), "the earlier output");
                }
            }
        }
        // Removing the output makes the next limit start with no earlier file.
        QFile::remove(output);
    }
    // With room enough the same run succeeds.
    EXPECT_EQ(RunTool({"--level", "5", input, output}, 1024 * 1024).exitCode, 0);
    // 2 seconds at 16 kHz give 32000 samples.
    EXPECT_EQ(ReadToolOutput(output).size(), 32000u);
}

TEST(VoiceTool, OutputsThatAreNotRegularFilesAreLeftAlone)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(input, AudioFixtures::Tone(200.0, 0.5, 16000, 8000.0), 16000, 1));
    const QString fifo = folder.filePath("fifo");
    // Opening a FIFO for writing blocks until a reader appears, so the tool has to recognise it
    // and refuse.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = folder.filePath("link.wav");
    // A symlink that resolves to a FIFO must be refused as well.
    ASSERT_TRUE(QFile::link(fifo, link));
    const QString subfolder = folder.filePath("sub");
    ASSERT_TRUE(QDir().mkdir(subfolder));

    for (const QString& output : {fifo, link, subfolder}) {
        const TToolRun run = RunTool({"--level", "3", input, output});
        EXPECT_EQ(run.exitCode, 3) << output.toStdString();
        EXPECT_TRUE(run.errors.contains("left alone")) << run.errors.toStdString();
    }
    struct stat status {};
    // lstat checks the entries themselves, without following the link, so each must still be of
    // its original kind.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(FilesIn(folder), QStringList({"fifo", "in.wav", "link.wav", "sub"}));

    // A link to a regular file is written through, as an editor would.
    const QString target = folder.filePath("target.wav");
    const QString toTarget = folder.filePath("to-target.wav");
    // The target does not exist yet, so the tool must write through the dangling link and create
    // it.
    ASSERT_TRUE(QFile::link(target, toTarget));
    ASSERT_EQ(RunTool({"--level", "3", input, toTarget}).exitCode, 0);
    // Half a second at 16 kHz gives 8000 samples.
    EXPECT_EQ(ReadToolOutput(target).size(), 8000u);
}

TEST(VoiceTool, AbsurdHeadersAreRefusedOrReadForWhatTheFileHolds)
{
    QTemporaryDir folder;
    const QString output = folder.filePath("out.wav");
    const Samples tone = AudioFixtures::Tone(200.0, 1.0, 16000, 8000.0);
    // Rates no sound is recorded at: the conversion would multiply the audio.
    for (const int rate : {1, 999, 5000000}) {
        const QString input = folder.filePath(QStringLiteral("rate-%1.wav").arg(rate));
        ASSERT_TRUE(AudioFixtures::WriteWav(input, tone, rate, 1));
        const TToolRun run = RunTool({"--level", "2", input, output});
        EXPECT_EQ(run.exitCode, 2) << rate;
        EXPECT_TRUE(run.errors.contains("sample rate")) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(output));
    }
    // A data size of nearly 4 GB over one second of sound: the second is read.
    const QString giant = folder.filePath("giant.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(giant, tone, 16000, 1));
    {
        QFile file(giant);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        char size[4];
        qToLittleEndian<quint32>(0xFFFFFFF0u, size);
        ASSERT_TRUE(file.seek(40));
        ASSERT_EQ(file.write(size, 4), 4);
        ASSERT_TRUE(file.seek(4));
        ASSERT_EQ(file.write(size, 4), 4);
    }
    const TToolRun run = RunTool({"--level", "0", giant, output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The tool must read just the samples present, and at level 0 pass them through unchanged.
    EXPECT_EQ(ReadToolOutput(output), tone);
}

TEST(VoiceTool, LevelZeroKeepsTheVoiceAndOtherFormatsAreConverted)
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.wav");
    const QString output = folder.filePath("out.wav");
    const Samples tone = AudioFixtures::Tone(300.0, 1.0, 16000, 5000.0);
    ASSERT_TRUE(AudioFixtures::WriteWav(input, tone, 16000, 1));
    ASSERT_EQ(RunTool({"--level", "0", input, output}).exitCode, 0);
    // Level 0 must leave the samples identical, not just close.
    EXPECT_EQ(ReadToolOutput(output), tone);

    // A stereo file at 44.1 kHz comes out as 16 kHz mono at the shifted pitch.
    const QString stereo = folder.filePath("stereo.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(stereo, AudioFixtures::Tone(200.0, 2.0, 44100, 8000.0, 2), 44100, 2));
    const TToolRun run = RunTool({"--level", "-6", stereo, output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const Samples changed = ReadToolOutput(output);
    // Two seconds come out as about 32000 samples; 160 samples (0.5 percent) are allowed for
    // resampling.
    EXPECT_NEAR(static_cast<double>(changed.size()), 32000.0, 160.0);
    const Samples middle(changed.begin() + 8000, changed.end() - 4000);
    // At level -6 the 200 Hz tone must come out within 2 cents of 120 Hz.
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
        // Only 30 bytes are kept, which cuts the file inside its 44-byte header.
        target.write(source.read(30));
    }
    const QString output = folder.filePath("out.wav");
    struct TCase
    {
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 1 covers malformed arguments and levels, 2 covers input that is missing, not a WAV
    // or cut short, and 3 covers an output path that cannot be created.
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
        // No case may create the output file, whatever its exit code.
        EXPECT_FALSE(QFile::exists(output)) << c.arguments.join(' ').toStdString();
    }
}
