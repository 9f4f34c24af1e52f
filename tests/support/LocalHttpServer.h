#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QThread>
#include <memory>

class TLocalHttpServerWorker;

// A small HTTP/1.1 server on the loopback address for the download tests. It
// runs on its own thread, so a blocking client on the test's thread can talk
// to it, and answers each path with the route set for it (a route for a path
// without query answers that path with any query).
class TLocalHttpServer
{
public:
    struct TRoute
    {
        enum TMode {
            Whole,     // the body with its length
            NoLength,  // the body, ended by closing the connection
            Truncated, // announces AnnouncedLength, sends the body, closes
            Stalled,   // announces AnnouncedLength, sends the body, then nothing
            Slow,      // the body with its length, a chunk every SlowDelayMs
        };
        int Status = 200;
        QByteArray Body;
        TMode Mode = Whole;
        qint64 AnnouncedLength = -1;
        QByteArray Location; // for a redirect status
        int SlowChunk = 4096;
        int SlowDelayMs = 50;
    };

    TLocalHttpServer();
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    bool IsListening() const { return port != 0; }
    quint16 Port() const { return port; }
    QString Url(const QString& path) const;

    void SetRoute(const QString& path, const TRoute& route);
    TRoute Route(const QString& path) const;
    bool HasRoute(const QString& path) const;
    int Requests(const QString& path) const;
    void CountRequest(const QString& path, const QString& target = {});
    // The whole request target (path and query) last asked for on a route.
    QString LastTarget(const QString& path) const;

private:
    mutable QMutex lock;
    QHash<QString, TRoute> routes;
    QHash<QString, int> requests;
    QHash<QString, QString> lastTargets;
    QThread thread;
    TLocalHttpServerWorker* worker = nullptr;
    quint16 port = 0;
};
