#include "SingleInstance.h"

#include "HandOverRequest.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TSingleInstance* processInstance = nullptr;

constexpr int kConnectTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 30000;
// Names tried in the temporary folder before a random one is made.
constexpr int kFolderCandidates = 10;

void appendUint32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

// A folder (not a link to one) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 07777) == 0700;
}

// The folder at path when it is private or could be created so; false when the
// name is taken by something else.
bool usePrivateFolder(const QByteArray& path)
{
    if (isPrivateFolder(path))
        return true;
    if (::mkdir(path.constData(), 0700) != 0)
        return false;
    // The umask may have taken bits away; the folder is new and ours.
    ::chmod(path.constData(), 0700);
    return isPrivateFolder(path);
}

QString randomPrivateFolder(const QByteArray& base)
{
    // Made once per process, so the lock and the socket stay together.
    static const QString folder = [&] {
        QByteArray pattern = base + ".XXXXXX";
        return ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
    }();
    return folder;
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
    const QByteArray base = QFile::encodeName(QDir::tempPath() + QStringLiteral("/quorvix-%1").arg(::getuid()));
    for (int index = 0; index < kFolderCandidates; ++index) {
        const QByteArray candidate = index == 0 ? base : base + '.' + QByteArray::number(index);
        if (usePrivateFolder(candidate))
            return QFile::decodeName(candidate);
    }
    const QString random = randomPrivateFolder(base);
    // Without any private folder no lock can be taken, and the start counts
    // another copy as running rather than sharing a folder.
    return random.isEmpty() ? QFile::decodeName(base) + QStringLiteral(".none") : random;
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
    connections = 0;
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock means any socket file left behind belongs to a dead copy.
    QLocalServer::removeServer(ServerPath(name));
    connect(server, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    if (!listenCheck) {
        listenCheck = new QTimer(this);
        listenCheck->setInterval(kListenCheckMs);
        connect(listenCheck, &QTimer::timeout, this, &TSingleInstance::CheckListening);
    }
    listenCheck->start();
    return server->listen(ServerPath(name));
}

bool TSingleInstance::IsListening() const
{
    return server && server->isListening();
}

void TSingleInstance::CheckListening()
{
    // The server closes itself when an accept fails (at the descriptor limit,
    // say); the copy must stay reachable once descriptors are free again.
    if (!server || server->isListening() || !locked)
        return;
    QLocalServer::removeServer(ServerPath(name));
    server->listen(ServerPath(name));
}

void TSingleInstance::Release()
{
    if (listenCheck)
        listenCheck->stop();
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
        if (!peerIsSameUser(socket) || connections >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections;
        connect(socket, &QObject::destroyed, this, [this] { --connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // A peer that does not send its whole request in time is dropped.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("requestDeadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kRequestTimeoutMs);
    }
}

void TSingleInstance::OnReadyRead(QLocalSocket* socket)
{
    // The request stays in the socket until it is complete; one request per connection.
    auto* deadline = socket->findChild<QTimer*>(QStringLiteral("requestDeadline"), Qt::FindDirectChildrenOnly);
    if (!deadline)
        return; // answered already
    const QByteArray pending = socket->peek(socket->bytesAvailable());
    THandOverRequest request;
    switch (THandOverRequest::Parse(pending, request)) {
    case THandOverRequest::Status::Incomplete:
        return;
    case THandOverRequest::Status::Invalid:
        socket->abort();
        socket->deleteLater();
        return;
    case THandOverRequest::Status::Complete:
        break;
    }
    delete deadline;
    socket->read(request.length);
    quint32 result = 0;
    if (request.IsCopyData()) {
        if (copyDataHandler)
            result = copyDataHandler(request.wParam, request.data);
    } else if (messageHandler) {
        result = messageHandler(request.message, request.wParam, request.lParam);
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
    return Exchange(mutexName, THandOverRequest::CopyData(dwData, data), result);
}

bool TSingleInstance::SendMessage(const QString& mutexName, quint32 message, quint32 wParam, quint32 lParam,
                                  quint32* result)
{
    return Exchange(mutexName, THandOverRequest::Message(message, wParam, lParam), result);
}
