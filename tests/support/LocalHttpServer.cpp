/*
 * Serves canned HTTP replies on a loopback port from a worker object that lives on the server's
 * own thread. The constructor moves the worker to that thread and runs Listen there, waiting until
 * the port is known. After that, the worker reads each request line, resolves it to a route path,
 * counts it, and writes the reply that the route's mode asks for. Routes, counters and last
 * targets are read by the worker and by the test's thread alike, so every access to them goes
 * through the one mutex.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

class TLocalHttpServerWorker : public QObject
{
public:
    explicit TLocalHttpServerWorker(TLocalHttpServer& owner) : owner(owner) {}

    quint16 Listen()
    {
        // The listening server is a child of the worker, so it lives on the worker's thread and is
        // deleted with it.
        server = new QTcpServer(this);
        // Port 0 lets the system pick a free port; returning 0 on failure makes IsListening false.
        if (!server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal may stand for
            // several.
            while (QTcpSocket* socket = server->nextPendingConnection())
                Serve(socket);
        });
        return server->serverPort();
    }

private:
    void Serve(QTcpSocket* socket)
    {
        // One buffer per connection, shared by the lambda's captures, collects bytes across
        // readyRead calls until the header block ends.
        auto request = std::make_shared<QByteArray>();
        // Using the socket as context ties the readyRead handler's lifetime to the socket, which
        // deletes itself once the peer disconnects.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            // For "GET /a?x=1 HTTP/1.1", splitting on spaces gives "/a?x=1" as element 1; a line
            // with no space yields an empty target through value(1).
            const QByteArray line = request->left(request->indexOf("\r\n"));
            request->clear();
            const QString target = QString::fromLatin1(line.split(' ').value(1));
            // A route for the path alone answers whatever query comes with it.
            const QString path = owner.HasRoute(target) ? target : target.section('?', 0, 0);
            // With only "/a" routed, target "/a?x=1" is counted under "/a", and "/a?x=1" is kept
            // as its last target.
            owner.CountRequest(path, target);
            Answer(socket, path);
        });
    }

    static QByteArray Head(int status, qint64 length, const QByteArray& location)
    {
        // Every reply asks the client to close the connection; a length of -1 leaves out
        // Content-Length, so the body ends only when the connection closes.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n";
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (!location.isEmpty())
            head += "Location: " + location + "\r\n";
        return head + "\r\n";
    }

    void Answer(QTcpSocket* socket, const QString& path)
    {
        if (!owner.HasRoute(path)) {
            // "not found" is 9 bytes, which matches the announced length.
            socket->write(Head(404, 9, {}) + "not found");
            socket->disconnectFromHost();
            return;
        }
        // Route returns a copy taken under the lock, so a SetRoute on the test's thread cannot
        // change a reply while it is being written.
        const TLocalHttpServer::TRoute route = owner.Route(path);
        using TRoute = TLocalHttpServer::TRoute;
        switch (route.Mode) {
        case TRoute::Whole:
            socket->write(Head(route.Status, route.Body.size(), route.Location) + route.Body);
            socket->disconnectFromHost();
            break;
        case TRoute::NoLength:
            socket->write(Head(route.Status, -1, route.Location) + route.Body);
            socket->disconnectFromHost();
            break;
        case TRoute::Truncated:
            // When AnnouncedLength exceeds the body, the client sees the connection close before
            // the announced byte count arrives.
            socket->write(Head(route.Status, route.AnnouncedLength, {}) + route.Body);
            socket->disconnectFromHost();
            break;
        case TRoute::Stalled:
            // The connection stays open with nothing more to say.
            socket->write(Head(route.Status, route.AnnouncedLength, {}) + route.Body);
            break;
        case TRoute::Slow: {
            socket->write(Head(route.Status, route.Body.size(), {}));
            // The timer is parented to the socket, so it is deleted along with the socket.
            auto* timer = new QTimer(socket);
            // The offset shared across timeouts advances per chunk: a 10000-byte body with
            // SlowChunk 4096 goes out as 4096, 4096 and 1808 bytes, one chunk per tick, then the
            // connection closes. An empty body closes after one tick.
            auto sent = std::make_shared<qint64>(0);
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent, route] {
                const QByteArray chunk = route.Body.mid(*sent, route.SlowChunk);
                *sent += chunk.size();
                socket->write(chunk);
                if (*sent >= route.Body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(route.SlowDelayMs);
            break;
        }
        }
    }

    TLocalHttpServer& owner;
    QTcpServer* server = nullptr;
};

TLocalHttpServer::TLocalHttpServer()
{
    worker = new TLocalHttpServerWorker(*this);
    worker->moveToThread(&thread);
    // Quitting the thread in the destructor thus deletes the worker and its children on the
    // worker's own thread.
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    // BlockingQueuedConnection runs Listen on the worker's thread and waits, so port is set before
    // the constructor returns.
    QMetaObject::invokeMethod(
        worker, [this] { port = worker->Listen(); }, Qt::BlockingQueuedConnection);
}

TLocalHttpServer::~TLocalHttpServer()
{
    thread.quit();
    thread.wait();
}

QString TLocalHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

void TLocalHttpServer::SetRoute(const QString& path, const TRoute& route)
{
    QMutexLocker locker(&lock);
    // A second route for the same path replaces the first.
    routes.insert(path, route);
}

TLocalHttpServer::TRoute TLocalHttpServer::Route(const QString& path) const
{
    QMutexLocker locker(&lock);
    // An unknown path yields a default-constructed TRoute; Answer checks HasRoute before calling
    // this.
    return routes.value(path);
}

bool TLocalHttpServer::HasRoute(const QString& path) const
{
    QMutexLocker locker(&lock);
    return routes.contains(path);
}

int TLocalHttpServer::Requests(const QString& path) const
{
    QMutexLocker locker(&lock);
    return requests.value(path);
}

void TLocalHttpServer::CountRequest(const QString& path, const QString& target)
{
    QMutexLocker locker(&lock);
    ++requests[path];
    // A count made without a target records the path itself as its last target.
    lastTargets[path] = target.isEmpty() ? path : target;
}

QString TLocalHttpServer::LastTarget(const QString& path) const
{
    QMutexLocker locker(&lock);
    return lastTargets.value(path);
}
