#pragma once

#include "MenuTables.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class TGlobalConfig;

// The main window's menu bar and the tray icon's menu, built from the menu
// tables in the current language. A click, or RunEntry by name, hands the
// entry's action (and the language tag) to OnAction; the window runs it.
class TMainMenus : public QObject
{
    Q_OBJECT
public:
    // settings may be null. clientAttached: whether the client's entries
    // other than its start may be used.
    TMainMenus(QMenuBar& bar, QMenu& trayMenu, TGlobalConfig* settings, std::function<bool()> clientAttached,
               QObject* parent = nullptr);

    // Builds the menu bar anew in the current language; stayOnTop: the window's state.
    void BuildMainMenu(bool stayOnTop);
    void BuildTrayMenu();
    // Prepares a top-level entry's submenu as opening it would: enabled
    // entries and check marks.
    void PrepareMenu(const QString& topLevelName);
    // Runs a menu entry by its name as a click would; false when no entry of
    // the menu bar or the tray menu has that name.
    bool RunEntry(const QString& name);
    void SetStayOnTopChecked(bool on);

    // The action of a clicked entry; tag: the language submenu's entry tag, else 0.
    std::function<void(TMenuAction action, int tag)> OnAction;

private:
    void Dispatch(const QAction& action);

    QMenuBar& bar;
    QMenu& trayMenu;
    TGlobalConfig* settings;
    std::function<bool()> clientAttached;
    QPointer<QAction> stayOnTopAction;
};
