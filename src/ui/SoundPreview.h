#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

class TAudioOutputDevice;

// Plays a sound file on the user's own speakers, to hear a library entry before
// sending it: decoded on a worker thread, then fed to the playback device at
// the pace of real time. Announces hub message 1130 with 1 when it starts
// playing and 3 when it stops.
class TSoundPreview : public QObject
{
    Q_OBJECT
public:
    using DeviceFactory = std::function<std::unique_ptr<TAudioOutputDevice>()>;

    explicit TSoundPreview(QObject* parent = nullptr);
    ~TSoundPreview() override;

    void SetDeviceFactory(DeviceFactory factory) { deviceFactory = std::move(factory); }

    // Stops what plays and starts the file (decoding first).
    void PlayFile(const QString& path);
    // Playing, or decoding what is to play.
    bool IsPlaying() const { return decoding || device != nullptr; }
    void StopPlayback();
    QString CurrentFile() const { return currentFile; }

private:
    void Decoded(quint64 generation, const QByteArray& pcm);
    void Feed();
    void JoinDecoder();
    void Announce(int code);

    DeviceFactory deviceFactory;
    std::unique_ptr<TAudioOutputDevice> device;
    std::thread decoder;
    std::shared_ptr<std::atomic<bool>> cancel;
    quint64 generation = 0;
    bool decoding = false;
    QString currentFile;
    QByteArray sound;
    qint64 written = 0;
    QElapsedTimer clock;
    QTimer pacer;
};
