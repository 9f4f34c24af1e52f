/*
 * Links this simulated client to others by handle over local TCP, exchanging UTF-8 text frames
 * behind a 4-byte big-endian length. Dial makes outgoing links, retrying 200 ms after each
 * failure, and registers them under the handle they were dialled for. Incoming links from the
 * server are registered once their first frame, a greeting carrying the peer's handle, arrives.
 * Both sides send the greeting, and ReadFrames drops greeting frames on links whose peer is
 * already known. Every other frame is emitted with its peer's handle.
 */
#include "SimRelay.h"

#include <QHostAddress>
#include <QtEndian>

namespace {
const QString kHello = QStringLiteral("HELLO ");
constexpr int kRedialMs = 200;
} // namespace

TSimRelay::TSimRelay(const QString& ownHandle, QObject* parent) : QObject(parent), ownHandle(ownHandle)
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            Adopt(socket, QString());
    });
}

quint16 TSimRelay::Listen(quint16 port)
{
    // Port 0 picks a free port; the port actually bound is returned, or 0 when listening fails.
    return server.listen(QHostAddress::LocalHost, port) ? server.serverPort() : 0;
}

void TSimRelay::AddPeer(const QString& handle, const QString& host, quint16 port)
{
    Dial(handle, host, port);
}

void TSimRelay::Dial(const QString& handle, const QString& host, quint16 port)
{
    auto* socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, [this, socket, handle] {
        WriteFrame(socket, kHello + ownHandle);
        Adopt(socket, handle);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, handle, host, port] {
        if (links.value(handle) == socket)
            return; // an established link's end is handled by disconnected
        socket->deleteLater();
        // The redial is skipped when a link for the handle exists by then, such as one the peer
        // dialled in.
        QTimer::singleShot(kRedialMs, this, [this, handle, host, port] {
            if (!links.contains(handle))
                Dial(handle, host, port);
        });
    });
    socket->connectToHost(host, port);
}

void TSimRelay::Adopt(QTcpSocket* socket, const QString& knownHandle)
{
    socket->setParent(this);
    socket->setProperty("peer", knownHandle);
    if (!knownHandle.isEmpty())
        links.insert(knownHandle, socket);
    else
        WriteFrame(socket, kHello + ownHandle);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrames(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        const QString peer = socket->property("peer").toString();
        // The entry is removed only while it still points at this socket, so a newer link
        // registered for the same handle survives.
        if (links.value(peer) == socket)
            links.remove(peer);
        socket->deleteLater();
    });
    // Bytes buffered before the readyRead connection are read here rather than waiting for more to
    // arrive.
    if (socket->bytesAvailable() > 0)
        ReadFrames(socket);
}

void TSimRelay::ReadFrames(QTcpSocket* socket)
{
    while (socket->bytesAvailable() >= 4) {
        char lengthBytes[4];
        socket->peek(lengthBytes, 4);
        const quint32 length = qFromBigEndian<quint32>(lengthBytes);
        if (length > kMaxFrameBytes) {
            socket->abort();
            return;
        }
        // The length is only peeked, so an incomplete frame stays buffered whole until the next
        // readyRead.
        if (socket->bytesAvailable() < qint64(4 + length))
            return;
        socket->skip(4);
        const QString frame = QString::fromUtf8(socket->read(length));
        QString peer = socket->property("peer").toString();
        if (peer.isEmpty()) {
            // An incoming link introduces itself first.
            if (!frame.startsWith(kHello) || frame.size() == kHello.size()) {
                socket->abort();
                return;
            }
            peer = frame.mid(kHello.size());
            socket->setProperty("peer", peer);
            links.insert(peer, socket);
            continue;
        }
        if (frame.startsWith(kHello))
            continue; // the dialled side's greeting
        emit FrameReceived(peer, frame);
    }
}

bool TSimRelay::IsLinked(const QString& handle) const
{
    return links.contains(handle);
}

bool TSimRelay::Send(const QString& handle, const QString& frame)
{
    QTcpSocket* socket = links.value(handle);
    if (!socket)
        return false;
    WriteFrame(socket, frame);
    return true;
}

void TSimRelay::WriteFrame(QTcpSocket* socket, const QString& frame)
{
    const QByteArray bytes = frame.toUtf8();
    char lengthBytes[4];
    // The prefix is the UTF-8 byte count, not the string's character count.
    qToBigEndian<quint32>(quint32(bytes.size()), lengthBytes);
    socket->write(lengthBytes, 4);
    socket->write(bytes);
}
