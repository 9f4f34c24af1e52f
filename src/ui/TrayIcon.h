#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the notification area, with its tip, its balloons and
// its menu. One per process, owned by the main window. Without a tray host the
// icon is not shown and balloons are dropped; the fields stay as set, and the
// icon appears once a host is there.
class TTrayIconW : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxTip = 127;
    static constexpr int kMaxBalloonTitle = 63;
    static constexpr int kMaxBalloonText = 255;
    static constexpr int kInitialBalloonTimeout = 3000;
    enum BalloonKind { Information = 1, Warning = 2, Error = 3 };

    explicit TTrayIconW(QObject* parent = nullptr);
    ~TTrayIconW() override;

    static TTrayIconW* Instance();

    void SetVisible(bool on);
    bool Visible() const { return visible; }
    void SetTip(const QString& text);
    QString Tip() const { return tip; }
    void SetBalloonTitle(const QString& text);
    void SetBalloonText(const QString& text);
    void SetBalloonTimeout(int milliseconds) { balloonTimeout = milliseconds; }
    void SetBalloonKind(BalloonKind kind) { balloonKind = kind; }
    QString BalloonTitle() const { return balloonTitle; }
    QString BalloonText() const { return balloonText; }
    int BalloonTimeout() const { return balloonTimeout; }
    BalloonKind Kind() const { return balloonKind; }
    void ShowBalloon();
    // Sets the balloon's kind, title, text and time, then shows it.
    void ShowBalloon(BalloonKind kind, const QString& title, const QString& text, int milliseconds);
    // How many balloons were asked for (shown when a host is there).
    int BalloonCount() const { return balloonCount; }

    // The menu opened by a right click; rebuilt by its owner before it opens.
    void SetPopupMenu(QMenu* menu);
    // Run on a left click (the main window's restore).
    std::function<void()> OnClick;

    // True when the icon is shown by a tray host now.
    bool IsShownInTray() const;

private:
    void Activated(int reason);

    QSystemTrayIcon* icon = nullptr;
    QPointer<QMenu> popupMenu;
    bool visible = false;
    QString tip;
    QString balloonTitle;
    QString balloonText;
    int balloonTimeout = kInitialBalloonTimeout;
    BalloonKind balloonKind = Information;
    int balloonCount = 0;
};
