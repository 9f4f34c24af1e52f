// What counts as an animation, the animations menu, the send button's place,
// and the loopback server of a player page over real TCP.

#include "AnimationFixtures.h"
#include "EventLoop.h"

#include "flash/AnimationFile.h"
#include "flash/AnimationList.h"
#include "flash/AnimationServer.h"
#include "flash/ChatEntryFinder.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = TAnimationFile::Kind;
using TestSupport::WaitUntil;

// Each integer is truncated to one byte, so values above 255 keep only their low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

// An SWF header: signature, version, announced length, then filler.
QByteArray SwfHeader(const char* signature, int version, quint32 length, const QByteArray& rest = QByteArray(24, 'x'))
{
    // Three signature bytes, one version byte, then the announced length as four little-endian
    // bytes; 5000 is written as 0x88 0x13 0x00 0x00.
    QByteArray header(signature, 3);
    header.append(char(version));
    for (int shift = 0; shift < 32; shift += 8)
        header.append(char((length >> shift) & 0xff));
    return header + rest;
}

TEST(AnimationFile, KindIsToldFromTheFirstBytesAndSaneHeadersOnly)
{
    const QByteArray movie = AnimationFixtures::Swf(Qt::blue, Qt::red);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Bytes({0, 0, 0, 13}) + "IHDR" + QByteArray(13, '\0');
    // Each case pairs the first bytes with the size the file is said to have. A plain movie is
    // refused when its announced length exceeds that size. Lengths below a header, lengths near
    // the 32-bit limit and versions 0 or 200 are refused. A compressed movie needs a zlib stream
    // or LZMA properties after its header. GIF, PNG and WebP need more than their bare signature,
    // and a RIFF file must say WEBP.
    const struct
    {
        const char* name;
        QByteArray header;
        qint64 size;
        Kind kind;
    } cases[] = {
        {"plain movie", movie, movie.size(), Kind::Swf},
        {"zlib movie", AnimationFixtures::CompressedSwf(movie), 500, Kind::Swf},
        {"lzma movie", SwfHeader("ZWS", 13, 5000), 900, Kind::Swf},
        {"version 0", SwfHeader("FWS", 0, 30), 30, Kind::None},
        {"version 200", SwfHeader("FWS", 200, 30), 30, Kind::None},
        {"plain movie cut off", SwfHeader("FWS", 6, 4000), 1000, Kind::None},
        {"length below a header", SwfHeader("FWS", 6, 8), 32, Kind::None},
        {"length beyond the limit", SwfHeader("CWS", 6, 0x7fffffff, Bytes({0x78, 0x9c}) + QByteArray(20, 'x')), 100,
         Kind::None},
        {"zlib movie without a zlib stream", SwfHeader("CWS", 6, 300, QByteArray(20, 'x')), 100, Kind::None},
        {"lzma movie without its properties", SwfHeader("ZWS", 13, 5000, "ab"), 10, Kind::None},
        {"header only", QByteArray("FWS\x06", 4), 4, Kind::None},
        {"gif 89a", AnimationFixtures::Gif(QSize(2, 2), {Qt::red}), 60, Kind::Gif},
        {"gif 87a", QByteArray("GIF87a") + QByteArray(10, '\0'), 16, Kind::Gif},
        {"gif signature alone", QByteArray("GIF89a"), 6, Kind::None},
        {"png", png, png.size(), Kind::Png},
        {"png without its header chunk", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(20, '\0'), 28, Kind::None},
        {"webp lossy", QByteArray("RIFF") + Bytes({40, 0, 0, 0}) + "WEBPVP8 " + QByteArray(8, '\0'), 48, Kind::WebP},
        {"webp extended", QByteArray("RIFF") + Bytes({40, 0, 0, 0}) + "WEBPVP8X" + QByteArray(8, '\0'), 48, Kind::WebP},
        {"riff wave", QByteArray("RIFF") + Bytes({40, 0, 0, 0}) + "WAVEfmt " + QByteArray(8, '\0'), 48, Kind::None},
        {"text", QByteArray("<html><script>alert(1)</script></html>"), 40, Kind::None},
        {"empty", QByteArray(), 0, Kind::None},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Sniff gets at most kHeaderBytes, as a reader of the file would pass it; shorter arrays
        // are passed whole.
        EXPECT_EQ(TAnimationFile::Sniff(item.header.left(TAnimationFile::kHeaderBytes), item.size), item.kind);
    }
}

TEST(AnimationFile, FilesAreReadUpToTheLimit)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("movie.swf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray movie = AnimationFixtures::Swf(Qt::blue, Qt::red);
    file.write(movie);
    file.close();
    EXPECT_EQ(TAnimationFile::SniffFile(file.fileName(), movie.size()), Kind::Swf);
    // One byte over the limit makes SniffFile refuse the file, and a missing file is refused too.
    EXPECT_EQ(TAnimationFile::SniffFile(file.fileName(), movie.size() - 1), Kind::None);
    EXPECT_EQ(TAnimationFile::SniffFile(folder.filePath("missing.swf"), 1 << 20), Kind::None);
}

TEST(AnimationList, MenuListsNewestFirstAndEveryArrival)
{
    TAnimationList list;
    EXPECT_TRUE(list.MenuEntries().isEmpty());
    // The repeated path is appended again rather than merged, so three entries result.
    for (const char* path : {"/r/a.swf", "/r/b.gif", "/r/a.swf"})
        list.Append(path);
    const QList<TAnimationList::TMenuEntry> entries = list.MenuEntries();
    ASSERT_EQ(entries.size(), 3);
    // Newest first, so entry 0 is the last append, and its name carries that append's index 2.
    EXPECT_EQ(entries.at(0).Caption, "/r/a.swf");
    EXPECT_EQ(entries.at(0).Name, "SUB_2");
    EXPECT_EQ(entries.at(1).Caption, "/r/b.gif");
    EXPECT_EQ(entries.at(2).Name, "SUB_0");
    // IndexOfEntryName turns a menu name back into the list position it was made from.
    EXPECT_EQ(list.At(TAnimationList::IndexOfEntryName(entries.at(2).Name)), "/r/a.swf");
    // Positions outside the list give an empty string rather than failing.
    EXPECT_EQ(list.At(3), QString());
    EXPECT_EQ(list.At(-1), QString());

    // Only "SUB_" in exactly that case, followed by decimal digits, gives an index. An empty
    // number, letters, a sign or another prefix give -1.
    const std::pair<const char*, int> names[] = {{"SUB_0", 0},   {"SUB_12", 12},    {"SUB_", -1},  {"SUB_x", -1},
                                                 {"SUB_-1", -1}, {"NA_ENABLE", -1}, {"sub_1", -1}, {"", -1}};
    for (const auto& [name, index] : names)
        EXPECT_EQ(TAnimationList::IndexOfEntryName(name), index) << name;
}

TEST(ChatEntry, ButtonIsFlushUpTo700PixelsAnd30InBeyond)
{
    const QSize button(60, 35);
    // Widths up to 700 put the button flush in the entry's bottom-right corner; wider entries move
    // it 30 pixels in from both the right and the bottom edge. For 300 by 40 at the origin: x =
    // 300 - 60 = 240, y = 40 - 35 = 5.
    const struct
    {
        QRect entry;
        QPoint topLeft;
    } cases[] = {
        {QRect(100, 200, 700, 80), QPoint(100 + 700 - 60, 200 + 80 - 35)},
        {QRect(100, 200, 701, 80), QPoint(100 + 701 - 30 - 60, 200 + 80 - 30 - 35)},
        {QRect(0, 0, 300, 40), QPoint(240, 5)},
    };
    for (const auto& item : cases)
        EXPECT_EQ(PlaceSendButton(item.entry, button), QRect(item.topLeft, button)) << item.entry.width();
    TNoChatEntryFinder finder;
    // This finder always reports that it cannot find an entry, and its result is empty.
    EXPECT_FALSE(finder.CanFind());
    EXPECT_TRUE(finder.FindChatEntry().isEmpty());
}

// One request over a real connection; the status line and the whole answer.
QByteArray Request(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray answer;
    bool done = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { done = true; });
    // The request is written only once the connection is up, so nothing is lost if writing starts
    // before connecting finishes.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    // The answer counts as complete only when the server disconnects, so every request here relies
    // on the server closing the connection. After 10000 ms the wait ends and whatever arrived is
    // returned.
    WaitUntil([&] { return done; }, 10000);
    return answer;
}

QByteArray Get(quint16 port, const QByteArray& path)
{
    // A minimal HTTP/1.1 GET whose Host header names the loopback address.
    return Request(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(AnimationServer, ServesItsPageThePlayerAndTheMovieAndNothingElse)
{
    QTemporaryDir folder;
    const QString player = folder.filePath("player");
    // The player folder gets a subfolder, a hidden file and, below, a symbolic link to a file
    // outside it; the cases expect all of them to be refused.
    QDir().mkpath(player + "/sub");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(player + "/ruffle.js", "window.ruffle = 1;");
    write(player + "/core.wasm", QByteArray("\0asm", 4));
    write(player + "/.hidden", "hidden");
    write(player + "/sub/inner.js", "inner");
    write(folder.filePath("secret.txt"), "secret");
    write(folder.filePath("page.html"), "<html>page</html>");
    ASSERT_TRUE(QFile::link(folder.filePath("secret.txt"), player + "/link.js"));
    const QByteArray movieBytes = AnimationFixtures::Swf(Qt::blue, Qt::red);
    write(folder.filePath("movie-file.swf"), movieBytes);

    // Maps only index.html to a page, serves the player folder under ruffle/, and serves the movie
    // file under the name movie.swf, as the cases below request it.
    TAnimationServer server({{"index.html", folder.filePath("page.html")}}, player, folder.filePath("movie-file.swf"));
    ASSERT_TRUE(server.Listen());
    // The URL of an empty name gives the server's base path: a segment between slashes, more than
    // 30 characters long with them. Requests outside it are refused.
    const QByteArray base = server.Url(QString()).path().toLatin1();
    ASSERT_TRUE(base.startsWith('/') && base.endsWith('/') && base.size() > 30) << base.constData();
    EXPECT_TRUE(server.Serves(server.Url("index.html")));
    EXPECT_FALSE(server.Serves(QUrl(QStringLiteral("http://127.0.0.1:%1/other/").arg(server.Port()))));
    // Serves needs the host exactly as the server's own URLs give it, so "localhost" with the
    // right base is refused, as is the right host with another path.
    EXPECT_FALSE(server.Serves(QUrl(QStringLiteral("http://localhost:%1").arg(server.Port()) + base + "index.html")));

    const struct
    {
        QByteArray path;
        QByteArray content; // empty: refused
        const char* type;
    } cases[] = {
        {base + "index.html", "<html>page</html>", "text/html"},
        {base + "ruffle/ruffle.js", "window.ruffle = 1;", "text/javascript"},
        {base + "ruffle/core.wasm", QByteArray("\0asm", 4), "application/wasm"},
        {base + "movie.swf?x=1", movieBytes, "application/x-shockwave-flash"},
        {"/index.html", {}, nullptr},
        {"/0123456789abcdef0123456789abcdef/index.html", {}, nullptr},
        {base + "secret.txt", {}, nullptr},
        {base + "ruffle/../../secret.txt", {}, nullptr},
        {base + "ruffle/%2e%2e/secret.txt", {}, nullptr},
        {base + "ruffle/.hidden", {}, nullptr},
        {base + "ruffle/sub/inner.js", {}, nullptr},
        {base + "ruffle/link.js", {}, nullptr},
        {base + "ruffle/", {}, nullptr},
        {base, {}, nullptr},
    };
    // Refused cases are counted so that the server's log of refused paths can be checked against
    // them at the end.
    int refusals = 0;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path.constData());
        const QByteArray answer = Get(server.Port(), item.path);
        if (item.type) {
            ASSERT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << answer.left(60).constData();
            EXPECT_TRUE(answer.contains(QByteArray("Content-Type: ") + item.type));
            // The body must directly follow the blank line and end the answer, so no bytes are
            // sent beyond the content.
            EXPECT_TRUE(answer.endsWith("\r\n\r\n" + item.content));
        } else {
            ++refusals;
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 ")) << answer.left(60).constData();
            // A refusal must never carry the secret file's contents.
            EXPECT_FALSE(answer.contains("secret"));
        }
    }
    // The page itself may load nothing from elsewhere.
    EXPECT_TRUE(Get(server.Port(), base + "index.html").contains("Content-Security-Policy: default-src 'self'"));
    // POST to a served path is answered 405 rather than 404.
    EXPECT_TRUE(Request(server.Port(), "POST " + base + "index.html HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405 "));
    // A header of 10000 bytes with no end is answered 431 without waiting for the request to
    // finish.
    EXPECT_TRUE(Request(server.Port(), "GET " + base + "index.html HTTP/1.1\r\nX: " + QByteArray(10000, 'a'))
                    .startsWith("HTTP/1.1 431 "));
    // The two extra refusals are the POST and the oversized header, so each refused request adds
    // one entry to RefusedPaths.
    EXPECT_EQ(server.RefusedPaths().size(), refusals + 2);
}

} // namespace
