#pragma once

#include "EventLoop.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

using TestSupport::WaitUntil;
// Runs the event loop for a while.
void Pump(int milliseconds);

// A private session bus of its own: a dbus-daemon started for the test and
// stopped with it, so the tests never need (or touch) a desktop session.
class TPrivateBus
{
public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    bool IsRunning() const { return !address.isEmpty(); }
    const QString& Address() const { return address; }
    // A new connection of this process to the bus.
    QDBusConnection Connect();

private:
    QProcess daemon;
    QString address;
    QStringList connectionNames;
};

// The simulated client running on a private bus, driven through its control
// lines and observed through its command log.
class TSimulatedClient
{
public:
    TSimulatedClient(const TPrivateBus& bus, const QStringList& arguments);
    ~TSimulatedClient();

    bool IsReady() const { return ready; }
    QString Output() const { return output; }
    quint16 RelayPort() const { return relayPort; }
    // Sends one control line and returns its answer line.
    QString Control(const QString& line);
    // Lines of the command log ("CMD ..." and "CHAT ...").
    QStringList Log() const;
    QStringList Commands() const;
    QStringList Chats() const;
    QString LogPath() const { return folder.filePath("sim.log"); }
    QString Folder() const { return folder.path(); }
    void Stop();

private:
    QString ReadLine(int timeoutMs);

    QTemporaryDir folder;
    QProcess process;
    QByteArray buffer;
    QString output;
    bool ready = false;
    quint16 relayPort = 0;
};

// A 16-bit mono 16 kHz WAV file of the given samples.
bool WriteTestWav(const QString& path, const QByteArray& samples);
// count samples of a recognisable pattern (each sample a function of its index).
QByteArray TestSamples(int count, int seed);
