// The player windows on a virtual X server: real movies made byte by byte,
// played by the real players (Ruffle in the web engine, QMovie), looked at
// through screenshots of the screen.

#include "AnimationFixtures.h"
#include "EventLoop.h"

#include "flash/AnimationServer.h"
#include "flash/FlashConstants.h"
#include "flash/player/AnimationPlayers.h"
#include "flash/player/FlashPlayForm.h"
#include "flash/player/PictureAnimationView.h"
#ifdef QUORVIX_HAVE_WEBENGINE
#include "flash/player/RuffleAnimationView.h"
#include <QWebEnginePage>
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TestSupport::WaitUntil;

// Where the build put the Ruffle player files.
const QString kRuffleFolder = QStringLiteral(QUORVIX_BUILT_RUFFLE);
// The four colours differ by over 48 in at least one channel for each pair, so with a tolerance of
// 24 no pixel can count towards two of them.
const QColor kBackground(0x20, 0x40, 0xc0);
const QColor kShape(0xe0, 0x30, 0x20);
const QColor kGifFirst(0x10, 0xc0, 0x30);
const QColor kGifSecond(0xf0, 0xd0, 0x10);

// Returns the full path inside the temporary folder, even when opening the file fails.
QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Each channel must lie within the tolerance; alpha is ignored. For example, (0x30, 0x38, 0xb0)
// against kBackground differs by 16, 8 and 16, so it counts.
bool Near(QRgb pixel, const QColor& colour, int tolerance = 24)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int PixelsNear(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += Near(image.pixel(x, y), colour) ? 1 : 0;
    return count;
}

// What the screen shows where the window is.
QImage Screenshot(const QWidget& window)
{
    // The frame geometry includes any window frame; grabbing window 0 reads the composed screen in
    // that rectangle, so whatever is visible there is what gets counted.
    const QRect area = window.frameGeometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Plays a file in a player window until the screen shows enough of one of the
// colours, then waits for the window to close by itself. The last screenshot
// is kept beside the file.
void PlayUntilClosed(const QString& path, TAnimationFile::Kind kind, const QList<QColor>& colours)
{
    // A null view fails the test at once.
    TAnimationView* view = AnimationPlayers::CreateView(path, kind, kRuffleFolder);
    ASSERT_NE(view, nullptr);
    // The QPointer turns null when the window deletes itself, which is how closing is detected.
    QPointer<TFlashPlayForm> window = new TFlashPlayForm(view);
    QString failure;
    // The reason is kept so an early close can be reported.
    QObject::connect(window, &TFlashPlayForm::playFailed, [&failure](const QString& reason) { failure = reason; });
    window->Play();
    // Either the window is gone or its end check is running; the 60 seconds allow for the web
    // engine starting up.
    ASSERT_TRUE(WaitUntil([&] { return !window || window->EndCheckRunning(); }, 60000)) << "never ready";
    ASSERT_TRUE(window) << "closed before it was shown: " << failure.toStdString();
    // At least a tenth of the window in one of the animation's colours.
    const int wanted = FlashConstant::kPlayerWidth * FlashConstant::kPlayerHeight / 10;
    QImage shot;
    const bool shown = WaitUntil(
        [&] {
            if (!window)
                return false;
            // A new screenshot is taken on every poll, for up to 20 seconds.
            shot = Screenshot(*window);
            for (const QColor& colour : colours)
                if (PixelsNear(shot, colour) >= wanted)
                    return true;
            return false;
        },
        20000);
    // Saved before the assertion, so the image is there when the check fails.
    shot.save(path + ".png");
    ASSERT_TRUE(shown) << "the screen does not show the animation; see " << (path + ".png").toStdString();
    // A screenshot the exact player size means the window has no frame around it.
    EXPECT_EQ(shot.size(), QSize(FlashConstant::kPlayerWidth, FlashConstant::kPlayerHeight));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The end check runs every 3 seconds once the movie is ready.
    EXPECT_TRUE(WaitUntil([&] { return !window; }, 3 * FlashConstant::kEndCheckMs + 5000))
        << "the window did not close after the animation ended";
}

// Stops at the first thing missing and says why; the web engine comes first because without it the
// Ruffle folder does not matter.
bool RufflePlayable(std::string& why)
{
    if (!AnimationPlayers::HasWebEngine()) {
        why = "built without Qt WebEngine: SWF movies are not played by this build";
        return false;
    }
    if (!AnimationPlayers::IsRuffleFolder(kRuffleFolder)) {
        why = "Ruffle is not installed beside the program (" + kRuffleFolder.toStdString() +
              "): scripts/setup.sh fetches it, and could not here";
        return false;
    }
    return true;
}

TEST(PlayerWindow, SwfMovieShowsItsShapeAndClosesItselfAfterItsLastFrame)
{
    std::string why;
    if (!RufflePlayable(why))
        GTEST_SKIP() << why;
    QTemporaryDir folder;
    const QByteArray movie = AnimationFixtures::Swf(kBackground, kShape);
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("plain.swf"), movie},
          std::pair{QStringLiteral("compressed.swf"), AnimationFixtures::CompressedSwf(movie)}}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = WriteFile(folder, name, bytes);
        // The sniffer, reading up to 1 << 20 bytes, must find a SWF in both the plain and the
        // compressed file.
        ASSERT_EQ(TAnimationFile::SniffFile(path, 1 << 20), TAnimationFile::Kind::Swf);
        PlayUntilClosed(path, TAnimationFile::Kind::Swf, {kShape});
    }
}

TEST(PlayerWindow, AnimatedGifShowsItsFramesAndClosesItselfAfterOneLoop)
{
    QTemporaryDir folder;
    const QString path =
        WriteFile(folder, QStringLiteral("wave.gif"), AnimationFixtures::Gif(QSize(40, 30), {kGifFirst, kGifSecond}));
    ASSERT_EQ(TAnimationFile::SniffFile(path, 1 << 20), TAnimationFile::Kind::Gif);
    // Either frame colour counts, because a screenshot may land on either frame.
    PlayUntilClosed(path, TAnimationFile::Kind::Gif, {kGifFirst, kGifSecond});
}

TEST(PlayerWindow, EscDoubleClickAndThePopupEntryStopAndClose)
{
    QTemporaryDir folder;
    // Long frames: the animation is still running when the user closes it.
    const QString path = WriteFile(folder, QStringLiteral("slow.gif"),
                                   AnimationFixtures::Gif(QSize(40, 30), {kGifFirst, kGifSecond}, 500));
    // Each gesture gets the window and the animation's own widget, and uses whichever it needs.
    const std::function<void(TFlashPlayForm&, QWidget&)> gestures[] = {
        [](TFlashPlayForm&, QWidget& target) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&target, &press);
        },
        [](TFlashPlayForm&, QWidget& target) {
            // A double-click at the middle of the target, with the matching global position.
            const QPointF at(target.width() / 2.0, target.height() / 2.0);
            QMouseEvent click(QEvent::MouseButtonDblClick, at, target.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&target, &click);
        },
        [](TFlashPlayForm& window, QWidget&) {
            // The Close entry is found by its object name, and its text is checked as well.
            QAction* close = window.PopupMenu()->findChild<QAction*>(QStringLiteral("Close"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->text(), QStringLiteral("Close"));
            close->trigger();
        },
    };
    int number = 0;
    for (const auto& gesture : gestures) {
        SCOPED_TRACE(number++);
        // The picture view is built directly at the player size, without going through CreateView.
        auto* view = new TPictureAnimationView(path, QSize(FlashConstant::kPlayerWidth, FlashConstant::kPlayerHeight));
        QPointer<TFlashPlayForm> window = new TFlashPlayForm(view);
        window->Play();
        // Unlike PlayUntilClosed, a window that closes before its end check starts fails here.
        ASSERT_TRUE(WaitUntil([&] { return window && window->EndCheckRunning(); }));
        // At 500 centiseconds each, a frame lasts 5 seconds, so the animation is still playing.
        ASSERT_TRUE(view->State().Playing);
        // The animation's own widget gets the input, as a real one would.
        QWidget* target = view->findChild<QWidget*>();
        ASSERT_NE(target, nullptr);
        gesture(*window, *target);
        // One loop takes 2 × 5 = 10 seconds, so closing within 5 seconds shows that the gesture
        // closed the window, not the animation's end.
        EXPECT_TRUE(WaitUntil([&] { return !window; }, 5000));
    }
}

#ifdef QUORVIX_HAVE_WEBENGINE
// A page of the player that asks for things outside its folder gets none of
// them: a local server of the test, a file of the machine, a host outside,
// and another path of its own server. Its own movie it gets.
TEST(PlayerWindow, PageGetsNothingOutsideItsOwnFolder)
{
    QTemporaryDir folder;
    const QString movie = WriteFile(folder, QStringLiteral("movie.swf"), AnimationFixtures::Swf(kBackground, kShape));
    // Listens on loopback at a free port and deletes each connection it accepts; any count above
    // zero means a request reached it.
    QTcpServer bystander;
    ASSERT_TRUE(bystander.listen(QHostAddress::LocalHost, 0));
    int bystanderConnections = 0;
    QObject::connect(&bystander, &QTcpServer::newConnection, [&] {
        ++bystanderConnections;
        delete bystander.nextPendingConnection();
    });

    // No player folder: the page's own files and the movie are enough here.
    TRuffleAnimationView view(movie, QString());
    // The view is given a size and shown so the page loads and runs.
    view.resize(200, 200);
    view.show();
    bool loaded = false;
    // Any load result counts; the fetches below tell whether the page works.
    QObject::connect(view.Page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    view.Play();
    ASSERT_TRUE(WaitUntil([&] { return loaded; }, 60000));

    // "movie.swf" is relative, so it resolves against the page's own folder.
    const QJsonObject targets{
        {"own movie", "movie.swf"},
        {"local server", QStringLiteral("http://127.0.0.1:%1/secret").arg(bystander.serverPort())},
        {"machine file", "file:///etc/hostname"},
        {"outside host", "http://quorvix-test.invalid/anything"},
        {"other path of its server", "/elsewhere/movie.swf"},
    };
    // Collects the URI of every policy violation, then fetches each target in turn; a response
    // gives "status N", a rejected fetch "refused". fetchResults is set only after all fetches are
    // done.
    const QString script = QStringLiteral(R"(
        window.violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.blockedURI));
        (async () => {
            const results = {};
            for (const [name, url] of Object.entries(%1)) {
                try { results[name] = "status " + (await fetch(url)).status; }
                catch (error) { results[name] = "refused"; }
            }
            window.fetchResults = results;
        })();)")
                               .arg(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    // Starts the script; its fetches run in the page after the call returns.
    view.Page()->runJavaScript(script);
    QJsonObject results;
    QStringList violations;
    // Each poll asks the page again; the answer arrives later, so the check reads what the
    // previous answer stored, and it passes once every target has a result.
    ASSERT_TRUE(WaitUntil(
        [&] {
            view.Page()->runJavaScript(
                QStringLiteral("JSON.stringify([window.fetchResults || null, window.violations])"),
                [&](const QVariant& answer) {
                    // The answer is a JSON array of the results (or null before they exist) and
                    // the violations; null becomes an empty object.
                    const QJsonArray both = QJsonDocument::fromJson(answer.toString().toUtf8()).array();
                    results = both.at(0).toObject();
                    violations.clear();
                    for (const QJsonValue& uri : both.at(1).toArray())
                        violations << uri.toString();
                });
            return results.size() == targets.size();
        },
        30000));

    EXPECT_EQ(results.value("own movie").toString(), "status 200");
    // URLs the view's request guard refused.
    const QStringList blocked = view.Guard().Blocked();
    for (const QString& name : targets.keys()) {
        if (name == "own movie")
            continue;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(results.value(name).toString(), "refused");
        // Refused by the page's policy or by the request guard, before any request left.
        QString url = targets.value(name).toString();
        if (url.startsWith('/'))
            url = view.Server().Url(QString()).adjusted(QUrl::RemovePath).toString() + url;
        // Matches by prefix in either direction, since a recorded entry may be shorter or longer
        // than the URL asked for.
        const auto named = [&url](const QString& entry) { return entry.startsWith(url) || url.startsWith(entry); };
        EXPECT_TRUE(std::any_of(blocked.begin(), blocked.end(), named) ||
                    std::any_of(violations.begin(), violations.end(), named))
            << "blocked: " << blocked.join(' ').toStdString() << " violations: " << violations.join(' ').toStdString();
    }
    // Waits half a second on a condition that is never true, so any late connection to the
    // bystander is counted.
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(bystanderConnections, 0);
    // The other path must not show up as refused by the server, so that request was stopped before
    // it reached the server.
    EXPECT_FALSE(view.Server().RefusedPaths().contains("/elsewhere/movie.swf"));
}
#endif

} // namespace
