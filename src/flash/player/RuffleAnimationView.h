#pragma once

#include "AnimationView.h"

#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class TAnimationServer;

// Lets a player page reach its own folder on its loopback server and nothing
// else: every other address, another local file or a remote host, is blocked
// before a request is made.
class TPageRequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    TPageRequestGuard(const TAnimationServer& server, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    const QStringList& Blocked() const { return blocked; }

signals:
    void requestBlocked(const QUrl& url);

private:
    const TAnimationServer& server;
    QStringList blocked;
};

// Plays an SWF movie with Ruffle in a web view of a page of the program's own:
// the page, Ruffle's files and the movie come from a loopback server that
// serves nothing else, in a private profile that keeps nothing on disk.
// Ruffle tells whether it plays and the movie's frame count and rate; the
// current frame is counted from the time it has played, so a movie has ended
// once it has run through its frames one time.
class TRuffleAnimationView : public TAnimationView
{
    Q_OBJECT
public:
    TRuffleAnimationView(const QString& path, const QString& ruffleFolder, QWidget* parent = nullptr);
    ~TRuffleAnimationView() override;

    void Play() override;
    void Stop() override;
    void QueryState(std::function<void(const TAnimationState&)> done) override;

    QWebEngineView* WebView() const { return view; }
    QWebEnginePage* Page() const { return page; }
    const TAnimationServer& Server() const { return *server; }
    const TPageRequestGuard& Guard() const { return *guard; }

private:
    TAnimationServer* server = nullptr;
    TPageRequestGuard* guard = nullptr;
    QWebEngineProfile* profile = nullptr;
    QWebEnginePage* page = nullptr;
    QWebEngineView* view = nullptr;
    bool announced = false;
};
