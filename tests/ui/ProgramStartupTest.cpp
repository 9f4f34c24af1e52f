// Starts the real program as separate processes sharing one private home.

#include "SkypeTestBus.h"
#include "TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ProgramStartupTest : public testing::Test
{
protected:
    std::unique_ptr<QProcess> Start(const QStringList& arguments = {}) { return Launch(QUORVIX_PROGRAM, arguments); }

    // The program started through a wrapper command (e.g. prlimit).
    std::unique_ptr<QProcess> StartWrapped(const QStringList& wrapper)
    {
        // The wrapper's first entry is the command and the rest are its arguments, with the
        // program path appended last, so the program itself gets no arguments. The list must not
        // be empty.
        return Launch(wrapper.first(), wrapper.mid(1) << QUORVIX_PROGRAM);
    }

    std::unique_ptr<QProcess> Launch(const QString& command, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QUORVIX_NO_MODAL", "1");
        // Every copy started here talks to the simulated client on the fixture's private bus,
        // never to the session bus of the machine.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        process->setProcessEnvironment(environment);
        process->start(command, arguments);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // Reads the process's output until it holds the text or the time is up.
    static bool WaitForOutput(QProcess& process, QByteArray& output, const QByteArray& text, int milliseconds = 20000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!output.contains(text) && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            output += process.readAll();
            // Once the process has ended, one more read collects its last bytes, and the loop
            // stops instead of spinning until the deadline.
            if (process.state() == QProcess::NotRunning) {
                output += process.readAll();
                break;
            }
        }
        // If the text is already in the output from an earlier call, the loop never runs and this
        // returns true at once.
        return output.contains(text);
    }

    // Runs a second copy to its end and returns what it printed.
    QByteArray RunToEnd(const QStringList& arguments)
    {
        auto process = Start(arguments);
        EXPECT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        // Nothing was read from this process before it finished, so this returns all it printed,
        // with both channels merged.
        return process->readAll();
    }

    void StartFirstCopy(const QStringList& arguments = {})
    {
        // Cleared so that, on a restart, "running" from the previous copy cannot satisfy the wait.
        firstOutput.clear();
        first = Start(arguments);
        ASSERT_TRUE(WaitForOutput(*first, firstOutput, "running")) << firstOutput.toStdString();
    }

    void StopFirstCopy()
    {
        // This terminate is what StopFirstCopy relies on to check the exit status below and the
        // settings written on exit.
        first->terminate(); // SIGTERM: the program ends in order and writes its exit values
        ASSERT_TRUE(first->waitForFinished(20000));
        // Collects whatever the copy printed while shutting down, such as saved recordings.
        firstOutput += first->readAll();
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    }

    void TearDown() override
    {
        // A copy still running after a failed test is killed, so it does not outlive the fixture.
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished();
        }
    }

    // A new QSettings on each call reads the ini file as the program last wrote it, not values
    // cached by an earlier object.
    QSettings Stored() const { return QSettings(home.configHome() + "/velmora/quorvix.ini", QSettings::IniFormat); }

    // The home is declared first, so it is set up before the bus and the copies that use it.
    TempHome home;
    TPrivateBus bus;
    std::unique_ptr<QProcess> first;
    QByteArray firstOutput;
};

TEST_F(ProgramStartupTest, SecondStartRestoresTheFirstCopy)
{
    StartFirstCopy();
    // A second start without arguments must end with code 0 without printing "running", and must
    // make the first copy print "restore requested".
    const QByteArray second = RunToEnd({});
    EXPECT_FALSE(second.contains("running"));
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "restore requested")) << firstOutput.toStdString();
    EXPECT_FALSE(firstOutput.contains("hand-over received"));
}

TEST_F(ProgramStartupTest, LinkIsHandedOverWithoutRestoring)
{
    StartFirstCopy();
    RunToEnd({"quorvix:P1:http://127.0.0.1/x.qrx"});
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "hand-over received: P1http://127.0.0.1/x.qrx"))
        << firstOutput.toStdString();
    RunToEnd({"quorvix:P1:"}); // empty payload: restore instead
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "restore requested")) << firstOutput.toStdString();
    // Exactly one hand-over shows that the empty-payload link only asked for a restore.
    EXPECT_EQ(firstOutput.count("hand-over received"), 1);
}

TEST_F(ProgramStartupTest, LinkGivenToTheFirstCopyIsHandledLikeAHandOver)
{
    // The scheme is given in capitals here; the first copy still treats it as a hand-over, to
    // itself.
    StartFirstCopy({"QUORVIX:P1:http://127.0.0.1/first.qrx"});
    EXPECT_TRUE(firstOutput.contains("hand-over received: P1http://127.0.0.1/first.qrx")) << firstOutput.toStdString();
}

TEST_F(ProgramStartupTest, ProtocolSwitchesWorkBesideARunningCopy)
{
    StartFirstCopy();
    const QString entry = home.dataHome() + "/applications/quorvix-url.desktop";
    // The registration switch runs to its end beside the first copy and writes a desktop entry and
    // a scheme association to the private home.
    const QByteArray registered = RunToEnd({"/REGPROTOCOL"});
    EXPECT_TRUE(registered.contains("Registration successfully !")) << registered.toStdString();
    ASSERT_TRUE(QFile::exists(entry));
    QFile mimeApps(home.configHome() + "/mimeapps.list");
    ASSERT_TRUE(mimeApps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mimeApps.readAll().contains("x-scheme-handler/quorvix=quorvix-url.desktop"));

    // The removal switch is given in lower case, unlike the registration switch.
    const QByteArray removed = RunToEnd({"/unregprotocol"});
    EXPECT_TRUE(removed.contains("UnRegistration successfully !")) << removed.toStdString();
    EXPECT_FALSE(QFile::exists(entry));

    // There is no output to wait for, so the test waits a fixed 300 ms and then checks that
    // neither switch reached the first copy.
    QThread::msleep(300);
    firstOutput += first->readAll();
    EXPECT_FALSE(firstOutput.contains("restore requested"));
    EXPECT_FALSE(firstOutput.contains("hand-over received"));
}

TEST_F(ProgramStartupTest, RunningSiblingStopsTheStart)
{
    // The test process holds this lock itself, so the program finds it taken at start.
    QLockFile sibling(home.runtimeDir() + "/KelvoMutex.lock");
    ASSERT_TRUE(sibling.tryLock(0));
    const QByteArray output = RunToEnd({});
    EXPECT_TRUE(output.contains("Programs conflict!")) << output.toStdString();
    EXPECT_TRUE(output.contains("Please quit Tarvel then try again!"));
    EXPECT_FALSE(output.contains("running"));
}

TEST_F(ProgramStartupTest, HeldLockWithoutAWindowTellsWhereToLook)
{
    QLockFile other(home.runtimeDir() + "/Kelvo.Quorvix.Mutex.lock");
    ASSERT_TRUE(other.tryLock(0));
    const QByteArray output = RunToEnd({});
    EXPECT_TRUE(output.contains("Program is already running.")) << output.toStdString();
    // This checks "running\n" because the expected message "already running." itself contains
    // "running".
    EXPECT_FALSE(output.contains("running\n"));
}

TEST_F(ProgramStartupTest, FirstStartWritesSettingsAndExitValues)
{
    StartFirstCopy();
    StopFirstCopy();
    QSettings stored = Stored();
    // These keys are written by the first start, which found no settings file.
    for (const char* key : {"autorun", "autorunskype", "pitchlevel", "pitchlevel2", "apppath"})
        EXPECT_TRUE(stored.contains(key)) << key;
    QFile autostart(home.configHome() + "/autostart/Quorvix.desktop");
    ASSERT_TRUE(autostart.open(QIODevice::ReadOnly));
    // The autostart entry launches the program with the /auto switch.
    EXPECT_TRUE(autostart.readAll().contains(" /auto\n"));

    // The stored 25 comes back as 0 after the next run, while autorecord's 0 is kept as written.
    stored.setValue("pitchlevel", 25);
    stored.setValue("autorecord", 0);
    stored.sync();
    StartFirstCopy();
    StopFirstCopy();
    EXPECT_EQ(Stored().value("pitchlevel").toInt(), 0);
    EXPECT_EQ(Stored().value("autorecord").toInt(), 0);

    // The switch is given as "/Clear" in mixed case; the rebuilt defaults drop autorecord but
    // include autorun.
    StartFirstCopy({"/Clear"});
    StopFirstCopy();
    EXPECT_FALSE(Stored().contains("autorecord")) << "/clear rebuilds the defaults";
    EXPECT_TRUE(Stored().contains("autorun"));
}

TEST_F(ProgramStartupTest, ProgramChangesAndRecordsACallOfTheVoipClient)
{
    QSettings stored = Stored();
    stored.setValue("pitchlevel", 6);
    stored.setValue("recordcompressed", 0);
    stored.sync();
    const QString microphone = home.path() + "/microphone.wav";
    // Three seconds of samples at 16000 per second.
    ASSERT_TRUE(WriteTestWav(microphone, TestSamples(16000 * 3, 1)));
    // The call comes in after 1500 ms, rings for 300 ms and is talked for 3000 ms.
    TSimulatedClient client(bus, {"--mic-file", microphone, "--heard-file", home.path() + "/heard.wav", "--call",
                                  "incoming partner.bob after=1500 ring=300 talk=3000"});
    ASSERT_TRUE(client.IsReady()) << client.Output().toStdString();

    StartFirstCopy();
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "status: Connected to Skype")) << firstOutput.toStdString();
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "call: Call 100 with partner.bob: voice change on, recording"))
        << firstOutput.toStdString();
    ASSERT_TRUE(WaitForOutput(*first, firstOutput, "recording saved: ")) << firstOutput.toStdString();
    StopFirstCopy();

    // 17 is the length of "recording saved: "; section keeps only the rest of that line, which is
    // the saved path.
    const QString saved =
        QString::fromUtf8(firstOutput.mid(firstOutput.indexOf("recording saved: ") + 17)).section('\n', 0, 0).trimmed();
    EXPECT_TRUE(saved.startsWith(home.documents() + "/qrxrecord/partner.bob_")) << saved.toStdString();
    EXPECT_TRUE(saved.endsWith(".wav"));
    // About three seconds of both sides, mixed, plus the header and the information trailer.
    EXPECT_GT(QFileInfo(saved).size(), 16000 * 2 * 2);
    // 16000 * 2 = 32000 bytes, one second of 16-bit mono at 16 kHz.
    EXPECT_TRUE(QFileInfo(home.path() + "/heard.wav").size() > 16000 * 2) << "the partner heard the changed voice";
    // The program must have sent the client a SET_CAPTURE_MIC command that names a port.
    EXPECT_TRUE(client.Commands().join('\n').contains("SET_CAPTURE_MIC PORT="));
}

TEST_F(ProgramStartupTest, CallEndedWithoutItsFinishedNoticeIsStillRecorded)
{
    QSettings stored = Stored();
    stored.setValue("recordcompressed", 0);
    stored.sync();
    const QString microphone = home.path() + "/microphone.wav";
    ASSERT_TRUE(WriteTestWav(microphone, TestSamples(16000 * 2, 2)));
    TSimulatedClient client(bus, {"--mic-file", microphone, "--call", "incoming partner.eve after=1000 ring=300"});
    ASSERT_TRUE(client.IsReady()) << client.Output().toStdString();

    StartFirstCopy();
    ASSERT_TRUE(WaitForOutput(*first, firstOutput, "call: Call 100 with partner.eve: voice change on, recording"))
        << firstOutput.toStdString();
    // The call ends, but its "finished" notification never reaches the program.
    client.Control("silent-status 100 FINISHED");
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "call: No call")) << firstOutput.toStdString();
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "recording saved: ")) << firstOutput.toStdString();
    StopFirstCopy();
}

// Quitting in the middle of a call (SIGTERM, as at log-out) ends it as the
// call's end would: the client gets its devices back and the partner hears the
// unchanged voice again, the recording so far is finalised and announced, and
// the exit code says it went well.
TEST_F(ProgramStartupTest, QuitDuringACallGivesTheCallBackAndSavesItsRecording)
{
    QSettings stored = Stored();
    stored.setValue("pitchlevel", 6);
    // Compressed to FLAC with the WAV kept, so two recordings are expected below, the WAV first.
    stored.setValue("recordcompressed", 1);
    stored.setValue("recordaudioformat", 2); // FLAC
    stored.setValue("recorddeletewav", 0);
    stored.sync();
    const QString microphone = home.path() + "/microphone.wav";
    ASSERT_TRUE(WriteTestWav(microphone, TestSamples(16000 * 12, 3)));
    const QString heard = home.path() + "/heard.wav";
    TSimulatedClient client(
        bus, {"--mic-file", microphone, "--heard-file", heard, "--call", "incoming partner.bob after=1000 ring=300"});
    ASSERT_TRUE(client.IsReady()) << client.Output().toStdString();

    StartFirstCopy();
    ASSERT_TRUE(WaitForOutput(*first, firstOutput, "call: Call 100 with partner.bob: voice change on, recording"))
        << firstOutput.toStdString();
    QThread::msleep(2000);
    // The size of what the partner has heard at the moment of quitting, the baseline for the check
    // after the quit.
    const qint64 heardAtQuit = QFileInfo(heard).size();
    first->terminate();
    // Up to 60 seconds, because the quit finalises and encodes the recording before the program
    // exits.
    ASSERT_TRUE(first->waitForFinished(60000));
    firstOutput += first->readAll();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << firstOutput.toStdString();

    const QString commands = client.Commands().join('\n');
    // An empty capture port and the default sound card show that the program gave the client its
    // devices back.
    EXPECT_TRUE(commands.contains("SET_CAPTURE_MIC PORT=\"\"")) << commands.toStdString();
    EXPECT_TRUE(commands.contains("SET_INPUT SOUNDCARD=\"default\"")) << commands.toStdString();
    // The call goes on without the program: the partner hears the microphone itself.
    QThread::msleep(1500);
    // The file must grow by more than one second of audio (32000 bytes) in the 1.5 seconds after
    // the quit.
    EXPECT_GT(QFileInfo(heard).size(), heardAtQuit + 16000 * 2) << "the partner hears nothing after the quit";

    QStringList saved;
    for (const QByteArray& line : firstOutput.split('\n')) {
        if (line.startsWith("recording saved: "))
            saved << QString::fromUtf8(line.mid(17)).trimmed();
    }
    ASSERT_EQ(saved.size(), 2) << firstOutput.toStdString();
    EXPECT_TRUE(saved[0].endsWith(".wav") && saved[1].endsWith(".flac")) << saved.join(", ").toStdString();
    for (const QString& file : saved)
        EXPECT_GT(QFileInfo(file).size(), 16000 * 2) << file.toStdString();
    // No capture file is left behind.
    EXPECT_TRUE(QDir(home.documents() + "/qrxrecord/record_tempfile").entryList(QDir::Files).isEmpty());
}

// A recording that cannot start or cannot be saved is not kept from the user.
// Both run a short call: once with the record folder gone (replaced by a file,
// as an unplugged disk or a removed folder leaves it) after the program
// started, once with a file size limit that stops the capture files a second
// into the call, as a full disk would.
TEST_F(ProgramStartupTest, RecordingFailuresReachTheUser)
{
    const QString microphone = home.path() + "/microphone.wav";
    ASSERT_TRUE(WriteTestWav(microphone, TestSamples(16000 * 3, 4)));
    const QString records = home.path() + "/records";
    struct Case
    {
        const char* name;
        bool folderGone;
        QStringList wrapper;
        QByteArray notice;
    };
    // The first case turns the record folder into a file after the start; the second starts the
    // program through prlimit with a file size limit of 60000 bytes.
    const Case cases[] = {
        {"record folder gone", true, {}, "error notice: Your recording's saving path lacks of permissions!"},
        {"disk full during the call",
         false,
         {"prlimit", "--fsize=60000"},
         "error notice: Saving failed. No enough free disk space!"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Removes the file the first case left in place of the folder, so mkpath can make the
        // folder again.
        QFile::remove(records);
        ASSERT_TRUE(QDir().mkpath(records));
        QSettings stored = Stored();
        stored.setValue("recordpath", records);
        stored.setValue("recordcompressed", 0);
        stored.sync();
        // The speaker side plays the same file, so both sides of the call feed the capture files.
        TSimulatedClient client(bus, {"--mic-file", microphone, "--speaker-file", microphone, "--call",
                                      "incoming partner.dan after=1500 ring=300 talk=3000"});
        ASSERT_TRUE(client.IsReady()) << client.Output().toStdString();
        firstOutput.clear();
        // Each case starts its own copy and its own simulated client on the same private bus.
        first = item.wrapper.isEmpty() ? Start() : StartWrapped(item.wrapper);
        ASSERT_TRUE(WaitForOutput(*first, firstOutput, "running")) << firstOutput.toStdString();
        // The folder is removed only after "running", so the program starts with it present, and a
        // file of the same name then takes its place.
        if (item.folderGone) {
            ASSERT_TRUE(QDir(records).removeRecursively());
            QFile file(records);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(WaitForOutput(*first, firstOutput, item.notice, 30000)) << firstOutput.toStdString();
        // Stopping the copy lets the next case start a fresh one with its own limit.
        StopFirstCopy();
    }
}

// A program killed in the middle of a recorded call (kill -9: nothing of it
// runs) leaves capture files that already play; the next start finalises them
// into a recording of the call so far and says so.
TEST_F(ProgramStartupTest, RecordingCutShortByAKillIsRecoveredAtTheNextStart)
{
    QSettings stored = Stored();
    stored.setValue("recordcompressed", 0);
    stored.sync();
    const QString microphone = home.path() + "/microphone.wav";
    ASSERT_TRUE(WriteTestWav(microphone, TestSamples(16000 * 10, 5)));
    TSimulatedClient client(bus, {"--mic-file", microphone, "--speaker-file", microphone, "--call",
                                  "incoming partner.kim after=1000 ring=300"});
    ASSERT_TRUE(client.IsReady()) << client.Output().toStdString();

    StartFirstCopy();
    ASSERT_TRUE(WaitForOutput(*first, firstOutput, "call: Call 100 with partner.kim: voice change on, recording"))
        << firstOutput.toStdString();
    QThread::msleep(2500);
    // A kill sends SIGKILL, so none of the program's shutdown code runs.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    // The call is ended on the client only after the kill, so the killed program never saw its
    // end.
    client.Control("status 100 FINISHED");

    const QDir temp(home.documents() + "/qrxrecord/record_tempfile");
    // Exactly one capture file with the .in suffix must be left by the killed copy.
    const QStringList left = temp.entryList({"*.in"}, QDir::Files);
    ASSERT_EQ(left.size(), 1);
    QFile capture(temp.filePath(left[0]));
    ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
    const QByteArray header = capture.read(46);
    EXPECT_TRUE(header.startsWith("RIFF") && header.mid(8, 4) == "WAVE") << "the capture left behind is a WAV file";
    // The four little-endian bytes at offset 42 must claim at least 32000 bytes, one second of
    // 16-bit audio at 16 kHz.
    EXPECT_GE(qFromLittleEndian<quint32>(header.constData() + 42), 16000u * 2)
        << "its header claims at least the first second";

    // The next start uses the same home and must finalise the left-behind capture by itself.
    StartFirstCopy();
    ASSERT_TRUE(WaitForOutput(*first, firstOutput, "recording saved: ")) << firstOutput.toStdString();
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "notice: 1 recordings cut short")) << firstOutput.toStdString();
    StopFirstCopy();
    const QString saved =
        QString::fromUtf8(firstOutput.mid(firstOutput.indexOf("recording saved: ") + 17)).section('\n', 0, 0).trimmed();
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith("partner.kim_")) << saved.toStdString();
    // More than 64000 bytes, two seconds of 16-bit audio, taken from before the kill at 2.5
    // seconds.
    EXPECT_GT(QFileInfo(saved).size(), 2 * 16000 * 2) << "the recording holds the seconds before the kill";
    // Finalising leaves no file of any kind in the temporary folder.
    EXPECT_TRUE(temp.entryList(QDir::Files).isEmpty()) << temp.entryList(QDir::Files).join(", ").toStdString();
}

} // namespace
