#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

TSingleInstance* processInstance = nullptr;

constexpr int kConnectTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 30000;

void appendUint32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

quint32 readUint32(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Only a process of the same user may talk to the running copy.
bool peerIsSameUser(QLocalSocket* socket)
{
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

TSingleInstance::TSingleInstance(const QString& mutexName, QObject* parent)
    : QObject(parent), name(mutexName)
{
    if (!processInstance)
        processInstance = this;
}

TSingleInstance::~TSingleInstance()
{
    Release();
    if (processInstance == this)
        processInstance = nullptr;
}

TSingleInstance* TSingleInstance::Instance()
{
    return processInstance;
}

QString TSingleInstance::LockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    const QString folder = QDir::tempPath() + QStringLiteral("/quorvix-%1").arg(getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString TSingleInstance::LockPath(const QString& mutexName)
{
    return LockFolder() + "/" + mutexName + ".lock";
}

QString TSingleInstance::ServerPath(const QString& mutexName)
{
    return LockFolder() + "/" + mutexName + ".socket";
}

bool TSingleInstance::IsLockHeld(const QString& mutexName)
{
    QLockFile probe(LockPath(mutexName));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return true;
}

bool TSingleInstance::IsAnotherCopyRunning()
{
    if (locked)
        return false;
    lock = std::make_unique<QLockFile>(LockPath(name));
    // A lock left by a crashed copy is detected through its process id, not its age.
    lock->setStaleLockTime(0);
    locked = lock->tryLock(0);
    return !locked;
}

bool TSingleInstance::Listen(CopyDataHandler onCopyData, MessageHandler onMessage)
{
    if (!locked)
        return false;
    copyDataHandler = std::move(onCopyData);
    messageHandler = std::move(onMessage);
    delete server;
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock means any socket file left behind belongs to a dead copy.
    QLocalServer::removeServer(ServerPath(name));
    connect(server, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    return server->listen(ServerPath(name));
}

void TSingleInstance::Release()
{
    if (server) {
        server->close();
        delete server;
        server = nullptr;
    }
    if (lock && locked)
        lock->unlock();
    locked = false;
}

void TSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    }
}

void TSingleInstance::OnReadyRead(QLocalSocket* socket)
{
    // The request stays in the socket until it is complete; one request per connection.
    const QByteArray pending = socket->peek(socket->bytesAvailable());
    if (pending.size() < 12)
        return;
    const quint32 message = readUint32(pending, 0);
    quint32 result = 0;
    if (message == kCopyDataMessage) {
        const quint32 byteCount = readUint32(pending, 8);
        if (byteCount < 1 || byteCount > kMaxCopyDataBytes) {
            socket->abort();
            return;
        }
        if (pending.size() < 12 + qsizetype(byteCount))
            return;
        socket->read(12 + byteCount);
        if (copyDataHandler)
            result = copyDataHandler(readUint32(pending, 4), pending.mid(12, byteCount));
    } else {
        socket->read(12);
        if (messageHandler)
            result = messageHandler(message, readUint32(pending, 4), readUint32(pending, 8));
    }
    QByteArray reply;
    appendUint32(reply, result);
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
}

bool TSingleInstance::Exchange(const QString& mutexName, const QByteArray& request, quint32* result)
{
    QLocalSocket socket;
    socket.connectToServer(ServerPath(mutexName));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    QByteArray reply;
    while (reply.size() < 4) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kReplyTimeoutMs))
            break;
        reply += socket.read(4 - reply.size());
    }
    if (reply.size() < 4)
        return false;
    if (result)
        *result = readUint32(reply, 0);
    return true;
}

bool TSingleInstance::SendCopyData(const QString& mutexName, quint32 dwData, const QByteArray& data, quint32* result)
{
    if (data.isEmpty() || data.size() > qsizetype(kMaxCopyDataBytes))
        return false;
    QByteArray request;
    appendUint32(request, kCopyDataMessage);
    appendUint32(request, dwData);
    appendUint32(request, quint32(data.size()));
    request += data;
    return Exchange(mutexName, request, result);
}

bool TSingleInstance::SendMessage(const QString& mutexName, quint32 message, quint32 wParam, quint32 lParam,
                                  quint32* result)
{
    QByteArray request;
    appendUint32(request, message);
    appendUint32(request, wParam);
    appendUint32(request, lParam);
    return Exchange(mutexName, request, result);
}
