#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A sound server of the test's own: PulseAudio in the foreground with no
// configuration of the machine's, its runtime and state folders and socket in
// a temporary folder, anonymous access on that socket only, never exiting
// when idle, and two null sinks: "test_speakers" (the default output) and
// "test_microphone" (whose monitor is the default input; what is played into
// it is what the microphone hears). While it exists PULSE_SERVER points this
// process's clients at it. Works as root too (no system mode).
class PrivatePulseServer
{
public:
    static constexpr const char* kSpeakers = "test_speakers";
    static constexpr const char* kMicrophone = "test_microphone";

    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the server and waits until it answers; false (see Error) when it
    // cannot run here.
    bool Start();
    // Ends it at once, as a crash would (SIGKILL).
    void Kill();
    bool IsRunning() const;
    QString Error() const { return error; }

    // The environment for client programs (pactl, pacat, parec).
    QProcessEnvironment Environment() const;
    // Runs pactl with these arguments; its output, or empty when it failed.
    QString Pactl(const QStringList& arguments, bool* ok = nullptr) const;
    // Starts a client program (pacat, parec) of this server; the caller owns it.
    std::unique_ptr<QProcess> StartClient(const QString& program, const QStringList& arguments) const;
    // Names of the loaded modules' arguments, one "name arguments" a line.
    QStringList Modules() const;

private:
    QTemporaryDir directory;
    std::unique_ptr<QProcess> server;
    QString socketPath;
    QString error;
    QByteArray savedServer;
    bool serverWasSet = false;
};
