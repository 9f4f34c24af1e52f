#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A private PulseAudio server for tests that need real sound devices: no
// sound card, only two null sinks of 16 kHz mono. "speaker" is the default
// output; "microphone" is played into, and the source "TestMicrophone" on its
// monitor is the default input.
// The server lives in a temporary folder of its own and ends with the object
// (stopped by its process id).
class PulseServer
{
public:
    PulseServer() = default;
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server; false with ErrorText() when it cannot run here.
    bool Start();
    void Stop();
    bool IsRunning() const;
    QString ErrorText() const { return errorText; }
    // The value for PULSE_SERVER.
    QString Address() const;

    // Plays a sound file into the microphone sink (paplay); returns when the
    // microphone carries it (a sample louder than 1/16 of full scale), false
    // when it does not within a few seconds.
    bool PlayIntoMicrophone(const QString& path);
    void StopPlaying();
    // Records the speaker's monitor into a 16 kHz mono WAV (parec) until
    // StopRecordingSpeaker, which waits for the file to be complete. Returns
    // once the recording runs.
    bool StartRecordingSpeaker(const QString& wavPath);
    bool StopRecordingSpeaker();

    // One server for the whole test program, started by its main before the
    // application object, so Qt's audio devices connect to it.
    static PulseServer& Shared();

private:
    bool RunClient(const QStringList& arguments, int timeoutMs);
    bool WaitForMicrophoneSound(int timeoutMs);
    std::unique_ptr<QProcess> StartClient(const QString& program, const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> player;
    std::unique_ptr<QProcess> recorder;
    // Silent streams that keep both sinks rendering in small steps.
    std::vector<std::unique_ptr<QProcess>> keepAlive;
    QString errorText;
};
