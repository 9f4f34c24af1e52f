/*
 * Reads and writes 16-bit mono 16 kHz WAV sound and moves raw PCM over local TCP. The streamer
 * connects to a port and pushes its sample buffer either all at once or paced by a clock in
 * 640-byte blocks. It can also resume the same buffer into a callback sink from where it stopped.
 * The recorder appends every byte it reads, and any bytes given to Append, after a 44-byte header
 * that it rewrites with the running data size. It keeps one open file and its byte count across
 * reconnections, so several connections land in one WAV.
 */
#include "SimAudio.h"

#include <QHostAddress>
#include <QtEndian>

namespace {

quint32 Le32(const char* data)
{
    return qFromLittleEndian<quint32>(data);
}

quint16 Le16(const char* data)
{
    return qFromLittleEndian<quint16>(data);
}

} // namespace

bool SimAudio::ReadPcmWav(const QString& path, QByteArray& samples, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        error = QStringLiteral("%1 is not a WAV file").arg(path);
        return false;
    }
    bool formatSeen = false;
    qsizetype offset = 12;
    while (offset + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(offset, 4);
        const qint64 size = Le32(bytes.constData() + offset + 4);
        const qsizetype body = offset + 8;
        // A chunk claiming more bytes than the file holds is clipped to what is there, so a
        // truncated data chunk still yields its samples.
        const qint64 available = qMin<qint64>(size, bytes.size() - body);
        if (id == "fmt ") {
            if (available < 16) {
                error = QStringLiteral("%1: short format chunk").arg(path);
                return false;
            }
            const char* format = bytes.constData() + body;
            // The offsets into the format body are 0 for the format tag (1 is PCM), 2 for the
            // channel count, 4 for the sample rate and 14 for bits per sample.
            if (Le16(format) != 1 || Le16(format + 2) != 1 || Le32(format + 4) != quint32(kSampleRate) ||
                Le16(format + 14) != 16) {
                error = QStringLiteral("%1 must be 16-bit mono PCM at 16000 Hz").arg(path);
                return false;
            }
            formatSeen = true;
        } else if (id == "data") {
            if (!formatSeen) {
                error = QStringLiteral("%1: data before format").arg(path);
                return false;
            }
            samples = bytes.mid(body, available);
            return true;
        }
        // Chunk bodies are padded to even length, so after a chunk of size 5 the next id starts at
        // body + 6. A size running past the end ends the loop with the no-data error.
        offset = body + size + (size & 1);
    }
    error = QStringLiteral("%1 has no data chunk").arg(path);
    return false;
}

QByteArray SimAudio::WavHeader(quint32 dataBytes)
{
    QByteArray header(kWavHeaderBytes, '\0');
    char* out = header.data();
    auto put32 = [&](int at, quint32 value) { qToLittleEndian<quint32>(value, out + at); };
    auto put16 = [&](int at, quint16 value) { qToLittleEndian<quint16>(value, out + at); };
    memcpy(out, "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kSampleRate);
    put32(28, kSampleRate * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(out + 36, "data", 4);
    put32(40, dataBytes);
    return header;
}

TSimAudioStreamer::TSimAudioStreamer(const QByteArray& samples, bool fast, QObject* parent)
    : QObject(parent), samples(samples), fast(fast)
{
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.setInterval(SimAudio::kBlockMs);
    connect(&pacer, &QTimer::timeout, this, &TSimAudioStreamer::SendDue);
    // The clock and the first block start only once connected, so pacing counts from the
    // connection rather than from Start.
    connect(&socket, &QTcpSocket::connected, this, [this] {
        clock.start();
        if (this->fast) {
            Send(this->samples.constData(), this->samples.size());
            sent = this->samples.size();
        } else {
            SendDue();
            pacer.start();
        }
    });
    connect(&socket, &QTcpSocket::disconnected, &pacer, &QTimer::stop);
}

void TSimAudioStreamer::Start(quint16 newPort)
{
    Stop();
    port = newPort;
    sent = 0;
    base = 0;
    socket.connectToHost(QHostAddress::LocalHost, port);
}

void TSimAudioStreamer::StartDirect(Sink sink)
{
    // Stop runs before the sink is set because Stop clears it. sent is kept, and base moves the
    // pacing origin to that point, so the rest of the sound follows at the same pace.
    Stop();
    direct = std::move(sink);
    base = sent;
    clock.start();
    if (fast) {
        Send(samples.constData() + sent, samples.size() - sent);
        sent = samples.size();
        return;
    }
    SendDue();
    pacer.start();
}

void TSimAudioStreamer::Stop()
{
    pacer.stop();
    socket.abort();
    port = 0;
    direct = nullptr;
}

void TSimAudioStreamer::Send(const char* data, qint64 size)
{
    if (size <= 0)
        return;
    if (direct)
        direct(QByteArray(data, size));
    else
        socket.write(data, size);
}

void TSimAudioStreamer::SendDue()
{
    // Blocks due by the clock, so a late timer catches up instead of drifting.
    const qint64 due =
        qMin<qint64>(samples.size(), base + (clock.elapsed() / SimAudio::kBlockMs + 1) * SimAudio::kBlockBytes);
    if (due > sent) {
        Send(samples.constData() + sent, due - sent);
        sent = due;
    }
    if (sent >= samples.size())
        pacer.stop();
}

TSimAudioRecorder::TSimAudioRecorder(const QString& path, QObject* parent) : QObject(parent), file(path)
{
    connect(&socket, &QTcpSocket::readyRead, this, &TSimAudioRecorder::ReadAll);
    connect(&socket, &QTcpSocket::disconnected, this, [this] {
        ReadAll();
        UpdateHeader();
    });
}

TSimAudioRecorder::~TSimAudioRecorder()
{
    Stop();
}

bool TSimAudioRecorder::OpenFile()
{
    // Without a file the arriving sound is read and dropped.
    if (!file.isOpen() && !file.fileName().isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The file is truncated only on this first open. A zero-size header is written so the file
        // is a valid WAV before any sound arrives.
        file.write(SimAudio::WavHeader(0));
        file.flush();
    }
    return file.isOpen();
}

void TSimAudioRecorder::Start(quint16 newPort)
{
    Stop();
    OpenFile();
    port = newPort;
    socket.connectToHost(QHostAddress::LocalHost, port);
}

void TSimAudioRecorder::Stop()
{
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        // Bytes already received are drained before the abort so they reach the file.
        ReadAll();
        socket.abort();
    }
    port = 0;
    UpdateHeader();
}

void TSimAudioRecorder::Append(const QByteArray& pcm)
{
    if (pcm.isEmpty() || !OpenFile())
        return;
    // Writes go at header + dataBytes because UpdateHeader leaves the file position just after the
    // header.
    file.seek(SimAudio::kWavHeaderBytes + dataBytes);
    file.write(pcm);
    dataBytes += quint32(pcm.size());
    UpdateHeader();
}

void TSimAudioRecorder::ReadAll()
{
    const QByteArray data = socket.readAll();
    if (data.isEmpty() || !file.isOpen())
        return;
    file.seek(SimAudio::kWavHeaderBytes + dataBytes);
    file.write(data);
    dataBytes += quint32(data.size());
    // Kept current so the file is whole however the process ends.
    UpdateHeader();
}

void TSimAudioRecorder::UpdateHeader()
{
    if (!file.isOpen())
        return;
    file.seek(0);
    file.write(SimAudio::WavHeader(dataBytes));
    file.flush();
}
