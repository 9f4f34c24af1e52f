#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class TAudioOutputDevice;
class TEventSource;
class TSoundEffect;

// Lets the user hear the effect they send into a call: when the effect starts
// playing and "shareinglocalplay" is on, the same decoded sound goes to the
// local speakers, at the pace of real time; when the effect stops or fails
// (hub message 1125 with 4 or 5), the local sound stops too.
class TEffectLocalPlayback : public QObject
{
    Q_OBJECT
public:
    using DeviceFactory = std::function<std::unique_ptr<TAudioOutputDevice>()>;

    explicit TEffectLocalPlayback(TSoundEffect& effect, QObject* parent = nullptr);
    ~TEffectLocalPlayback() override;

    // The playback device to play on; without one, the null device. Start-up
    // hands the system's.
    void SetDeviceFactory(DeviceFactory factory) { deviceFactory = std::move(factory); }
    bool IsPlaying() const { return device != nullptr; }

private:
    void OnEffectState(int state);
    void Play(const QByteArray& pcm);
    void Stop();
    void Feed();

    TSoundEffect& effect;
    DeviceFactory deviceFactory;
    std::unique_ptr<TAudioOutputDevice> device;
    std::unique_ptr<TEventSource> eventSource;
    QByteArray sound;
    qsizetype written = 0;
    QElapsedTimer clock;
    QTimer pacer;
};
