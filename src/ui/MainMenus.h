#pragma once

#include "MenuTables.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class TCallServices;
class TGlobalConfig;

// The main window's menu bar and the tray icon's menu, built from the menu
// tables in the current language. A click, or RunEntry by name, runs the
// entry's action: the settings switches, the language and the client's
// commands here, the window's own actions through OnAction.
class TMainMenus : public QObject
{
    Q_OBJECT
public:
    // settings may be null. services: the client the client's entries command.
    TMainMenus(QMenuBar& bar, QMenu& trayMenu, TGlobalConfig* settings, TCallServices& services,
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

    // The window's actions (folders, exit, pages, colours, window state).
    std::function<void(TMenuAction action)> OnAction;

private:
    void Dispatch(const QAction& action);
    // True when the action is the menus' own and was run.
    bool RunOwnAction(TMenuAction action, int tag);

    QMenuBar& bar;
    QMenu& trayMenu;
    TGlobalConfig* settings;
    TCallServices& services;
    QPointer<QAction> stayOnTopAction;
};
