// Finalisation: the WAV header, the information trailer, mixing, the encoders
// and the finalisation thread's outcomes.

#include "RecordTestSupport.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "hub/EventManager.h"
#include "record/AudioConvert.h"
#include "record/DataMemoryPool.h"
#include "record/RecordConstants.h"
#include "record/RecordFileNames.h"
#include "record/RecordFormats.h"
#include "record/RecordInfo.h"
#include "record/RecordWriter.h"
#include "record/RecordingRecovery.h"
#include "record/SaveRecordThread.h"
#include "record/WavHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace RecordTest;

namespace {

// Sizes of the reserved WAV header area and of the information trailer appended after the audio.
constexpr int kHeader = RecordFormat::kWavHeaderBytes;
constexpr int kTrailer = RecordFormat::Trailer::kSize;

// Writes bytes to a file, replacing its contents; an ASSERT failure inside this void helper
// returns only from the helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A capture file as the writer leaves it: the reserved header area, then audio.
void writeCapture(const QString& path, const std::vector<qint16>& samples)
{
    // The header area is left zeroed, so the file reads as a WAV only after WriteWavHeader fills
    // it in.
    writeFile(path, QByteArray(kHeader, '\0') + ToBytes(samples));
}

// Reads an unsigned 32-bit little-endian value at a byte offset, the byte order of every WAV
// header field.
quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

TEST(WavHeader, SizesFollowTheFileLengthAndNeverGoBelowTheHeader)
{
    TempHome home;
    struct Case
    {
        qint64 length;
        quint32 riffSize;
        quint32 dataSize;
        qint64 lengthAfter;
    };
    // 320000 bytes: ten seconds of call audio, header included.
    for (const Case& c :
         {Case{320000, 319992, 319954, 320000}, Case{46, 38, 0, 46}, Case{10, 38, 0, 46}, Case{0, 38, 0, 46}}) {
        SCOPED_TRACE(c.length);
        const QString path = home.path() + "/raw";
        // Each case writes a file of the given length filled with 0x55, and WriteWavHeader
        // overwrites its first kHeader bytes. For 320000 bytes the RIFF size is the length minus
        // 8, 319992, and the data size is the length minus 46, 319954. A file of 46 bytes or fewer
        // is padded to 46, with a RIFF size of 38 and a data size of 0.
        writeFile(path, QByteArray(int(c.length), '\x55'));
        ASSERT_TRUE(TWavHeader::WriteWavHeader(path, 1, 16000, 16));
        const QByteArray file = ReadAll(path);
        ASSERT_EQ(file.size(), c.lengthAfter);
        EXPECT_EQ(file.left(4), "RIFF");
        EXPECT_EQ(le32(file, 4), c.riffSize);
        EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
        // The fmt chunk is 18 bytes and ends in the 2-byte extra-size field at offset 36, set to
        // zero, so the data chunk starts at 38.
        EXPECT_EQ(le32(file, 16), 18u);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 20), 1);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 22), 1);
        EXPECT_EQ(le32(file, 24), 16000u);
        // Byte rate and block align come from the arguments: 16000 samples times one channel times
        // 2 bytes gives 32000, and one channel of 16 bits gives a block of 2.
        EXPECT_EQ(le32(file, 28), 32000u);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 32), 2);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 34), 16);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 36), 0);
        EXPECT_EQ(file.mid(38, 4), "data");
        EXPECT_EQ(le32(file, 42), c.dataSize);
        if (c.length > kHeader) {
            EXPECT_EQ(file.mid(kHeader), QByteArray(int(c.length) - kHeader, '\x55')) << "audio untouched";
        }
        TWavReader reader;
        ASSERT_TRUE(reader.Open(path));
        // The reader's frame count agrees with the data size, at two bytes per mono 16-bit frame.
        EXPECT_EQ(reader.Frames(), c.dataSize / 2);
    }
    // For a missing file the call fails and creates nothing.
    EXPECT_FALSE(TWavHeader::WriteWavHeader(home.path() + "/absent", 1, 16000, 16));
    EXPECT_FALSE(QFile::exists(home.path() + "/absent"));
}

TEST(RecordInfo, FieldsSitAtTheirOffsetsAndLongTextsAreCut)
{
    TRecordInfo info;
    info.CallType = 2;
    info.UserHandle = QString(100, 'u');
    info.PartnerHandle = QString(300, QChar(0x4E2D));
    info.Duration = 61;
    info.AudioSize = 0xA1B2C3D4;
    info.Time = TRecordInfo::ToTime(QDateTime(QDate(2026, 12, 12), QTime(18, 0), Qt::LocalTime));
    info.FileName = "/r/" + QString(400, 'f');
    // Every text field is longer than its slot, so the cut can be checked at the slot's end.
    const QByteArray bytes = info.ToBytes();
    using namespace RecordFormat::Trailer;
    // The trailer has a fixed size of 1704 bytes; the fields below are checked at absolute
    // offsets.
    ASSERT_EQ(bytes.size(), 1704);
    EXPECT_EQ(bytes.left(5), QByteArray("KV10\0", 5));
    EXPECT_EQ(bytes.mid(5, 259), QByteArray(259, '\0'));
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 264), 2);
    EXPECT_EQ(bytes.mid(268, 6), QByteArray("\x01\0\0\0\0\0", 6));
    // UserHandle is stored as little-endian UTF-16 from offset 274 and cut to 63 units, so a
    // terminating zero fits in its 64-unit slot.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 274), 'u');
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 274 + 2 * 62), 'u');
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 274 + 2 * 63), 0) << "63 units and a zero";
    // PartnerHandle starts at 402 and keeps 256 of its 300 units before the zero; a character
    // above Latin-1 checks that full 16-bit units are stored.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 402), 0x4E2D);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 402 + 2 * 256), 0);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 916), 61);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 920), 0xA1B2C3D4u);
    // Four zero bytes after AudioSize put the double-precision time at offset 928, a multiple of
    // 8.
    EXPECT_EQ(bytes.mid(924, 4), QByteArray(4, '\0'));
    EXPECT_DOUBLE_EQ(qFromLittleEndian<double>(bytes.constData() + 928), 46368.75);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 936), '/');
    // FileName starts at 936 and keeps 255 units plus its zero; the 256 bytes from 1448 to the end
    // stay zero.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 936 + 2 * 255), 0) << "255 units and a zero";
    EXPECT_EQ(bytes.mid(1448), QByteArray(256, '\0'));

    // Reading back gives the cut texts, and the stored time converts back to the same local date
    // and time.
    const auto back = TRecordInfo::FromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->UserHandle, QString(63, 'u'));
    EXPECT_EQ(back->PartnerHandle, QString(256, QChar(0x4E2D)));
    EXPECT_EQ(back->FileName.size(), 255);
    EXPECT_EQ(TRecordInfo::FromTime(back->Time), QDateTime(QDate(2026, 12, 12), QTime(18, 0), Qt::LocalTime));
    // FromBytes rejects a buffer of the right size whose leading bytes are wrong, and a buffer one
    // byte short.
    EXPECT_FALSE(TRecordInfo::FromBytes(QByteArray(1704, 'x')));
    EXPECT_FALSE(TRecordInfo::FromBytes(bytes.left(1703)));

    // A damaged trailer's time is no date, not a conversion out of range.
    for (const double days : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e19})
        EXPECT_FALSE(TRecordInfo::FromTime(days).isValid()) << days;
}

// A rate read from a damaged WAV file must not overflow the header's byte rate.
TEST(WavHeader, ByteRateOfAnAbsurdRateIsComputedWide)
{
    // A rate of 0x40000000 with 8 channels of 16 bits gives a byte rate of 0x40000000 times 16,
    // which needs more than 32 bits. Only its low 32 bits, here zero, go into the header, and
    // nothing overflows on the way.
    const QByteArray header = TWavHeader::MakeWavHeader(46, 8, 0x40000000, 16);
    EXPECT_EQ(le32(header, 24), 0x40000000u);
    EXPECT_EQ(le32(header, 28), quint32((qint64(0x40000000) * 8 * 16 / 8) & 0xFFFFFFFF));
}

TEST(AudioConvert, MixAveragesBothSidesAndRunsToTheLongerOne)
{
    TempHome home;
    // Each mixed sample is the sum of both sides halved, truncated toward zero: 3 and 0 give 1, -3
    // and 0 give -1, and the seventh microphone sample, which has no output partner, gives 7
    // halved, 3. Full-scale values of the same sign stay at full scale.
    const std::vector<qint16> mic = {100, -100, 32767, -32768, 3, -3, 7};
    const std::vector<qint16> out = {100, 100, 32767, -32768, 0, 0};
    writeCapture(home.path() + "/m.in", mic);
    writeCapture(home.path() + "/m.ou", out);
    ASSERT_TRUE(TWavHeader::WriteWavHeader(home.path() + "/m.in", 1, 16000, 16));
    ASSERT_TRUE(TWavHeader::WriteWavHeader(home.path() + "/m.ou", 1, 16000, 16));
    // A trailer after the audio must not be mixed in.
    QFile tail(home.path() + "/m.ou");
    ASSERT_TRUE(tail.open(QIODevice::Append));
    // A default trailer is appended after the output's audio; the mix must stop at the data size
    // its header claims.
    tail.write(TRecordInfo().ToBytes());
    tail.close();
    ASSERT_TRUE(TAudioConvert::MixWav(home.path() + "/m.in", home.path() + "/m.ou", home.path() + "/mix.wav"));
    const QByteArray mixed = ReadAll(home.path() + "/mix.wav");
    // Seven samples, the length of the longer side, make 14 bytes after a header that matches that
    // length.
    ASSERT_EQ(mixed.size(), kHeader + 14);
    EXPECT_EQ(mixed.left(kHeader), TWavHeader::MakeWavHeader(kHeader + 14, 1, 16000, 16));
    const std::vector<qint16> expected = {100, 0, 32767, -32768, 1, -1, 3};
    EXPECT_EQ(FromBytes(mixed.mid(kHeader)), expected);

    // A missing source fails the mix, and no destination file is created.
    EXPECT_FALSE(TAudioConvert::MixWav(home.path() + "/m.in", home.path() + "/none", home.path() + "/bad.wav"));
    EXPECT_FALSE(QFile::exists(home.path() + "/bad.wav"));
}

TEST(AudioConvert, BadSourcesAndDestinationsFailWithoutLeavingFiles)
{
    TempHome home;
    // Text with no WAV header serves as an unreadable source.
    writeFile(home.path() + "/junk.wav", "not a wave file at all, just text");
    writeCapture(home.path() + "/ok.wav", SpeechLikeSignal(16000, 1));
    ASSERT_TRUE(TWavHeader::WriteWavHeader(home.path() + "/ok.wav", 1, 16000, 16));
    // Each offered recording format must refuse an unreadable source, a missing source, and a
    // destination in a folder that does not exist; only the first case is checked for a leftover
    // file.
    for (int format = 0; format < RecordFormats::RecordSettingCount(); ++format) {
        SCOPED_TRACE(format);
        const QString extension = TAudioConvert::Extension(format);
        EXPECT_FALSE(TAudioConvert::Compress(format, home.path() + "/junk.wav", home.path() + "/j" + extension));
        EXPECT_FALSE(QFile::exists(home.path() + "/j" + extension));
        EXPECT_FALSE(TAudioConvert::Compress(format, home.path() + "/absent.wav", home.path() + "/a" + extension));
        EXPECT_FALSE(TAudioConvert::Compress(format, home.path() + "/ok.wav", home.path() + "/no/dir" + extension));
    }
    // Setting 7 is outside the formats table: Compress refuses it, and it has no extension.
    EXPECT_FALSE(TAudioConvert::Compress(7, home.path() + "/ok.wav", home.path() + "/x.mp3"));
    EXPECT_TRUE(TAudioConvert::Extension(7).isEmpty());
    // Arguments 12 and 15 to the per-format conversions fail as well.
    EXPECT_FALSE(TAudioConvert::WavToWma(12, home.path() + "/ok.wav", home.path() + "/x.wma"));
    EXPECT_FALSE(TAudioConvert::WavToMp3(15, home.path() + "/ok.wav", home.path() + "/x.mp3"));
}

TEST(RecordFileNames, NamesStayInTheirFolderAndFollowTheUniqueRule)
{
    TempHome home;
    const QString folder = home.path() + "/rec/";
    QDir().mkpath(folder);
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    // Partner handles with path separators, parent references, a colon, or no text at all must
    // still give a file directly inside the folder, named with the call's time.
    for (const QString& partner : {QStringLiteral("../../etc/passwd"), QStringLiteral(".."), QStringLiteral("a/b\\c:d"),
                                   QStringLiteral(""), QStringLiteral("live:bob.smith")}) {
        SCOPED_TRACE(partner.toStdString());
        const QString name = TRecordFileNames::RecordingFileName(folder, partner, when, "_IN", ".wav");
        EXPECT_EQ(QFileInfo(name).absolutePath() + '/', QFileInfo(folder).absoluteFilePath());
        EXPECT_TRUE(name.endsWith("05.06.07_IN.wav")) << name.toStdString();
    }
    // Two recordings of one call in the same second.
    const QString temp = TRecordFileNames::TempFolder(home.path() + "/rec");
    // TempFolder appends record_tempfile and a separator to the recording folder.
    EXPECT_EQ(temp, folder + "record_tempfile/");
    EXPECT_EQ(TRecordFileNames::TempFolder(folder), temp) << "with or without the trailing separator";
    QDir().mkpath(temp);
    const QString first = TRecordFileNames::TempFileName(temp, when, 42, ".in");
    // The temporary name's number is the call's local date and time read as if it were UTC, in
    // seconds since the epoch, followed by the call id.
    const qint64 seconds = QDateTime(when.date(), when.time(), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(first, temp + QString::number(seconds) + "_42.in");
    writeFile(first, "x");
    // With the first name taken, a counter in parentheses, starting at 0, goes before the
    // extension.
    const QString second = TRecordFileNames::TempFileName(temp, when, 42, ".in");
    EXPECT_EQ(second, temp + QString::number(seconds) + "_42(0).in");

    // ReserveFileName creates the file for the free name, so the next call skips it and moves on
    // to (1).
    const QString reserved = TRecordFileNames::ReserveFileName(first);
    EXPECT_EQ(reserved, second);
    EXPECT_TRUE(QFile::exists(reserved));
    EXPECT_EQ(TRecordFileNames::ReserveFileName(first), temp + QString::number(seconds) + "_42(1).in");
}

// The finalisation thread on hand-made capture files.
class SaveRecordThreadTest : public ::testing::Test
{
protected:
    TempHome home;
    TEventManager hub;
    THubLog log;
    TDataMemoryPool pool;
    // Members are built in declaration order, so the writer must follow the pool and the recorder
    // must follow the writer that each takes by reference.
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    QString folder = home.path() + "/rec/";
    // The microphone side is 123 samples longer than three seconds and the output side is two
    // seconds, so a mix runs to the microphone's length.
    std::vector<qint16> mic = SpeechLikeSignal(3 * 16000 + 123, 1);
    std::vector<qint16> out = SpeechLikeSignal(2 * 16000, 2);

    void SetUp() override { QDir().mkpath(folder + "record_tempfile"); }

    // Builds a job for the call id and writes its two capture files into the temporary folder.
    TRecordJob Job(int callId)
    {
        TRecordJob job;
        job.CallId = callId;
        job.CallType = 1;
        job.Duration = 3;
        job.Partner = "bob";
        job.MicTempName = folder + "record_tempfile/" + QString::number(callId) + ".in";
        job.OutTempName = folder + "record_tempfile/" + QString::number(callId) + ".ou";
        job.RecordFolder = folder;
        writeCapture(job.MicTempName, mic);
        writeCapture(job.OutTempName, out);
        return job;
    }

    // Hands the job to the recorder's finalisation, waits until the log shows it finished, and
    // returns the files announced for that call.
    QStringList Run(TRecordJob job)
    {
        const int callId = job.CallId;
        recorder.Finalise(std::move(job));
        EXPECT_TRUE(WaitForFinalisation(log, callId));
        return log.FilesOf(callId);
    }
};

TEST_F(SaveRecordThreadTest, MixedAndCompressedWithDeleteWavKeepsOnlyTheCompressedFile)
{
    TRecordJob job = Job(1);
    // FLAC, setting 2, with the mixed WAV deleted: only the compressed file is announced, and the
    // mixed WAV and the capture files are all removed.
    job.Compressed = true;
    job.DeleteWav = true;
    job.AudioFormat = 2;
    const QString micTemp = job.MicTempName;
    const QStringList files = Run(job);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(".flac"));
    EXPECT_EQ(log.StatesOf(1), (QList<int>{4, 5}));
    EXPECT_EQ(QDir(folder).entryList({"*.wav"}), QStringList()) << "mixed WAV deleted";
    EXPECT_FALSE(QFile::exists(micTemp));
    EXPECT_EQ(QDir(folder + "record_tempfile").entryList(QDir::Files), QStringList());
}

TEST_F(SaveRecordThreadTest, UnknownFormatInMixedModeKeepsAndAnnouncesTheWav)
{
    TRecordJob job = Job(2);
    job.Compressed = true;
    job.DeleteWav = true;
    // Setting 7 has no encoder; in mixed mode the mixed WAV is kept and announced, with the length
    // of the longer, microphone side.
    job.AudioFormat = 7;
    const QStringList files = Run(job);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(".wav"));
    EXPECT_TRUE(QFile::exists(files[0]));
    EXPECT_EQ(log.StatesOf(2), (QList<int>{4, 5}));
    const auto mixed = Decode(files[0]);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->size(), mic.size());
}

TEST_F(SaveRecordThreadTest, UnknownFormatInSeparateModeFailsAndKeepsTheCaptureFiles)
{
    TRecordJob job = Job(3);
    job.NotMixed = true;
    job.Compressed = true;
    job.DeleteWav = false;
    // With separate files, the same unknown setting ends in a different state sequence; both WAV
    // files are announced and the capture files remain.
    job.AudioFormat = 7;
    const QString micTemp = job.MicTempName;
    const QStringList files = Run(job);
    EXPECT_EQ(files.size(), 2) << "the two WAV files";
    EXPECT_EQ(log.StatesOf(3), (QList<int>{4, 6}));
    EXPECT_TRUE(QFile::exists(micTemp));
}

TEST_F(SaveRecordThreadTest, SeparateCompressedWithDeleteWavMakesCompressedFilesStraightFromTheCaptures)
{
    TRecordJob job = Job(4);
    job.NotMixed = true;
    job.Compressed = true;
    job.DeleteWav = true;
    // Separate files, compressed, with the WAV deleted: each capture becomes a FLAC file named
    // with _IN or _OUT.
    job.AudioFormat = 2;
    const QStringList files = Run(job);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith("_IN.flac"));
    EXPECT_TRUE(files[1].endsWith("_OUT.flac"));
    EXPECT_EQ(QDir(folder).entryList({"*.wav"}), QStringList());
    const auto in = Decode(files[0]);
    ASSERT_TRUE(in);
    // The header went over the reserved area: every captured sample is there.
    EXPECT_EQ(*in, mic);
    EXPECT_EQ(log.StatesOf(4), (QList<int>{4, 5}));
}

TEST_F(SaveRecordThreadTest, SeparateWavOnlyAndMissingCaptures)
{
    TRecordJob job = Job(5);
    job.NotMixed = true;
    // Without compression, each side stays a WAV file with the information trailer appended, and
    // the trailer's AudioSize equals the file size minus the trailer.
    const QStringList files = Run(job);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(log.StatesOf(5), (QList<int>{5}));
    for (const QString& file : files) {
        const auto info = TRecordInfo::ReadFromFile(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->AudioSize, QFileInfo(file).size() - kTrailer);
        EXPECT_EQ(info->UserHandle, "ME") << "client was not attached";
        EXPECT_EQ(info->CallType, 0);
    }

    TRecordJob missing = Job(6);
    // With the output capture removed, the job fails, nothing is announced, and the microphone
    // capture stays on disk.
    QFile::remove(missing.OutTempName);
    const QString micTemp = missing.MicTempName;
    EXPECT_TRUE(Run(missing).isEmpty());
    EXPECT_EQ(log.StatesOf(6), (QList<int>{6}));
    EXPECT_TRUE(QFile::exists(micTemp));
}

// A recording the program never stopped (it crashed, or was killed) is found
// at the next start and finalised under its partner's name, marked as
// interrupted, with every byte that reached the capture files.
TEST_F(SaveRecordThreadTest, InterruptedCaptureIsRecoveredUnderItsPartnersName)
{
    const std::vector<qint16> spoken = SpeechLikeSignal(2 * 16000 + 8000, 3);
    {
        TDataMemoryPool crashedPool;
        TRecordWriter crashedWriter(crashedPool);
        TCallRecorder crashed(crashedWriter);
        TGlobalConfig config;
        // The configured record path puts the crashed recorder's capture into this fixture's
        // folder, where recovery looks for it.
        config.SetRecordPath(folder);
        // The newline in the partner's handle must be dropped from the recovered name.
        ASSERT_TRUE(crashed.StartRecording(CallInfo{7, QStringLiteral("carol\nsmith"), 2}));
        const QByteArray bytes = ToBytes(spoken);
        // The 80000 bytes of 40000 samples are pushed in 640-byte pieces, 125 in all, with no stop
        // at the end.
        for (qsizetype at = 0; at < bytes.size(); at += 640)
            ASSERT_TRUE(crashed.PushMicData(bytes.constData() + at, std::min<qsizetype>(640, bytes.size() - at)));
        // The recorder goes away without a stop, as in a crash; the writer
        // still writes what it was handed.
    }
    const QString temp = folder + "record_tempfile";
    ASSERT_EQ(QDir(temp).entryList({"*.in"}, QDir::Files).size(), 1);

    const QList<TRecordJob> found = TRecordingRecovery::FindInterrupted(folder, TRecordJob{});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].CallId, 7);
    EXPECT_EQ(found[0].Partner, "carolsmith");
    EXPECT_EQ(found[0].Duration, 2);
    // RecoverInterrupted returns the number of recordings it started finalising, here one, and
    // their outcome is logged as for a normal stop.
    ASSERT_EQ(recorder.RecoverInterrupted(folder), 1);
    ASSERT_TRUE(WaitForFinalisation(log, 7));
    const QStringList files = log.FilesOf(7);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QFileInfo(files[0]).fileName().startsWith("carolsmith_")) << files[0].toStdString();
    const auto info = TRecordInfo::ReadFromFile(files[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Note, "interrupted");
    EXPECT_EQ(info->PartnerHandle, "carolsmith");
    const auto decoded = Decode(files[0]);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), spoken.size()) << "every captured sample is in the recording";
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList()) << "the capture and its call info are gone";
}
