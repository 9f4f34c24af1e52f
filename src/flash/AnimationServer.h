#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A web server on the loopback address for one player page: it serves the
// page's own files, the files of the player folder (no sub-folders) and the
// one animation, under a random path segment that only the page knows. Every
// other request is refused; refusals are counted and reported.
class TAnimationServer : public QObject
{
    Q_OBJECT
public:
    // The name the animation is served under.
    static inline const QString kMovieName = QStringLiteral("movie.swf");
    // The player folder's files appear under this name.
    static inline const QString kPlayerFolderName = QStringLiteral("ruffle");
    // Longest request head read; a longer one is refused.
    static constexpr int kMaxRequestBytes = 8192;

    // pageFiles: the page's file names and where each is read (a resource or a file).
    TAnimationServer(const QHash<QString, QString>& pageFiles, const QString& playerFolder,
                     const QString& animationPath, QObject* parent = nullptr);
    ~TAnimationServer() override;

    // Listens on 127.0.0.1 at a port the system picks.
    bool Listen();
    // Address of a file of the page, e.g. "index.html".
    QUrl Url(const QString& name) const;
    // Whether an address lies inside the page's folder on this server.
    bool Serves(const QUrl& url) const;
    quint16 Port() const { return server.serverPort(); }
    const QStringList& RefusedPaths() const { return refusedPaths; }

signals:
    void refused(const QString& path);

private:
    void Read(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path);
    // Where the file for a path below the page's folder is read, or empty.
    QString SourceOf(const QString& relative) const;
    void Refuse(QTcpSocket* socket, int status, const QByteArray& reason, const QString& path);

    QTcpServer server;
    QHash<QString, QString> pageFiles;
    QString playerFolder;
    QString animationPath;
    QString token;
    QStringList refusedPaths;
};
