/*
 * Serves one player page over HTTP on the loopback address. Each accepted socket feeds Read, which
 * gathers the request head across readyRead calls until the blank line arrives. Answer then maps
 * the target below the random token to a source through SourceOf and writes one response, or
 * Refuse writes an error. Either way the socket is marked answered and closed, so later bytes are
 * thrown away and each connection gets at most one reply.
 */
#include "AnimationServer.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// Chosen by the requested name's ending alone, never by the file's bytes; the nosniff header sent
// with it keeps the browser from guessing another type.
QByteArray ContentType(const QString& name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".swf")))
        return "application/x-shockwave-flash";
    return "application/octet-stream";
}

// What the page may load and run: its own files, and WebAssembly compiled from them.
const QByteArray kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

} // namespace

TAnimationServer::TAnimationServer(const QHash<QString, QString>& pageFiles, const QString& playerFolder,
                                   const QString& animationPath, QObject* parent)
    : QObject(parent), pageFiles(pageFiles), playerFolder(playerFolder), animationPath(animationPath)
{
    // 128 random bits: another program on this machine cannot guess the page's folder.
    const quint64 high = QRandomGenerator::system()->generate64();
    const quint64 low = QRandomGenerator::system()->generate64();
    // Each half is written as 16 hex digits, zero-padded, so the token is always 32 characters: a
    // low half of 0xff gives 00000000000000ff.
    token = QString::number(high, 16).rightJustified(16, '0') + QString::number(low, 16).rightJustified(16, '0');
    // Takes every pending connection on each signal; each socket is read through Read and deletes
    // itself once the peer disconnects.
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

TAnimationServer::~TAnimationServer() = default;

bool TAnimationServer::Listen()
{
    // Port 0 lets the system choose, so Port(), Url and Serves only give a real port after this
    // succeeds.
    return server.listen(QHostAddress::LocalHost, 0);
}

QUrl TAnimationServer::Url(const QString& name) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(Port()).arg(token, name));
}

bool TAnimationServer::Serves(const QUrl& url) const
{
    // The path is compared in its encoded form, as a request line carries it, and the token must
    // be followed by a slash.
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
           url.port() == int(Port()) && url.userInfo().isEmpty() &&
           url.path(QUrl::FullyEncoded).startsWith(QLatin1Char('/') + token + QLatin1Char('/'));
}

void TAnimationServer::Read(QTcpSocket* socket)
{
    // After a reply, further bytes are read only to be discarded.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The head may arrive in pieces; the part read so far is kept on the socket until the blank
    // line that ends it arrives.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit applies only while the blank line is still missing.
        if (head.size() > kMaxRequestBytes)
            Refuse(socket, 431, "Request Header Fields Too Large", QString());
        else
            socket->setProperty("head", head);
        return;
    }
    // Only the request line is used, split on single spaces; headers and any body are ignored.
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    // GET /x HTTP/1.1 passes, while GET /x, or a target holding a space, does not give three parts
    // and is refused with 400.
    if (line.size() != 3 || !line.at(2).startsWith("HTTP/1.")) {
        Refuse(socket, 400, "Bad Request", QString::fromLatin1(line.value(1)));
        return;
    }
    Answer(socket, line.at(0), line.at(1));
}

QString TAnimationServer::SourceOf(const QString& relative) const
{
    // The movie name is checked first, so it maps to the animation even if the page files list the
    // same name.
    if (relative == kMovieName)
        return animationPath;
    if (const auto page = pageFiles.constFind(relative); page != pageFiles.constEnd())
        return page.value();
    // A plain file name inside the player folder; no dot files, no sub-folders.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    const QString prefix = kPlayerFolderName + QLatin1Char('/');
    // Without a player folder, only the movie and the page files are served.
    if (playerFolder.isEmpty() || !relative.startsWith(prefix))
        return {};
    const QString name = relative.mid(prefix.size());
    if (!plainName.match(name).hasMatch())
        return {};
    const QFileInfo file(playerFolder + QLatin1Char('/') + name);
    // Symbolic links are refused, so a link in the folder cannot lead the server to a file
    // elsewhere.
    return file.isFile() && !file.isSymLink() ? file.filePath() : QString();
}

void TAnimationServer::Answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target)
{
    const QString path = QString::fromLatin1(target);
    if (method != "GET" && method != "HEAD") {
        Refuse(socket, 405, "Method Not Allowed", path);
        return;
    }
    const QString prefix = QLatin1Char('/') + token + QLatin1Char('/');
    // A target outside the token's folder gives an empty relative path and so a 404. The query is
    // cut off, and when there is no question mark, indexOf gives -1 and left keeps the whole
    // string.
    QString relative = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    relative = relative.left(relative.indexOf(QLatin1Char('?')));
    const QString source = relative.isEmpty() ? QString() : SourceOf(relative);
    QFile file(source);
    if (source.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Refuse(socket, 404, "Not Found", path);
        return;
    }
    // The whole file is read into memory and sent in one write, with its size as Content-Length.
    const QByteArray body = file.readAll();
    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: " + ContentType(relative) +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    if (relative.endsWith(QLatin1String(".html")))
        response += "Content-Security-Policy: " + kContentSecurityPolicy + "\r\n";
    response += "Connection: close\r\n\r\n";
    // HEAD gets the same headers, including the body's length, but no body.
    if (method == "GET")
        response += body;
    // Marked before writing, so bytes that still come in are discarded by Read.
    socket->setProperty("answered", true);
    socket->write(response);
    // Closes after the queued response has been written.
    socket->disconnectFromHost();
}

void TAnimationServer::Refuse(QTcpSocket* socket, int status, const QByteArray& reason, const QString& path)
{
    // Each refusal is recorded and signalled with the path as given, which is empty for an
    // oversized head.
    refusedPaths.append(path);
    emit refused(path);
    socket->setProperty("answered", true);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}
