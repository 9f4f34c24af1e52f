/*
 * Runs a PulseAudio server alone in a temporary folder that is made anew at each Start. It names
 * the socket to every client with --server instead of through the environment. Start writes the
 * script and launches pulseaudio with redirected home, config, runtime and state paths. It then
 * polls pactl info, and once the server answers it starts two silent pacat streams. Stop ends the
 * player, recorder and silent streams before the server. The microphone is heard through the
 * remapped source testmic, while the speaker is recorded from its monitor.
 */
#include "PulseServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace {

constexpr int kStartTimeoutMs = 10000;

} // namespace

PulseServer::~PulseServer()
{
    Stop();
}

PulseServer& PulseServer::Shared()
{
    static PulseServer shared;
    return shared;
}

QString PulseServer::Address() const
{
    // Empty until Start has made a folder; otherwise the folder's path plus "/native", matching
    // socket= in the script.
    return folder ? "unix:" + folder->path() + "/native" : QString();
}

bool PulseServer::IsRunning() const
{
    return server && server->state() == QProcess::Running;
}

bool PulseServer::Start()
{
    if (IsRunning())
        return true;
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty()) {
        errorText = "pulseaudio and pulseaudio-utils are not installed (scripts/setup.sh installs them)";
        return false;
    }
    // A new folder replaces the previous one, so each Start that launches the server gets fresh
    // sockets, state and log.
    folder = std::make_unique<QTemporaryDir>();
    const QString root = folder->path();
    QFile script(root + "/default.pa");
    if (!script.open(QIODevice::WriteOnly)) {
        errorText = "cannot write the server's start script";
        return false;
    }
    // The order is the sinks first, then the remap source on the microphone monitor, then the
    // socket, then the defaults that name them.
    script.write(QStringLiteral("load-module module-null-sink sink_name=speaker rate=16000 channels=1 "
                                "sink_properties=device.description=TestSpeaker\n"
                                "load-module module-null-sink sink_name=microphone rate=16000 channels=1 "
                                "sink_properties=device.description=TestMicrophone\n"
                                // Programs list no monitors among their recording
                                // devices: the microphone is a source of its own.
                                "load-module module-remap-source master=microphone.monitor "
                                "source_name=testmic source_properties=device.description=TestMicrophone\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                "set-default-sink speaker\n"
                                "set-default-source testmic\n")
                     .arg(root)
                     .toUtf8());
    script.close();

    server = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything the server keeps (cookie, state, runtime folder) stays in the private folder.
    environment.insert("HOME", root);
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    // The runtime folder is the temporary folder itself.
    environment.insert("XDG_RUNTIME_DIR", root);
    environment.insert("PULSE_RUNTIME_PATH", root + "/runtime");
    environment.insert("PULSE_STATE_PATH", root + "/state");
    // Without a bus address the server cannot reach any session bus.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    server->setProcessEnvironment(environment);
    server->setProcessChannelMode(QProcess::MergedChannels);
    server->setStandardOutputFile(root + "/server.log");
    // -n skips the default script, so only ours runs; the server never exits when idle, and
    // clients cannot ask it to exit.
    server->start("pulseaudio", {"-n", "-F", root + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                                 "--disallow-exit", "--use-pid-file=no", "--log-target=stderr"});
    if (!server->waitForStarted(kStartTimeoutMs)) {
        errorText = "pulseaudio did not start: " + server->errorString();
        server.reset();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // The loop ends when the server has exited, when pactl info succeeds within 2 s, or when the
    // 10 s deadline passes; it sleeps 100 ms between tries.
    while (!deadline.hasExpired()) {
        if (server->state() != QProcess::Running)
            break;
        if (RunClient({"info"}, 2000)) {
            // A null sink renders seconds at a time unless a stream asks for
            // less; a silent low-latency stream into each keeps what their
            // monitors give prompt and steady.
            for (const char* sink : {"speaker", "microphone"}) {
                auto silence = std::make_unique<QProcess>();
                // These pacat processes inherit this process's environment and reach the server
                // only through --server.
                silence->setStandardInputFile("/dev/zero");
                silence->start("pacat", {"--server=" + Address(), "--playback", QStringLiteral("--device=%1").arg(sink),
                                         "--latency-msec=20", "--rate=16000", "--channels=1", "--format=s16le"});
                if (!silence->waitForStarted(kStartTimeoutMs)) {
                    errorText = "pacat did not start";
                    // Ends the server and any silent stream already started, leaving nothing half
                    // up.
                    Stop();
                    return false;
                }
                keepAlive.push_back(std::move(silence));
            }
            return true;
        }
        QThread::msleep(100);
    }
    // Reached when the deadline passes or the server exits before answering.
    QFile log(root + "/server.log");
    log.open(QIODevice::ReadOnly);
    errorText = "pulseaudio did not answer: " + QString::fromUtf8(log.readAll().right(2000));
    Stop();
    return false;
}

void PulseServer::Stop()
{
    StopPlaying();
    if (recorder)
        StopRecordingSpeaker();
    for (auto& silence : keepAlive) {
        // The silent streams have nothing to save, so they are killed at once.
        silence->kill();
        silence->waitForFinished(5000);
    }
    keepAlive.clear();
    if (server) {
        // Asks the server to terminate, then kills it if it has not exited within 5 s.
        if (server->state() == QProcess::Running) {
            server->terminate();
            if (!server->waitForFinished(5000)) {
                server->kill();
                server->waitForFinished(5000);
            }
        }
        server.reset();
    }
}

bool PulseServer::RunClient(const QStringList& arguments, int timeoutMs)
{
    QProcess client;
    client.start("pactl", QStringList{"--server=" + Address()} + arguments);
    // Counts only a normal exit with code 0 within the timeout as success.
    return client.waitForFinished(timeoutMs) && client.exitStatus() == QProcess::NormalExit &&
           client.exitCode() == 0;
}

std::unique_ptr<QProcess> PulseServer::StartClient(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    // The client's errors go to the test's own error output, while its standard output stays
    // readable.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, QStringList{"--server=" + Address()} + arguments);
    // Unlike the server, a client that fails to start yields null; callers test for it.
    if (!process->waitForStarted(kStartTimeoutMs))
        return nullptr;
    return process;
}

bool PulseServer::PlayIntoMicrophone(const QString& path)
{
    StopPlaying();
    // A small latency makes the sink render in small steps; by default a
    // null sink renders seconds at a time, and its monitor with it.
    player = StartClient("paplay", {"--device=microphone", "--latency-msec=20", path});
    return player != nullptr && WaitForMicrophoneSound(kStartTimeoutMs);
}

bool PulseServer::WaitForMicrophoneSound(int timeoutMs)
{
    QProcess listener;
    // Listens on the remapped source testmic, the same device a program would choose as its
    // microphone.
    listener.start("parec", {"--server=" + Address(), "--device=testmic", "--latency-msec=20", "--rate=16000",
                             "--channels=1", "--format=s16le", "--raw"});
    if (!listener.waitForStarted(kStartTimeoutMs))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray pending;
    bool heard = false;
    while (!heard && !deadline.hasExpired() && listener.state() == QProcess::Running) {
        listener.waitForReadyRead(100);
        pending += listener.readAllStandardOutput();
        // Only whole samples are decoded; an odd last byte waits for the next read.
        const qsizetype whole = pending.size() & ~qsizetype(1);
        for (qsizetype i = 0; i < whole && !heard; i += 2) {
            const auto sample = qint16(quint16(quint8(pending[i])) | quint16(quint8(pending[i + 1])) << 8);
            // A sample counts as heard above 2048, a sixteenth of full scale.
            heard = std::abs(int(sample)) > 32768 / 16;
        }
        pending = pending.mid(whole);
    }
    listener.kill();
    listener.waitForFinished(5000);
    return heard;
}

void PulseServer::StopPlaying()
{
    if (!player)
        return;
    if (player->state() == QProcess::Running) {
        player->kill();
        player->waitForFinished(5000);
    }
    player.reset();
}

bool PulseServer::StartRecordingSpeaker(const QString& wavPath)
{
    if (recorder)
        StopRecordingSpeaker();
    // Records the speaker's monitor, which carries whatever is played to the default sink.
    recorder = StartClient("parec", {"--device=speaker.monitor", "--file-format=wav", "--format=s16le",
                                     "--rate=16000", "--channels=1", "--latency-msec=20", wavPath});
    if (!recorder)
        return false;
    // Recording has begun once the silence the speaker plays reaches the file.
    constexpr qint64 kHeaderAndSomeSilence = 44 + 3200;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (QFileInfo(wavPath).size() < kHeaderAndSomeSilence) {
        if (deadline.hasExpired() || recorder->state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool PulseServer::StopRecordingSpeaker()
{
    if (!recorder)
        return false;
    bool finished = false;
    if (recorder->state() == QProcess::Running) {
        // parec closes its file properly on SIGINT.
        ::kill(pid_t(recorder->processId()), SIGINT);
        finished = recorder->waitForFinished(5000);
        // A parec that ignores SIGINT for 5 s is killed, and the call returns false because its
        // file may be incomplete.
        if (!finished) {
            recorder->kill();
            recorder->waitForFinished(5000);
        }
    }
    recorder.reset();
    return finished;
}
