/*
 * Plays an SWF in a web view whose player page comes from a per-view loopback server, and talks to
 * the page only through its title and JavaScript calls. The constructor builds the server, the
 * request guard, a profile without storage, a restricted page and the view; Play starts the server
 * and loads the page. The page reports ready or failed through its title; a failed load or an
 * ended render process also count as failure, and the announced flag lets only the first of these
 * through. QueryState reads a JSON object from the page's state function.
 */
#include "RuffleAnimationView.h"

#include "flash/AnimationServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>
#include <QtDebug>

// The page's files are a resource of this static library: linked in by name.
static void LoadPageResources()
{
    // The resource must be registered before any ":/flashplayer" path is read; a static library's
    // resources are not registered on their own.
    Q_INIT_RESOURCE(flashplayer);
}

namespace {

// Refuses what a page may ask for beyond showing itself: new windows,
// navigation elsewhere, devices, downloads.
class TPlayerPage : public QWebEnginePage
{
public:
    TPlayerPage(QWebEngineProfile* profile, const TAnimationServer& server, QObject* parent)
        : QWebEnginePage(profile, parent), server(server)
    {
        // Every feature the page asks for, such as camera, microphone or location, is denied
        // without asking the user.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // Only top-level navigation to an address the server serves goes ahead; frames inside the
        // page may navigate nowhere.
        return isMainFrame && server.Serves(url);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString&) override
    {
        // Only the page's errors are logged, with their line.
        if (level == ErrorMessageLevel)
            qWarning().noquote() << "animation page:" << line << message;
    }

private:
    const TAnimationServer& server;
};

} // namespace

TPageRequestGuard::TPageRequestGuard(const TAnimationServer& server, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), server(server)
{
}

void TPageRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    // Content the page made itself never leaves it.
    if (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("blob") || server.Serves(url))
        return;
    info.block(true);
    // Blocked() keeps the full address, while the log leaves out query and user information.
    blocked.append(url.toString());
    qInfo().noquote() << "animation page: refused" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    emit requestBlocked(url);
}

TRuffleAnimationView::TRuffleAnimationView(const QString& path, const QString& ruffleFolder, QWidget* parent)
    : TAnimationView(parent)
{
    LoadPageResources();
    setAttribute(Qt::WA_TranslucentBackground);
    // The server maps the two page names to resource paths and also serves Ruffle's folder and the
    // movie file.
    server = new TAnimationServer({{QStringLiteral("index.html"), QStringLiteral(":/flashplayer/index.html")},
                                   {QStringLiteral("player.js"), QStringLiteral(":/flashplayer/player.js")}},
                                  ruffleFolder, path, this);
    guard = new TPageRequestGuard(*server, this);
    // No storage name: nothing of the page is kept on disk.
    profile = new QWebEngineProfile(this);
    profile->setUrlRequestInterceptor(guard);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // Any download the page starts is cancelled as soon as it is requested.
    connect(profile, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
        if (download)
            download->cancel();
    });
    QWebEngineSettings* settings = profile->settings();
    // The page may not reach file or remote addresses, open windows, read the clipboard or load
    // plugins.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // Media may start without a click, so the movie plays as soon as the page loads it.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);

    page = new TPlayerPage(profile, *server, this);
    // A transparent page background keeps the window see-through where the movie draws nothing.
    page->setBackgroundColor(Qt::transparent);
    view = new QWebEngineView(this);
    view->setPage(page);
    view->setAttribute(Qt::WA_TranslucentBackground);
    // The player window's own popup menu handles right-clicks instead of the web view's.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    // A title of "ready" or one starting with "failed" is the page's signal; a failed title is
    // passed on whole as the reason.
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (announced)
            return;
        if (title == QLatin1String("ready")) {
            announced = true;
            emit ready();
        } else if (title.startsWith(QLatin1String("failed"))) {
            announced = true;
            emit failed(title);
        }
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A successful load says nothing by itself: readiness comes only from the title.
        if (!ok && !announced) {
            announced = true;
            emit failed(QStringLiteral("the page did not load"));
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus) {
                if (!announced) {
                    announced = true;
                    emit failed(QStringLiteral("the page's process ended"));
                }
            });
}

TRuffleAnimationView::~TRuffleAnimationView()
{
    // The view goes before its page, and the page before its profile.
    delete view;
    view = nullptr;
    delete page;
    page = nullptr;
    delete profile;
    profile = nullptr;
}

void TRuffleAnimationView::Play()
{
    // Listen can fail when no loopback port is free; the failure is reported on the next event
    // loop pass, like any other.
    if (!server->Listen()) {
        QTimer::singleShot(0, this, [this] { emit failed(QStringLiteral("no loopback port for the page")); });
        return;
    }
    page->load(server->Url(QStringLiteral("index.html")));
}

void TRuffleAnimationView::Stop()
{
    // The stop function is called only if the page has defined it, so a stop before the page
    // loaded does nothing.
    if (page)
        page->runJavaScript(QStringLiteral("window.quorvixStop && quorvixStop()"));
}

void TRuffleAnimationView::QueryState(std::function<void(const TAnimationState&)> done)
{
    // Without a page the callback is never called, as the interface allows.
    if (!page)
        return;
    page->runJavaScript(QStringLiteral("window.quorvixState ? quorvixState() : ''"),
                        [done = std::move(done)](const QVariant& result) {
                            // An answer of '' (no state function yet) parses to an empty object:
                            // Playing defaults to true and both frame numbers to 0, so the end
                            // check waits; {"playing":false,"frame":120,"frames":120} reads as
                            // ended.
                            const QJsonObject state = QJsonDocument::fromJson(result.toString().toUtf8()).object();
                            TAnimationState answer;
                            answer.Playing = state.value(QStringLiteral("playing")).toBool(true);
                            answer.CurrentFrame = state.value(QStringLiteral("frame")).toInt();
                            answer.TotalFrames = state.value(QStringLiteral("frames")).toInt();
                            done(answer);
                        });
}
