#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Links simulated clients over loopback TCP so that their users can open
// app-to-app streams to each other. Each frame is a 4-byte big-endian length and
// that many bytes of UTF-8 text; the first frame on a link is "HELLO <handle>".
class TSimRelay : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 kMaxFrameBytes = 64 * 1024 * 1024;

    TSimRelay(const QString& ownHandle, QObject* parent = nullptr);

    // Port 0 lets the system choose; returns the port or 0 on failure.
    quint16 Listen(quint16 port);
    quint16 Port() const { return server.isListening() ? server.serverPort() : 0; }
    // Dials the peer until the link stands.
    void AddPeer(const QString& handle, const QString& host, quint16 port);
    bool IsLinked(const QString& handle) const;
    bool Send(const QString& handle, const QString& frame);

signals:
    void FrameReceived(const QString& fromHandle, const QString& frame);

private:
    void Adopt(QTcpSocket* socket, const QString& knownHandle);
    void ReadFrames(QTcpSocket* socket);
    void Dial(const QString& handle, const QString& host, quint16 port);
    static void WriteFrame(QTcpSocket* socket, const QString& frame);

    QString ownHandle;
    QTcpServer server;
    QHash<QString, QTcpSocket*> links;
};
