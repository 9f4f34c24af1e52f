/*
 * Supplies the test scaffolding for the Skype tests: an event pump, a dbus-daemon started per
 * test, and a simulator process pointed at that bus. TPrivateBus must be built first: it gives
 * each simulator the bus address, and each manager a named connection to it. The simulator takes
 * control lines on stdin and answers on stdout. Tests then read its log file to see the commands
 * it received. The WAV helpers write 16-bit mono 16 kHz PCM files from generated samples.
 */
#include "SkypeTestBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QtEndian>
#include <atomic>

void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        // Processes events in slices of at most 20 ms and sleeps 2 ms between them, so the pump
        // keeps up with queued bus traffic until the time is up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

TPrivateBus::TPrivateBus()
{
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // If the daemon does not start, address stays empty and IsRunning reports false.
    if (!daemon.waitForStarted(10000))
        return;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    // The daemon prints its address as one line on stdout. Reading stops at the first newline or
    // after 10 s, whichever comes first.
    while (!line.contains('\n') && clock.elapsed() < 10000) {
        daemon.waitForReadyRead(200);
        line += daemon.readAllStandardOutput();
    }
    address = QString::fromUtf8(line).trimmed();
}

TPrivateBus::~TPrivateBus()
{
    // Drops this process's named connections before the daemon goes away.
    for (const QString& name : std::as_const(connectionNames))
        QDBusConnection::disconnectFromBus(name);
    daemon.terminate();
    if (!daemon.waitForFinished(5000))
        daemon.kill();
    daemon.waitForFinished(5000);
}

QDBusConnection TPrivateBus::Connect()
{
    static std::atomic<int> counter{0};
    // A process-wide counter keeps names unique across all buses. connectToBus returns the
    // existing connection for a name already in use, so each call needs a new name to get a fresh
    // connection.
    const QString name = QStringLiteral("quorvix-test-bus-%1").arg(++counter);
    connectionNames.append(name);
    return QDBusConnection::connectToBus(address, name);
}

TSimulatedClient::TSimulatedClient(const TPrivateBus& bus, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The simulator logs to a file in its own temporary folder, which Commands and Chats read
    // later.
    process.start(QStringLiteral(QUORVIX_SKYPE_SIM), QStringList{"--log", LogPath()} + arguments);
    if (!process.waitForStarted(10000))
        return;
    for (QString line = ReadLine(10000); !line.isNull(); line = ReadLine(10000)) {
        if (line.startsWith(QLatin1String("RELAY ")))
            relayPort = quint16(line.mid(6).toUInt());
        if (line == QLatin1String("READY"))
            ready = true;
        // Start-up is complete after READY. If "--relay-port" was passed, the RELAY line must also
        // have arrived. Without it the loop stops at READY, since relayPort stays 0. A null line
        // (timeout or exit) also ends the loop.
        if (ready && (arguments.contains(QLatin1String("--relay-port")) == (relayPort != 0)))
            break;
    }
}

TSimulatedClient::~TSimulatedClient()
{
    Stop();
}

void TSimulatedClient::Stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks the simulator to quit and kills it only if it has not exited after 5 s.
    process.write("quit\n");
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString TSimulatedClient::ReadLine(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!buffer.contains('\n')) {
        // Returns a null string on timeout or exit, which callers can tell apart from an empty
        // answer line.
        if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return {};
        // Keep our own bus connections served while the simulator answers.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        process.waitForReadyRead(10);
        buffer += process.readAllStandardOutput();
    }
    const qsizetype end = buffer.indexOf('\n');
    const QString line = QString::fromUtf8(buffer.left(end));
    buffer.remove(0, end + 1);
    // Every line read is also kept in output, including the start-up lines.
    output += line + '\n';
    return line;
}

QString TSimulatedClient::Control(const QString& line)
{
    process.write(line.toUtf8() + '\n');
    return ReadLine(10000);
}

QStringList TSimulatedClient::Log() const
{
    QFile file(LogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList TSimulatedClient::Commands() const
{
    QStringList commands;
    for (const QString& line : Log()) {
        if (line.startsWith(QLatin1String("CMD ")))
            commands.append(line.mid(4));
    }
    return commands;
}

QStringList TSimulatedClient::Chats() const
{
    QStringList chats;
    for (const QString& line : Log()) {
        if (line.startsWith(QLatin1String("CHAT ")))
            chats.append(line.mid(5));
    }
    return chats;
}

bool WriteTestWav(const QString& path, const QByteArray& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray header(44, '\0');
    char* out = header.data();
    memcpy(out, "RIFF", 4);
    // Following the WAV layout, the RIFF size counts all bytes after its own 8-byte header. For
    // 100 samples that is 200 data bytes, so the field is 236. Format 1 is PCM, and the byte rate
    // of 32000 equals 16000 samples per second times 2 bytes.
    qToLittleEndian<quint32>(36 + samples.size(), out + 4);
    memcpy(out + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, out + 16);
    qToLittleEndian<quint16>(1, out + 20);
    qToLittleEndian<quint16>(1, out + 22);
    qToLittleEndian<quint32>(16000, out + 24);
    qToLittleEndian<quint32>(32000, out + 28);
    qToLittleEndian<quint16>(2, out + 32);
    qToLittleEndian<quint16>(16, out + 34);
    memcpy(out + 36, "data", 4);
    qToLittleEndian<quint32>(samples.size(), out + 40);
    return file.write(header) == 44 && file.write(samples) == samples.size();
}

QByteArray TestSamples(int count, int seed)
{
    QByteArray samples(count * 2, '\0');
    for (int index = 0; index < count; ++index)
        qToLittleEndian<qint16>(qint16((index * 37 + seed * 1009) % 65536 - 32768), samples.data() + index * 2);
    return samples;
}
