#include "PrivatePulseServer.h"

#include "EventLoop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kClientTimeoutMs = 10000;
} // namespace

PrivatePulseServer::PrivatePulseServer()
{
    serverWasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    savedServer = qgetenv("PULSE_SERVER");
    QDir root(directory.path());
    for (const char* folder : {"run", "state", "config"})
        root.mkpath(folder);
    QFile::setPermissions(directory.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    socketPath = directory.filePath("native");
    QFile script(directory.filePath("server.pa"));
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=%2 rate=16000 channels=1\n"
                                    "load-module module-null-sink sink_name=%3 rate=16000 channels=1\n"
                                    "set-default-sink %2\n"
                                    "set-default-source %3.monitor\n")
                         .arg(socketPath, kSpeakers, kMicrophone)
                         .toUtf8());
    }
    qputenv("PULSE_SERVER", ("unix:" + socketPath).toUtf8());
}

PrivatePulseServer::~PrivatePulseServer()
{
    if (server && server->state() != QProcess::NotRunning) {
        server->terminate();
        if (!server->waitForFinished(3000))
            Kill();
    }
    if (serverWasSet)
        qputenv("PULSE_SERVER", savedServer);
    else
        qunsetenv("PULSE_SERVER");
}

QProcessEnvironment PrivatePulseServer::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", directory.path());
    environment.insert("XDG_RUNTIME_DIR", directory.filePath("run"));
    environment.insert("XDG_CONFIG_HOME", directory.filePath("config"));
    environment.insert("PULSE_RUNTIME_PATH", directory.filePath("run/pulse"));
    environment.insert("PULSE_STATE_PATH", directory.filePath("state"));
    environment.insert("PULSE_SERVER", "unix:" + socketPath);
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    return environment;
}

bool PrivatePulseServer::Start()
{
    if (IsRunning())
        return true;
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty()) {
        error = "pulseaudio or pactl is not installed (scripts/setup.sh installs them)";
        return false;
    }
    server = std::make_unique<QProcess>();
    server->setProcessEnvironment(Environment());
    server->setProcessChannelMode(QProcess::MergedChannels);
    server->setStandardOutputFile(directory.filePath("server.log"), QIODevice::Append);
    // --system=false: as root too, a server of the user's kind; no machine
    // configuration (-n), only our script.
    server->start(program, {"--daemonize=no", "--system=false", "-n", "-F", directory.filePath("server.pa"),
                            "--exit-idle-time=-1", "--use-pid-file=false", "--realtime=false", "--high-priority=false",
                            "--log-target=stderr"});
    if (!server->waitForStarted(kStartTimeoutMs)) {
        error = "pulseaudio did not start: " + server->errorString();
        return false;
    }
    const bool answered = TestSupport::WaitUntil(
        [this] {
            bool ok = false;
            Pactl({"info"}, &ok);
            return ok || server->state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    if (!answered || server->state() == QProcess::NotRunning) {
        QFile log(directory.filePath("server.log"));
        log.open(QIODevice::ReadOnly);
        error = "pulseaudio did not answer: " + QString::fromUtf8(log.readAll().right(2000));
        Kill();
        return false;
    }
    return true;
}

void PrivatePulseServer::Kill()
{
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
    process->waitForStarted(kClientTimeoutMs);
    return process;
}

QStringList PrivatePulseServer::Modules() const
{
    QStringList modules;
    for (const QString& line : Pactl({"list", "short", "modules"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() >= 3)
            modules.append(fields[1] + ' ' + fields[2]);
    }
    return modules;
}
