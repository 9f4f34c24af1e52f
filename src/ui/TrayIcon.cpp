/*
 * Wraps a QSystemTrayIcon and keeps the tip and the balloon's title, text, kind and timeout in
 * fields, trimmed to their limits, so they can be set in any order before ShowBalloon sends them.
 * The first instance made becomes the process-wide Instance and clears it when destroyed. A left
 * click or double click on the icon, and a click on a balloon, all run OnClick.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

TTrayIconW* trayInstance = nullptr;

} // namespace

TTrayIconW::TTrayIconW(QObject* parent) : QObject(parent), icon(new QSystemTrayIcon(this))
{
    // Later instances do not replace the first one.
    if (!trayInstance)
        trayInstance = this;
    icon->setIcon(QApplication::windowIcon());
    connect(icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { Activated(int(reason)); });
    // Balloons hide by themselves; a click on one restores the window.
    connect(icon, &QSystemTrayIcon::messageClicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

TTrayIconW::~TTrayIconW()
{
    icon->hide();
    if (trayInstance == this)
        trayInstance = nullptr;
}

TTrayIconW* TTrayIconW::Instance()
{
    return trayInstance;
}

void TTrayIconW::SetVisible(bool on)
{
    if (on == visible)
        return;
    visible = on;
    icon->setVisible(on);
}

void TTrayIconW::SetTip(const QString& text)
{
    if (text == tip)
        return;
    tip = text;
    // The tip is compared and stored untrimmed; only the text handed to the icon is cut to
    // kMaxTip.
    icon->setToolTip(text.left(kMaxTip));
}

void TTrayIconW::SetBalloonTitle(const QString& text)
{
    balloonTitle = text.left(kMaxBalloonTitle);
}

void TTrayIconW::SetBalloonText(const QString& text)
{
    balloonText = text.left(kMaxBalloonText);
}

void TTrayIconW::ShowBalloon()
{
    // The count and the log line are taken for every request, including requests while the icon is
    // hidden.
    ++balloonCount;
    qInfo().noquote() << "tray balloon:" << balloonTitle << "|" << balloonText;
    if (!visible)
        return;
    // Indexed by BalloonKind, whose values run from 1 to 3; entry 0 keeps each kind's value equal
    // to its index.
    const QSystemTrayIcon::MessageIcon kinds[] = {QSystemTrayIcon::Information, QSystemTrayIcon::Information,
                                                  QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    icon->showMessage(balloonTitle, balloonText, kinds[balloonKind], balloonTimeout);
}

void TTrayIconW::SetPopupMenu(QMenu* menu)
{
    popupMenu = menu;
    icon->setContextMenu(menu);
}

bool TTrayIconW::IsShownInTray() const
{
    // Needs both the program's visible flag and a system tray host at this moment.
    return visible && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIconW::Activated(int reason)
{
    // Other activation reasons, such as the context-menu click, are left to the menu set by
    // SetPopupMenu.
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && OnClick)
        OnClick();
}

void TTrayIconW::ShowBalloon(BalloonKind kind, const QString& title, const QString& text, int milliseconds)
{
    SetBalloonKind(kind);
    SetBalloonTitle(title);
    SetBalloonText(text);
    SetBalloonTimeout(milliseconds);
    ShowBalloon();
}
