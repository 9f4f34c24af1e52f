#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A sound server of the test's own that speaks the PulseAudio protocol:
// PulseAudio itself in the foreground with no configuration of the machine's,
// or PipeWire with its PulseAudio service and session manager (on a session
// bus of its own). Runtime and state folders and the socket are in a
// temporary folder; the server never exits when idle and has two null sinks:
// "test_speakers" (the default output) and "test_microphone" (whose monitor is
// the default input; what is played into it is what the microphone hears).
// PulseAudio also has "test_microphone_input", a source of its own on that
// monitor described as "TestMicrophone", for programs that list no monitors
// among their recording devices.
// While it exists PULSE_SERVER points this process's clients at it. Works as
// root too (no system mode).
class PrivatePulseServer
{
public:
    static constexpr const char* kSpeakers = "test_speakers";
    static constexpr const char* kMicrophone = "test_microphone";
    static constexpr const char* kMicrophoneDescription = "TestMicrophone";
    enum class Kind { PulseAudio, PipeWire };

    explicit PrivatePulseServer(Kind kind = Kind::PulseAudio);
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the server and waits until it answers; false (see Error) when it
    // cannot run here.
    bool Start();
    // Ends the server that answers the protocol at once, as a crash would
    // (SIGKILL); Start brings it back.
    void Kill();
    // Ends every process of the server and its clients started here.
    void Stop();
    bool IsRunning() const;
    QString Error() const { return error; }
    // The value for PULSE_SERVER.
    QString Address() const { return "unix:" + socketPath; }

    // A null sink renders seconds at a time unless a stream asks for less: a
    // silent low-latency stream into each test sink keeps what their monitors
    // give prompt and steady. Until Stop.
    bool KeepSinksPrompt();

    // Plays a sound file into the microphone (paplay); returns when the
    // microphone carries it (a sample louder than 1/16 of full scale), false
    // when it does not within a few seconds.
    bool PlayIntoMicrophone(const QString& path);
    void StopPlaying();
    // Records what the speakers play into a 16 kHz mono WAV (parec) until
    // StopRecordingSpeakers, which waits for the file to be complete. Returns
    // once the recording runs.
    bool StartRecordingSpeakers(const QString& wavPath);
    bool StopRecordingSpeakers();

    // One server for a whole test program, started by its main before the
    // application object, so Qt's audio devices connect to it.
    static PrivatePulseServer& Shared();

    // The environment for client programs (pactl, pacat, parec).
    QProcessEnvironment Environment() const;
    // Runs pactl with these arguments; its output, or empty when it failed.
    QString Pactl(const QStringList& arguments, bool* ok = nullptr) const;
    // Starts a client program (pacat, parec) of this server; the caller owns it.
    std::unique_ptr<QProcess> StartClient(const QString& program, const QStringList& arguments) const;
    // Names of the loaded modules' arguments, one "name arguments" a line.
    QStringList Modules() const;

private:
    bool StartPulseAudio();
    bool StartPipeWire();
    std::unique_ptr<QProcess> Launch(const QString& program, const QStringList& arguments, const QString& log);
    bool WaitForAnswer();
    void Stop(std::unique_ptr<QProcess>& process);
    bool WaitForMicrophoneSound(int timeoutMs);

    Kind kind;
    QTemporaryDir directory;
    // PulseAudio, or PipeWire's PulseAudio service.
    std::unique_ptr<QProcess> server;
    // PipeWire only: its bus, the core and the session manager.
    std::unique_ptr<QProcess> bus;
    std::unique_ptr<QProcess> core;
    std::unique_ptr<QProcess> sessionManager;
    // Clients: the silent streams, the player and the recorder.
    std::vector<std::unique_ptr<QProcess>> keepAlive;
    std::unique_ptr<QProcess> player;
    std::unique_ptr<QProcess> recorder;
    QString busAddress;
    QString socketPath;
    QString error;
    QByteArray savedServer;
    bool serverWasSet = false;
};
