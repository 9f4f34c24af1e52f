// Whole recordings through the recorder: generated call audio pushed through
// the capture, finalised with the real codecs, decoded back with FFmpeg.

#include "RecordTestSupport.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordConstants.h"
#include "record/RecordInfo.h"
#include "record/RecordWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

using namespace RecordTest;

namespace {

// The sample rate of every recording; a decoded sample count divided by it gives seconds.
constexpr int kRate = RecordFormat::kSampleRate;
// The byte size of the record-info trailer appended to each file. AudioSize is the file size minus
// this.
constexpr int kTrailer = RecordFormat::Trailer::kSize;

// What the recorder published through its typed signals, in order.
struct TStatusLog
{
    // Each signal is appended to its list in arrival order, so tests can compare whole sequences.
    explicit TStatusLog(const TRecordingStatus& status)
    {
        QObject::connect(&status, &TRecordingStatus::stateChanged, [this](RecordState state, int callId) {
            states.append({state, callId});
        });
        QObject::connect(&status, &TRecordingStatus::fileSaved, [this](const QString& path) { files.append(path); });
        QObject::connect(&status, &TRecordingStatus::failed, [this](int callId, const QString& reason) {
            failures.append({callId, reason});
        });
    }
    QList<QPair<RecordState, int>> states;
    QStringList files;
    QList<QPair<int, QString>> failures;
};

// The root mean square level of the samples, used to compare loudness across lossy codecs; it
// returns 0 for an empty vector instead of dividing by zero.
double rms(const std::vector<qint16>& samples)
{
    double sum = 0;
    for (const qint16 sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

// Members are built in declaration order: the pool comes before the writer that uses it, and the
// writer before the recorder that uses it. They are destroyed in reverse order.
class CallRecorderTest : public ::testing::Test
{
protected:
    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    THubLog log;
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TFakeClient client;
    TCallRecorder recorder{writer, &client};
    QString folder = home.path() + "/recordings";

    void SetUp() override
    {
        QDir().mkpath(folder);
        config.SetRecordPath(folder);
        config.SetNotifyContact(false);
    }

    // Pushes both sides in socket-sized chunks of varying length, with now
    // and then one larger than a pool block.
    void PushCall(const std::vector<qint16>& mic, const std::vector<qint16>& out, unsigned seed = 3)
    {
        // Mic chunks and output chunks are drawn separately, so the two sides are pushed out of
        // step, as socket reads would be.
        const QByteArray micBytes = ToBytes(mic);
        const QByteArray outBytes = ToBytes(out);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> size(1, 1400);
        qsizetype micAt = 0;
        qsizetype outAt = 0;
        while (micAt < micBytes.size() || outAt < outBytes.size()) {
            // About one draw in 97 gives a 20000-byte chunk, and only on the microphone side; the
            // output side always takes 1 to 1400 bytes.
            const int chunk = random() % 97 == 0 ? 20000 : size(random);
            if (micAt < micBytes.size()) {
                // The last chunk is clamped to what is left, so pushing never reads past the
                // buffer.
                const qsizetype n = std::min<qsizetype>(chunk, micBytes.size() - micAt);
                // An ASSERT failure here returns only from PushCall; the test's own asserts catch
                // the effects afterwards.
                ASSERT_TRUE(recorder.PushMicData(micBytes.constData() + micAt, n));
                micAt += n;
            }
            if (outAt < outBytes.size()) {
                const qsizetype n = std::min<qsizetype>(size(random), outBytes.size() - outAt);
                ASSERT_TRUE(recorder.PushOutputData(outBytes.constData() + outAt, n));
                outAt += n;
            }
        }
    }
};

// format indexes the extension list shifted by one. lossless marks the formats whose decoded audio
// must match exactly.
struct FormatCase
{
    int format;
    bool separate;
    bool lossless;
};

class WholeCallTest : public CallRecorderTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(WholeCallTest, SixtySecondCallGivesFilesOfTheCallsLengthWithTrailerAndExactMicrophoneSide)
{
    const FormatCase param = GetParam();
    config.SetRecordNotMixed(param.separate);
    config.SetRecordCompressed(true);
    config.SetRecordDeleteWav(false);
    config.SetRecordAudioFormat(param.format);

    const std::vector<qint16> mic = SpeechLikeSignal(60 * kRate, 1);
    const std::vector<qint16> out = SpeechLikeSignal(60 * kRate, 2);
    // Call id 77, partner handle, call type 1; the trailer checks below expect these values back.
    const CallInfo call{77, QStringLiteral("echo123"), 1};
    ASSERT_TRUE(recorder.StartRecording(call));
    ASSERT_EQ(recorder.RecordState(), RecordState::Recording);
    PushCall(mic, out);
    // The temporary name is taken before the stop, so the test can later check that the
    // finalisation deleted the file.
    const QString micTemp = recorder.MicTempName();
    recorder.StopRecording(60);
    EXPECT_EQ(recorder.RecordState(), RecordState::Stopped);
    // Once stopped, pushes are refused rather than written.
    EXPECT_FALSE(recorder.PushMicData(mic.data(), 2)) << "no push after the stop";
    ASSERT_TRUE(WaitForFinalisation(log, 77));
    EXPECT_EQ(log.StatesOf(77), (QList<int>{1, 3, 4, 5}));
    EXPECT_EQ(recorder.RecordState(), RecordState::Finalised);
    EXPECT_FALSE(QFile::exists(micTemp));

    const QStringList files = log.FilesOf(77);
    // Format 0 takes index 1, which is .mp3; format 2 takes .flac.
    const QString extension = QString(".wav|.mp3|.wma|.flac|.ogg").split('|')[param.format + 1];
    // Split files come out in the order IN WAV, OUT WAV, IN compressed, OUT compressed. Mixed
    // files come out as the WAV, then the compressed file.
    const QStringList suffixes = param.separate
                                     ? QStringList{"_IN.wav", "_OUT.wav", "_IN" + extension, "_OUT" + extension}
                                     : QStringList{".wav", extension};
    ASSERT_EQ(files.size(), suffixes.size()) << files.join(", ").toStdString();
    EXPECT_EQ(recorder.MixedWavName(), files.last());

    // The mix is the integer average, truncated toward zero: mic 3 and out 4 give 3, mic -3 and
    // out -4 give -3.
    std::vector<qint16> mixed(mic.size());
    for (std::size_t i = 0; i < mic.size(); ++i)
        mixed[i] = qint16((mic[i] + out[i]) / 2);

    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(folder + "/echo123_"));
        EXPECT_TRUE(path.endsWith(suffixes[i]));
        const auto info = TRecordInfo::ReadFromFile(path);
        ASSERT_TRUE(info) << "trailer with magic KV10";
        EXPECT_EQ(info->CallType, 1);
        EXPECT_EQ(info->UserHandle, "alice");
        EXPECT_EQ(info->PartnerHandle, "echo123");
        EXPECT_EQ(info->Duration, 60);
        EXPECT_EQ(info->AudioSize, QFileInfo(path).size() - kTrailer);
        EXPECT_EQ(info->FileName, path);
        // The trailer time must lie within two minutes of now, in either direction.
        EXPECT_LT(std::abs(TRecordInfo::FromTime(info->Time).secsTo(QDateTime::currentDateTime())), 120);

        const auto decoded = Decode(path);
        ASSERT_TRUE(decoded) << "FFmpeg decodes the file despite the trailer";
        // 60 s of input should decode to 60 × kRate samples, within a tenth of a second.
        EXPECT_NEAR(double(decoded->size()) / kRate, 60.0, 0.1);
        const bool micSide = !param.separate || suffixes[i].startsWith("_IN");
        // In mixed mode every file holds the mix; in split mode IN files hold the microphone and
        // OUT files the call output.
        const std::vector<qint16>& expected = param.separate ? (micSide ? mic : out) : mixed;
        // WAV and lossless formats must match sample for sample; lossy formats only need a level
        // within 20% of the expected RMS.
        if (path.endsWith(".wav") || param.lossless) {
            EXPECT_TRUE(*decoded == expected) << "sample for sample";
        } else {
            EXPECT_NEAR(rms(*decoded) / rms(expected), 1.0, 0.2);
        }
    }
}

// names covers only formats 0 to 3. For example, {2, true, true} gives the name FlacSplit.
std::string formatCaseName(const ::testing::TestParamInfo<FormatCase>& info)
{
    static const char* const names[] = {"Mp3", "Wma", "Flac", "Ogg"};
    return std::string(names[info.param.format]) + (info.param.separate ? "Split" : "Mixed");
}

// Each of the four compressed formats runs both mixed and split; only FLAC is marked lossless.
INSTANTIATE_TEST_SUITE_P(Formats, WholeCallTest,
                         ::testing::Values(FormatCase{0, false, false}, FormatCase{0, true, false},
                                           FormatCase{1, false, false}, FormatCase{1, true, false},
                                           FormatCase{2, false, true}, FormatCase{2, true, true},
                                           FormatCase{3, false, false}, FormatCase{3, true, false}),
                         formatCaseName);

TEST_F(CallRecorderTest, StartStopAndTheNoticeToEveryPartner)
{
    config.SetNotifyContact(true);
    config.SetNotifyContactText("Thanks!");
    client.participants = {"echo123", "carol", "dave"};
    client.failingHandles = {"carol"};

    // A stop without a running recording leaves the state Idle and publishes nothing.
    recorder.StopRecording(0);
    EXPECT_EQ(recorder.RecordState(), RecordState::Idle);
    EXPECT_TRUE(log.states.isEmpty()) << "stopping while idle sends nothing";

    const CallInfo call{5, QStringLiteral("echo123"), 2};
    ASSERT_TRUE(recorder.StartRecording(call));
    const QString micTemp = recorder.MicTempName();
    // Capture files go into record_tempfile under the record folder and end in _<callId>.in for
    // the microphone and _<callId>.ou for the output.
    EXPECT_TRUE(micTemp.startsWith(folder + "/record_tempfile/"));
    EXPECT_TRUE(micTemp.endsWith("_5.in"));
    EXPECT_TRUE(recorder.OutTempName().endsWith("_5.ou"));
    // Starting again while recording returns true and opens no new files.
    ASSERT_TRUE(recorder.StartRecording(call)) << "already recording";
    EXPECT_EQ(recorder.MicTempName(), micTemp) << "nothing new opened";
    EXPECT_EQ(log.StatesOf(5), (QList<int>{1}));

    // The notice is the configured text, three spaces, the product link, then two trailing spaces.
    const QString notice = "Thanks!   https://www.velmora.com/quorvix/  ";
    // The partner is also listed as a participant but gets the notice only once. Carol's send
    // fails and is skipped without stopping the rest.
    EXPECT_EQ(client.sent, (QList<QPair<QString, QString>>{{"echo123", notice}, {"dave", notice}}))
        << "partner once, failing participant skipped";
    // The product link names the server of the "webhost" setting, a whole origin too.
    config.WriteText(TGlobalConfig::kWebHostSetting, "http://127.0.0.1:8080");
    // An origin with a scheme and a port replaces the default server in the link.
    EXPECT_EQ(TCallRecorder::NoticeText(), "Thanks!   http://127.0.0.1:8080/quorvix/  ");
    config.WriteText(TGlobalConfig::kWebHostSetting, "mirror.example.org/elsewhere");
    EXPECT_EQ(TCallRecorder::NoticeText(), notice) << "a value that is no host or origin gives the default";
    // Waiting for the finalisation keeps it from still running while the fixture is torn down.
    recorder.StopRecording(1);
    ASSERT_TRUE(WaitForFinalisation(log, 5));
}

TEST_F(CallRecorderTest, FinalisationCodesOfOneRecordingNeverStopTheNextCapture)
{
    config.SetRecordNotMixed(true);
    // Uncompressed split recording gives two WAV files and no Compressing state, hence the codes
    // 1, 3, 5.
    config.SetRecordCompressed(false);
    const std::vector<qint16> first = SpeechLikeSignal(5 * kRate, 1);
    const std::vector<qint16> second = SpeechLikeSignal(7 * kRate, 2);

    const CallInfo callA{10, QStringLiteral("anna"), 1};
    ASSERT_TRUE(recorder.StartRecording(callA));
    PushCall(first, first);
    recorder.StopRecording(5);
    const CallInfo callB{11, QStringLiteral("ben"), 1};
    ASSERT_TRUE(recorder.StartRecording(callB));
    // Only B's microphone side is pushed now; its output follows after A has finished, so B's
    // capture spans A's whole finalisation.
    PushCall(second, {}, 4);
    // Call A's finalisation reports 5 while B is being captured.
    ASSERT_TRUE(WaitForFinalisation(log, 10));
    // A's Finalised result must not overwrite the state of the running capture B.
    EXPECT_EQ(recorder.RecordState(), RecordState::Recording);
    PushCall({}, second, 5);
    recorder.StopRecording(7);
    ASSERT_TRUE(WaitForFinalisation(log, 11));
    EXPECT_EQ(log.StatesOf(11), (QList<int>{1, 3, 5}));

    const QStringList filesA = log.FilesOf(10);
    const QStringList filesB = log.FilesOf(11);
    ASSERT_EQ(filesA.size(), 2);
    ASSERT_EQ(filesB.size(), 2);
    // filesA[0] is A's IN file. B's IN and OUT files both hold the same signal, because that
    // signal was pushed on both sides.
    EXPECT_TRUE(*Decode(filesA[0]) == first);
    EXPECT_TRUE(*Decode(filesB[0]) == second);
    EXPECT_TRUE(*Decode(filesB[1]) == second);
}

TEST_F(CallRecorderTest, UnwritableRecordFolderRaisesTheErrorAndChangesNothing)
{
    // A plain file where the folder should be: nothing can be created below it.
    const QString blocked = home.path() + "/blocked";
    // A plain file in place of the folder means record_tempfile cannot be created below it, which
    // gives ENOTDIR.
    QFile(blocked).open(QIODevice::WriteOnly);
    config.SetRecordPath(blocked);
    const CallInfo call{20, QStringLiteral("echo123"), 1};
    // StartRecording must throw here; if it returns at all, FAIL marks the test as failed.
    try {
        recorder.StartRecording(call);
        FAIL() << "expected an error";
    } catch (const ERecordError& error) {
        // The message names the microphone temporary path, which ends in .in, and the errno value.
        EXPECT_TRUE(error.Text().startsWith("Can not create file " + blocked + "/record_tempfile/"));
        EXPECT_TRUE(error.Text().contains(QStringLiteral(".in ERROR:  NO.%1").arg(ENOTDIR)))
            << error.Text().toStdString();
    }
    // A failed start leaves the recorder Idle, tells the hub nothing, and refuses pushes.
    EXPECT_EQ(recorder.RecordState(), RecordState::Idle);
    EXPECT_TRUE(log.states.isEmpty());
    EXPECT_FALSE(recorder.PushMicData("ab", 2));
}

TEST_F(CallRecorderTest, WhenTheSecondCaptureFileFailsTheFirstIsRemoved)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs free descriptors of its own to check memory";
#endif
    // Leave exactly one free file descriptor: the microphone file takes it,
    // the call-output file cannot be opened.
    const int firstFree = ::dup(0);
    const int secondFree = ::dup(0);
    ::close(firstFree);
    ::close(secondFree);
    ASSERT_LT(firstFree, secondFree);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    // A soft limit of secondFree allows descriptors 0 to secondFree-1. With 5 and 7, that is 0 to
    // 6, where only 5 is free, so the microphone file gets it and the output file fails.
    tight.rlim_cur = rlim_t(secondFree);
    const CallInfo call{21, QStringLiteral("echo123"), 1};
    // The folder is made before the limit is lowered, so only the two capture-file opens compete
    // for the one free descriptor.
    QDir().mkpath(folder + "/record_tempfile");
    QString text;
    setrlimit(RLIMIT_NOFILE, &tight);
    try {
        recorder.StartRecording(call);
    } catch (const ERecordError& error) {
        text = error.Text();
    }
    // The old limit is restored right after the start, before any check, so the rest of the test
    // has descriptors again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(text.contains(QStringLiteral(".ou ERROR: NO.%1").arg(EMFILE))) << text.toStdString();
    // After the output file fails, the microphone file already opened is deleted, leaving the
    // temporary folder empty.
    EXPECT_EQ(QDir(folder + "/record_tempfile").entryList(QDir::Files), QStringList()) << "microphone file removed";
    EXPECT_EQ(recorder.RecordState(), RecordState::Idle);
}

TEST_F(CallRecorderTest, HostileHandleCannotPlaceFilesOutsideTheRecordFolder)
{
    config.SetRecordNotMixed(true);
    config.SetRecordCompressed(false);
    // A handle made of parent-folder steps; the file names must still stay in the record folder.
    const CallInfo call{30, QStringLiteral("../../outside/x"), 1};
    ASSERT_TRUE(recorder.StartRecording(call));
    PushCall(SpeechLikeSignal(kRate, 1), SpeechLikeSignal(kRate, 2));
    recorder.StopRecording(1);
    ASSERT_TRUE(WaitForFinalisation(log, 30));
    const QStringList files = log.FilesOf(30);
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        // Every file lies directly in the record folder, however the handle reads.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(TRecordInfo::ReadFromFile(file)->PartnerHandle, "../../outside/x") << "the trailer keeps the handle";
    }
    // Nothing was created above the record folder.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/outside"));
}

// The recorder owns the record state: its signals follow a real recording from
// the start to the compressed file, and the hub echoes each change under 1104
// and each file under copy-data 19 only once the recorder's own state is it.
TEST_F(CallRecorderTest, SignalsFollowARealRecordingAndTheHubEchoesThemAfterTheStateChanged)
{
    config.SetRecordNotMixed(false);
    config.SetRecordCompressed(true);
    config.SetRecordDeleteWav(false);
    config.SetRecordAudioFormat(2); // FLAC
    // The log is connected before the start, so the first Recording signal is caught.
    TStatusLog status(recorder);
    // The state a hub subscriber reads from the owner when the echo reaches it.
    QList<int> stateAtEcho;
    TEventSource reader(QStringLiteral("StateReader"), &hub);
    // The subscriber reads the recorder's state when the hub echo reaches it. Matching the codes
    // at 843 shows that each echo comes after the state has changed.
    reader.OnRecordState = [&](TEventSource&, int, int) { stateAtEcho.append(int(recorder.RecordState())); };

    const std::vector<qint16> mic = SpeechLikeSignal(3 * kRate, 1);
    const std::vector<qint16> out = SpeechLikeSignal(3 * kRate, 2);
    ASSERT_TRUE(recorder.StartRecording(CallInfo{40, QStringLiteral("echo123"), 1}));
    EXPECT_EQ(status.states, (QList<QPair<RecordState, int>>{{RecordState::Recording, 40}}));
    EXPECT_EQ(recorder.CallId(), 40);
    PushCall(mic, out);
    recorder.StopRecording(3);
    EXPECT_EQ(status.states.last(), (QPair<RecordState, int>{RecordState::Stopped, 40}));
    // File paths are published only by the finalisation, not by the stop.
    EXPECT_TRUE(status.files.isEmpty()) << "nothing is announced before the finalisation";
    ASSERT_TRUE(WaitForFinalisation(log, 40));

    EXPECT_EQ(status.states, (QList<QPair<RecordState, int>>{{RecordState::Recording, 40},
                                                             {RecordState::Stopped, 40},
                                                             {RecordState::Compressing, 40},
                                                             {RecordState::Finalised, 40}}));
    EXPECT_EQ(log.StatesOf(40), (QList<int>{1, 3, 4, 5}));
    EXPECT_EQ(stateAtEcho, (QList<int>{1, 3, 4, 5}));
    ASSERT_EQ(status.files.size(), 2);
    EXPECT_EQ(status.files, log.FilesOf(40));
    // Mixed and compressed with WAV kept: one WAV, then one FLAC file.
    EXPECT_TRUE(status.files[0].endsWith(".wav"));
    EXPECT_TRUE(status.files[1].endsWith(".flac"));
    EXPECT_EQ(recorder.LastSavedFile(), status.files.last());
    EXPECT_EQ(recorder.RecordState(), RecordState::Finalised);
    EXPECT_TRUE(status.failures.isEmpty());
    const auto info = Probe(status.files[1]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Codec, "flac");
    std::vector<qint16> mixed(mic.size());
    for (std::size_t i = 0; i < mic.size(); ++i)
        mixed[i] = qint16((mic[i] + out[i]) / 2);
    const auto decoded = Decode(status.files[1]);
    ASSERT_TRUE(decoded);
    // FLAC is lossless, so the decoded file equals the mix sample for sample.
    EXPECT_TRUE(*decoded == mixed);
}

// A recording that cannot start and a finalisation that cannot write its files
// are both told through failed(), with the call and a reason; the hub hears of
// the failed finalisation (6) as before and of the failed start nothing.
TEST_F(CallRecorderTest, FailedStartAndFailedFinalisationAreSignalledWithTheCallAndAReason)
{
    TStatusLog status(recorder);
    const QString blocked = home.path() + "/blocked";
    // The same plain-file block as above makes the start throw.
    QFile(blocked).open(QIODevice::WriteOnly);
    config.SetRecordPath(blocked);
    QString error;
    try {
        recorder.StartRecording(CallInfo{50, QStringLiteral("echo123"), 1});
    } catch (const ERecordError& e) {
        error = e.Text();
    }
    ASSERT_FALSE(error.isEmpty());
    // failed() carries the same text that the exception holds.
    EXPECT_EQ(status.failures, (QList<QPair<int, QString>>{{50, error}}));
    // A failed start changes no state and sends nothing to the hub.
    EXPECT_TRUE(status.states.isEmpty());
    EXPECT_TRUE(log.states.isEmpty());

    // Split files compressed into a format value no row has: the compressed
    // files cannot be made, so the recording fails and its captures stay.
    config.SetRecordPath(folder);
    config.SetRecordNotMixed(true);
    config.SetRecordCompressed(true);
    // Value 7 matches no format row, so the compressed files cannot be made.
    config.SetRecordAudioFormat(7);
    ASSERT_TRUE(recorder.StartRecording(CallInfo{51, QStringLiteral("echo123"), 1}));
    PushCall(SpeechLikeSignal(kRate, 1), SpeechLikeSignal(kRate, 2));
    const QString micTemp = recorder.MicTempName();
    recorder.StopRecording(1);
    ASSERT_TRUE(WaitForFinalisation(log, 51));
    // Code 6 is the hub's code for a failed finalisation.
    EXPECT_EQ(log.StatesOf(51).last(), 6);
    EXPECT_EQ(status.states.last(), (QPair<RecordState, int>{RecordState::Failed, 51}));
    EXPECT_EQ(recorder.RecordState(), RecordState::Failed);
    // Two failures: the blocked start of call 50, then the finalisation of call 51.
    ASSERT_EQ(status.failures.size(), 2);
    EXPECT_EQ(status.failures[1].first, 51);
    EXPECT_TRUE(status.failures[1].second.contains(folder)) << status.failures[1].second.toStdString();
    // On a failed finalisation the capture files are kept rather than deleted.
    EXPECT_TRUE(QFile::exists(micTemp));
    EXPECT_EQ(status.files, log.FilesOf(51)) << "the split WAV files are still announced";
}

// An earlier recording's outcome reaches the hub while the next call is being
// recorded, but the owner's state stays the running capture's.
TEST_F(CallRecorderTest, AnEarlierRecordingsOutcomeIsEchoedWithoutTouchingTheRunningState)
{
    config.SetRecordNotMixed(false);
    // Uncompressed mixed recording gives one WAV file and the codes 1, 3, 5.
    config.SetRecordCompressed(false);
    TStatusLog status(recorder);
    ASSERT_TRUE(recorder.StartRecording(CallInfo{60, QStringLiteral("anna"), 1}));
    PushCall(SpeechLikeSignal(kRate, 1), SpeechLikeSignal(kRate, 2));
    recorder.StopRecording(1);
    // B starts before A's finalisation has reported, so A's outcome arrives while B is recording.
    ASSERT_TRUE(recorder.StartRecording(CallInfo{61, QStringLiteral("ben"), 1}));
    ASSERT_TRUE(WaitForFinalisation(log, 60));
    EXPECT_EQ(log.StatesOf(60), (QList<int>{1, 3, 5}));
    // A's Finalised never shows up among the state signals, because the state belongs to the
    // running capture B.
    EXPECT_EQ(status.states,
              (QList<QPair<RecordState, int>>{
                  {RecordState::Recording, 60}, {RecordState::Stopped, 60}, {RecordState::Recording, 61}}));
    EXPECT_EQ(recorder.RecordState(), RecordState::Recording);
    EXPECT_EQ(recorder.CallId(), 61);
    ASSERT_EQ(log.FilesOf(60).size(), 1);
    EXPECT_EQ(status.files, log.FilesOf(60));
    // A's saved file still updates LastSavedFile even though B is running.
    EXPECT_EQ(recorder.LastSavedFile(), log.FilesOf(60).first());
    // The stop and the wait let B finalise before the fixture is torn down.
    recorder.StopRecording(0);
    ASSERT_TRUE(WaitForFinalisation(log, 61));
    EXPECT_EQ(status.states.last(), (QPair<RecordState, int>{RecordState::Finalised, 61}));
}
