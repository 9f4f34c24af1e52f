/*
 * Runs a private sound server that speaks the PulseAudio protocol inside a temporary folder, and
 * drives its clients (pactl, pacat, paplay, parec) against that server. The server is either
 * PulseAudio alone, or PipeWire with pipewire-pulse, wireplumber and a dbus-daemon of its own. The
 * constructor prepares the folders and the PulseAudio script and points PULSE_SERVER at the
 * socket. Start picks the path for the server kind, and both paths end by polling pactl info in
 * WaitForAnswer. Environment gives every child the same redirected home, XDG and Pulse paths. Each
 * process is held in a unique_ptr member, so Stop can end clients first and the server processes
 * after them.
 */
#include "PrivatePulseServer.h"

#include "EventLoop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstdlib>

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kClientTimeoutMs = 10000;
} // namespace

PrivatePulseServer::PrivatePulseServer(Kind serverKind) : kind(serverKind)
{
    // Both whether the variable is set and its value are saved, so the destructor can tell an
    // unset variable from an empty one.
    serverWasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    savedServer = qgetenv("PULSE_SERVER");
    QDir root(directory.path());
    for (const char* folder : {"run", "state", "config"})
        root.mkpath(folder);
    // The runtime folder is restricted to the owner, as an XDG runtime folder is meant to be.
    QFile::setPermissions(directory.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PulseAudio takes the socket it is told; PipeWire's service makes its own.
    socketPath = kind == Kind::PulseAudio ? directory.filePath("native") : directory.filePath("run/pulse/native");
    busAddress = "unix:path=" + directory.filePath("bus");
    QFile script(directory.filePath("server.pa"));
    if (script.open(QIODevice::WriteOnly)) {
        // Only StartPulseAudio uses this script. It opens the socket, makes both null sinks,
        // remaps the microphone monitor into a described source, and sets the defaults.
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=%2 rate=16000 channels=1\n"
                                    "load-module module-null-sink sink_name=%3 rate=16000 channels=1\n"
                                    "load-module module-remap-source master=%3.monitor source_name=%3_input "
                                    "source_properties=device.description=%4\n"
                                    "set-default-sink %2\n"
                                    "set-default-source %3.monitor\n")
                         .arg(socketPath, kSpeakers, kMicrophone, kMicrophoneDescription)
                         .toUtf8());
    }
    // Set in this process so its own audio clients connect here; child processes get the same
    // value through Environment.
    qputenv("PULSE_SERVER", ("unix:" + socketPath).toUtf8());
}

PrivatePulseServer& PrivatePulseServer::Shared()
{
    // A function-local static is built on first call and destroyed at program exit, when its
    // destructor runs Stop and restores PULSE_SERVER.
    static PrivatePulseServer shared;
    return shared;
}

PrivatePulseServer::~PrivatePulseServer()
{
    Stop();
    if (serverWasSet)
        qputenv("PULSE_SERVER", savedServer);
    else
        qunsetenv("PULSE_SERVER");
}

void PrivatePulseServer::Stop()
{
    // Clients go first, then the Pulse service, session manager, core and bus, the reverse of the
    // order StartPipeWire launches them.
    StopPlaying();
    StopRecordingSpeakers();
    for (auto& silence : keepAlive)
        Stop(silence);
    keepAlive.clear();
    Stop(server);
    Stop(sessionManager);
    Stop(core);
    Stop(bus);
}

void PrivatePulseServer::Stop(std::unique_ptr<QProcess>& process)
{
    // Sends SIGTERM with a 3 s grace period, then SIGKILL and another 3 s wait; a missing or
    // already finished process is only released.
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            ::kill(pid_t(process->processId()), SIGKILL);
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

QProcessEnvironment PrivatePulseServer::Environment() const
{
    // Starts from the system environment and overrides every path, so state, config and sockets of
    // each child land in the temporary folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", directory.path());
    environment.insert("XDG_RUNTIME_DIR", directory.filePath("run"));
    environment.insert("XDG_CONFIG_HOME", directory.filePath("config"));
    environment.insert("XDG_STATE_HOME", directory.filePath("state"));
    environment.insert("PULSE_RUNTIME_PATH", directory.filePath("run/pulse"));
    environment.insert("PULSE_STATE_PATH", directory.filePath("state"));
    environment.insert("PULSE_SERVER", "unix:" + socketPath);
    if (kind == Kind::PipeWire)
        environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    else
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
    return environment;
}

std::unique_ptr<QProcess> PrivatePulseServer::Launch(const QString& program, const QStringList& arguments,
                                                     const QString& log)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Output is appended, so a server started again after Kill adds to the same server.log that
    // WaitForAnswer quotes.
    process->setStandardOutputFile(directory.filePath(log), QIODevice::Append);
    process->start(program, arguments);
    if (!process->waitForStarted(kStartTimeoutMs)) {
        error = program + " did not start: " + process->errorString();
        // Callers test for null; error keeps the reason.
        return nullptr;
    }
    return process;
}

bool PrivatePulseServer::WaitForAnswer()
{
    // Each poll runs pactl synchronously. The wait also ends early when the server is gone,
    // instead of waiting out the full timeout after a crash.
    const bool answered = TestSupport::WaitUntil(
        [this] {
            bool ok = false;
            Pactl({"info"}, &ok);
            return ok || !server || server->state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    // A true result from the wait alone is not enough, since the condition also turns true when
    // the server has exited.
    if (answered && server && server->state() == QProcess::Running)
        return true;
    QFile log(directory.filePath("server.log"));
    log.open(QIODevice::ReadOnly);
    // Quotes the last 2000 bytes of the server's log.
    error = "the sound server did not answer: " + QString::fromUtf8(log.readAll().right(2000));
    // Clears server, so IsRunning is false and a later Start launches it again.
    Kill();
    return false;
}

bool PrivatePulseServer::Start()
{
    // A second Start while the server runs does nothing.
    if (IsRunning())
        return true;
    if (QStandardPaths::findExecutable("pactl").isEmpty()) {
        error = "pactl is not installed (scripts/setup.sh installs it)";
        return false;
    }
    return kind == Kind::PulseAudio ? StartPulseAudio() : StartPipeWire();
}

bool PrivatePulseServer::StartPulseAudio()
{
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty()) {
        error = "pulseaudio is not installed (scripts/setup.sh installs it)";
        return false;
    }
    // --system=false: as root too, a server of the user's kind; no machine
    // configuration (-n), only our script.
    server =
        Launch(program,
               {"--daemonize=no", "--system=false", "-n", "-F", directory.filePath("server.pa"), "--exit-idle-time=-1",
                "--use-pid-file=false", "--realtime=false", "--high-priority=false", "--log-target=stderr"},
               "server.log");
    return server && WaitForAnswer();
}

bool PrivatePulseServer::StartPipeWire()
{
    for (const char* program : {"pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            error = QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(program);
            return false;
        }
    }
    // The session manager links the streams and keeps the defaults; it needs a bus.
    if (!bus) {
        bus = Launch("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + busAddress}, "bus.log");
        // The bus socket file appearing in the folder marks the bus as ready, within 5 s.
        if (!bus || !TestSupport::WaitUntil([this] { return QFile::exists(directory.filePath("bus")); }, 5000)) {
            error = "no session bus for PipeWire: " + error;
            return false;
        }
    }
    if (!core) {
        core = Launch("pipewire", {}, "pipewire.log");
        // PipeWire's socket pipewire-0 in the runtime folder marks the core as ready.
        if (!core || !TestSupport::WaitUntil([this] { return QFile::exists(directory.filePath("run/pipewire-0")); },
                                             kStartTimeoutMs)) {
            error = "pipewire did not start: " + error;
            return false;
        }
    }
    if (!sessionManager)
        sessionManager = Launch("wireplumber", {}, "wireplumber.log");
    server = Launch("pipewire-pulse", {}, "server.log");
    if (!server || !sessionManager || !WaitForAnswer())
        return false;
    // The sinks belong to the PulseAudio service: made again at every start.
    bool ok = true;
    // Each sink is loaded through pactl; once any load fails, ok stays false and the && skips the
    // wait for defaults.
    for (const char* sink : {kSpeakers, kMicrophone}) {
        bool loaded = false;
        Pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(sink), "rate=16000", "channels=1"},
              &loaded);
        ok = ok && loaded;
    }
    // The defaults take once the session manager knows the sinks.
    ok = ok && TestSupport::WaitUntil(
                   [this] {
                       bool sinkSet = false, sourceSet = false;
                       Pactl({"set-default-sink", kSpeakers}, &sinkSet);
                       Pactl({"set-default-source", QString(kMicrophone) + ".monitor"}, &sourceSet);
                       const QString info = Pactl({"info"});
                       return sinkSet && sourceSet && info.contains(QString("Default Sink: ") + kSpeakers) &&
                              info.contains(QString("Default Source: ") + kMicrophone + ".monitor");
                   },
                   kStartTimeoutMs);
    if (!ok)
        error = "PipeWire's PulseAudio service did not take the test sinks";
    return ok;
}

void PrivatePulseServer::Kill()
{
    // SIGKILL without a prior SIGTERM, so the server gets no chance to clean up; the PipeWire
    // core, bus and session manager keep running.
    if (!server)
        return;
    if (server->state() != QProcess::NotRunning) {
        ::kill(pid_t(server->processId()), SIGKILL);
        server->waitForFinished(5000);
    }
    server.reset();
}

bool PrivatePulseServer::IsRunning() const
{
    return server && server->state() == QProcess::Running;
}

QString PrivatePulseServer::Pactl(const QStringList& arguments, bool* ok) const
{
    QProcess pactl;
    pactl.setProcessEnvironment(Environment());
    pactl.start("pactl", arguments);
    const bool finished = pactl.waitForFinished(kClientTimeoutMs);
    // Success needs an exit within the timeout, no crash and exit code 0; the output is returned
    // only then.
    const bool success = finished && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    if (ok)
        *ok = success;
    return success ? QString::fromUtf8(pactl.readAllStandardOutput()) : QString();
}

std::unique_ptr<QProcess> PrivatePulseServer::StartClient(const QString& program, const QStringList& arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->start(program, arguments);
    // The start result is not checked here, so callers test state() for Running.
    process->waitForStarted(kClientTimeoutMs);
    return process;
}

QStringList PrivatePulseServer::Modules() const
{
    QStringList modules;
    // Each line of pactl's short listing is split on tabs: "3\tname\targs" yields "name args", and
    // lines with fewer than three fields are skipped.
    for (const QString& line : Pactl({"list", "short", "modules"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() >= 3)
            modules.append(fields[1] + ' ' + fields[2]);
    }
    return modules;
}

bool PrivatePulseServer::KeepSinksPrompt()
{
    for (const char* sink : {kSpeakers, kMicrophone}) {
        auto silence = std::make_unique<QProcess>();
        silence->setProcessEnvironment(Environment());
        // /dev/zero supplies endless zero bytes, which are silence in s16le.
        silence->setStandardInputFile("/dev/zero");
        silence->start("pacat", {"--playback", QStringLiteral("--device=%1").arg(sink), "--latency-msec=20",
                                 "--rate=16000", "--channels=1", "--format=s16le"});
        if (!silence->waitForStarted(kClientTimeoutMs)) {
            error = "pacat did not start";
            return false;
        }
        // If the second pacat fails, the first stays in keepAlive until Stop.
        keepAlive.push_back(std::move(silence));
    }
    return true;
}

bool PrivatePulseServer::PlayIntoMicrophone(const QString& path)
{
    StopPlaying();
    // A small latency makes the sink render in small steps.
    player = StartClient("paplay", {QStringLiteral("--device=%1").arg(kMicrophone), "--latency-msec=20", path});
    // StartClient always returns a process, so success is judged by its state, then by the
    // microphone carrying the sound.
    return player->state() == QProcess::Running && WaitForMicrophoneSound(kStartTimeoutMs);
}

bool PrivatePulseServer::WaitForMicrophoneSound(int timeoutMs)
{
    auto listener = StartClient("parec", {QStringLiteral("--device=%1.monitor").arg(kMicrophone), "--latency-msec=20",
                                          "--rate=16000", "--channels=1", "--format=s16le", "--raw"});
    if (listener->state() != QProcess::Running)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray pending;
    bool heard = false;
    while (!heard && !deadline.hasExpired() && listener->state() == QProcess::Running) {
        // Waits at most 100 ms for data, so the deadline and the listener's state are checked at
        // least that often.
        listener->waitForReadyRead(100);
        pending += listener->readAllStandardOutput();
        // Only an even byte count is decoded: of 5 bytes, 4 are read as two samples and 1 is kept
        // for the next read.
        const qsizetype whole = pending.size() & ~qsizetype(1);
        for (qsizetype i = 0; i < whole && !heard; i += 2) {
            // Little-endian 16-bit: bytes 0x00 0x10 give 4096, above the threshold 32768 / 16 =
            // 2048.
            const auto sample = qint16(quint16(quint8(pending[i])) | quint16(quint8(pending[i + 1])) << 8);
            heard = std::abs(int(sample)) > 32768 / 16;
        }
        pending = pending.mid(whole);
    }
    Stop(listener);
    return heard;
}

void PrivatePulseServer::StopPlaying()
{
    Stop(player);
}

bool PrivatePulseServer::StartRecordingSpeakers(const QString& wavPath)
{
    StopRecordingSpeakers();
    recorder = StartClient("parec", {QStringLiteral("--device=%1.monitor").arg(kSpeakers), "--file-format=wav",
                                     "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=20", wavPath});
    if (recorder->state() != QProcess::Running)
        return false;
    // Recording has begun once the silence the speakers play reaches the file.
    constexpr qint64 kHeaderAndSomeSilence = 44 + 3200;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (QFileInfo(wavPath).size() < kHeaderAndSomeSilence) {
        if (deadline.hasExpired() || recorder->state() != QProcess::Running)
            return false;
        // Sleeps without processing events, blocking this thread for up to the start timeout.
        QThread::msleep(20);
    }
    return true;
}

bool PrivatePulseServer::StopRecordingSpeakers()
{
    if (!recorder)
        return false;
    // True only when parec exits within 5 s of SIGINT; a recorder that had already ended yields
    // false.
    bool finished = false;
    if (recorder->state() == QProcess::Running) {
        // parec closes its file properly on SIGINT.
        ::kill(pid_t(recorder->processId()), SIGINT);
        finished = recorder->waitForFinished(5000);
    }
    // Ends a parec that ignored SIGINT the forceful way and releases it.
    Stop(recorder);
    return finished;
}
