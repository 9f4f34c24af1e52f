#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One running copy per user. A per-user lock file plays the named mutex; a
// per-user local socket plays the main window that a second copy finds and
// sends its hand-over or restore request to. The exchanged values are those a
// window message would carry:
//   copy data: uint32 74, uint32 dwData, uint32 cbData, cbData bytes
//   message:   uint32 message, uint32 wParam, uint32 lParam
// all little-endian (HandOverRequest.h); the receiver answers with one uint32
// result once its handler returned, so a sender waits like a synchronous send.
// The server holds at most kMaxConnections at once, drops a connection that has
// not sent a whole request within kRequestTimeoutMs, and listens again when its
// socket was closed under it (an accept that failed at the descriptor limit).
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 kCopyDataMessage = 74;
    static constexpr quint32 kMaxCopyDataBytes = 99000;
    static constexpr int kMaxConnections = 8;
    static constexpr int kRequestTimeoutMs = 2000;
    static constexpr int kListenCheckMs = 1000;

    using CopyDataHandler = std::function<quint32(quint32 dwData, const QByteArray& data)>;
    using MessageHandler = std::function<quint32(quint32 message, quint32 wParam, quint32 lParam)>;

    explicit TSingleInstance(const QString& mutexName, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The process's own instance: the first one created and still alive.
    static TSingleInstance* Instance();

    // The per-user folder of lock files and sockets: $XDG_RUNTIME_DIR, else
    // "quorvix-<uid>" in the temporary directory when it is a folder of this
    // user with mode 0700 or can be made so. A name taken by someone else is
    // passed over for "quorvix-<uid>.1", ".2"...; when all are taken, a new
    // private folder of a random name (then a second copy cannot find this one).
    static QString LockFolder();

    // True when a process holds the named lock; any failure other than "free"
    // counts as held. Does not keep the lock.
    static bool IsLockHeld(const QString& mutexName);

    // Takes the lock for the life of this object. True when another copy holds it.
    bool IsAnotherCopyRunning();

    // Starts answering second copies. Call only while holding the lock.
    bool Listen(CopyDataHandler onCopyData, MessageHandler onMessage);
    bool IsListening() const;

    // Gives up the server and the lock, so that a new copy started now runs.
    void Release();

    // Client side, used by a second copy. Each returns false when no running
    // copy answered (not found) and otherwise puts the receiver's result in *result.
    static bool SendCopyData(const QString& mutexName, quint32 dwData, const QByteArray& data, quint32* result = nullptr);
    static bool SendMessage(const QString& mutexName, quint32 message, quint32 wParam, quint32 lParam,
                            quint32* result = nullptr);

private:
    static QString LockPath(const QString& mutexName);
    static QString ServerPath(const QString& mutexName);
    static bool Exchange(const QString& mutexName, const QByteArray& request, quint32* result);
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void CheckListening();

    QString name;
    std::unique_ptr<QLockFile> lock;
    bool locked = false;
    QLocalServer* server = nullptr;
    QTimer* listenCheck = nullptr;
    int connections = 0;
    CopyDataHandler copyDataHandler;
    MessageHandler messageHandler;
};
