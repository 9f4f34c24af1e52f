#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// Call audio of the simulated client: 16-bit mono PCM at 16000 samples per
// second on plain local TCP connections, as the real client's port devices.
namespace SimAudio {

constexpr int kSampleRate = 16000;
constexpr int kBlockMs = 20;
constexpr int kBlockBytes = kSampleRate * 2 * kBlockMs / 1000; // 640
constexpr int kWavHeaderBytes = 44;

// The PCM data of a 16-bit mono 16 kHz WAV file. Sets error and returns false
// for anything else.
bool ReadPcmWav(const QString& path, QByteArray& samples, QString& error);
// A canonical 44-byte header for that many data bytes.
QByteArray WavHeader(quint32 dataBytes);

} // namespace SimAudio

// Connects to a local port and streams PCM into it, paced in 20 ms blocks or as
// fast as the connection takes it. The connection stays open after the sound
// ended, as a live device would, until Stop().
class TSimAudioStreamer : public QObject
{
    Q_OBJECT
public:
    using Sink = std::function<void(const QByteArray& pcm)>;

    TSimAudioStreamer(const QByteArray& samples, bool fast, QObject* parent = nullptr);
    // Streams from the start of the sound into the port.
    void Start(quint16 port);
    // Goes on from where the last stream stopped, at the same pace, into sink:
    // the sound card path, when no program takes the device.
    void StartDirect(Sink sink);
    void Stop();
    quint16 Port() const { return port; }
    bool IsDirect() const { return bool(direct); }

private:
    void SendDue();
    void Send(const char* data, qint64 size);

    QByteArray samples;
    bool fast;
    quint16 port = 0;
    qint64 sent = 0;
    // Where the paced stream started in samples (bytes).
    qint64 base = 0;
    Sink direct;
    QTcpSocket socket;
    QTimer pacer;
    QElapsedTimer clock;
};

// Connects to a local port and appends everything that arrives to a WAV file,
// across reconnections; the header is brought up to date at every disconnect.
class TSimAudioRecorder : public QObject
{
    Q_OBJECT
public:
    TSimAudioRecorder(const QString& path, QObject* parent = nullptr);
    ~TSimAudioRecorder() override;
    void Start(quint16 port);
    void Stop();
    quint16 Port() const { return port; }
    // Appends sound that reached the partner without a port.
    void Append(const QByteArray& pcm);

private:
    bool OpenFile();
    void ReadAll();
    void UpdateHeader();

    QFile file;
    quint32 dataBytes = 0;
    quint16 port = 0;
    QTcpSocket socket;
};
