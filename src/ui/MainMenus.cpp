/*
 * Builds the menu bar and tray menu from the menu tables and sends every click, or a RunEntry by
 * name, through Dispatch. Dispatch reads the TMenuAction stored on the QAction. RunOwnAction
 * handles setting switches, language choice, client commands and confirmed clearing, and every
 * other action goes to OnAction. Captions are read only when entries are added, so the tray menu
 * rebuilds on each opening. Each top-level menu refreshes its enabled states and check marks
 * through PrepareMenu just before it shows.
 */
#include "MainMenus.h"

#include "ConfirmDialog.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "services/CallServices.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <utility>

TMainMenus::TMainMenus(QMenuBar& menuBar, QMenu& tray, TGlobalConfig* config, TCallServices& callServices,
                       QObject* parent)
    : QObject(parent), bar(menuBar), trayMenu(tray), settings(config), services(callServices)
{
    connect(&trayMenu, &QMenu::aboutToShow, this, &TMainMenus::BuildTrayMenu);
    connect(&trayMenu, &QMenu::triggered, this, [this](QAction* action) { Dispatch(*action); });
    // Filled once now so the tray menu has entries before it is first opened.
    BuildTrayMenu();
}

void TMainMenus::BuildMainMenu(bool stayOnTop)
{
    bar.clear();
    // The old menus may be the ones whose click rebuilds the bar: they go once
    // the click is over, out of the bar's reach at once.
    for (QMenu* old : bar.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The top-level name goes on both the menu and its action, so PrepareMenu and RunEntry can
    // find them by name.
    for (const MenuTables::TTopLevel& top : MenuTables::MainMenu()) {
        QMenu* menu = bar.addMenu(LanguageText(top.Entry.Caption));
        const QString topName = QString::fromLatin1(top.Entry.Name);
        menu->setObjectName(topName);
        menu->menuAction()->setObjectName(topName);
        MenuTables::AddEntries(*menu, top.Items);
        connect(menu, &QMenu::aboutToShow, this, [this, topName] { PrepareMenu(topName); });
        connect(menu, &QMenu::triggered, this, [this, menu](QAction* action) {
            // Submenu entries are handled by their own menus.
            if (!action->menu() && action->parent() == menu)
                Dispatch(*action);
        });
    }
    using namespace MenuNames;
    // Because the old menus were taken off the bar, these findChild lookups only see the new
    // menus. The language and colour entries have no action of their own: they only hold these
    // submenus.
    if (QAction* language = bar.findChild<QAction*>(Language)) {
        auto* submenu = new QMenu(&bar);
        submenu->setObjectName(QString::fromLatin1(Language) + "_menu");
        MenuTables::AddEntries(*submenu, MenuTables::LanguageMenu());
        // Tags run 1, 2, ... in table order. With saved language 2, only tag 3 is checked. Without
        // settings, language 0 is assumed.
        const int current = settings ? settings->Language() : 0;
        int tag = 1;
        for (QAction* item : submenu->actions()) {
            item->setData(tag);
            item->setChecked(MenuTables::LanguageIndexOfTag(tag) == current);
            ++tag;
        }
        connect(submenu, &QMenu::triggered, this, [this](QAction* action) { Dispatch(*action); });
        language->setMenu(submenu);
    }
    if (QAction* colour = bar.findChild<QAction*>(Color)) {
        auto* submenu = new QMenu(&bar);
        submenu->setObjectName(QString::fromLatin1(Color) + "_menu");
        MenuTables::AddEntries(*submenu, MenuTables::ColorMenu());
        connect(submenu, &QMenu::triggered, this, [this](QAction* action) { Dispatch(*action); });
        colour->setMenu(submenu);
    }
    // Looked up anew after each rebuild. The QPointer turns null if that action is deleted.
    stayOnTopAction = bar.findChild<QAction*>(StayOnTop);
    SetStayOnTopChecked(stayOnTop);
}

void TMainMenus::BuildTrayMenu()
{
    trayMenu.clear();
    MenuTables::AddEntries(trayMenu, MenuTables::TrayMenu());
}

void TMainMenus::SetStayOnTopChecked(bool on)
{
    if (stayOnTopAction)
        stayOnTopAction->setChecked(on);
}

void TMainMenus::PrepareMenu(const QString& topLevelName)
{
    using namespace MenuNames;
    // Detached from the client, every entry except the start entry is disabled.
    if (topLevelName == QLatin1String(Skype)) {
        const bool attached = services.IsClientAttached();
        if (auto* menu = bar.findChild<QMenu*>(Skype))
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    item->setEnabled(MenuTables::MenuAction(*item) == TMenuAction::StartClient || attached);
    } else if (topLevelName == QLatin1String(Tools)) {
        // Without settings the check marks stay as they were.
        if (!settings)
            return;
        const std::pair<const char*, bool> marks[] = {{AutoRun, settings->AutoRun()},
                                                      {ShowTips, settings->ShowTrayTip()},
                                                      {EnableFlash, settings->EnableAppFlash()}};
        for (const auto& [name, on] : marks)
            if (QAction* item = bar.findChild<QAction*>(name))
                item->setChecked(on);
    } else if (topLevelName == QLatin1String(Help)) {
        if (QAction* item = bar.findChild<QAction*>(HelpAutoCheck))
            item->setChecked(settings && settings->AutoUpgrade());
    }
}

bool TMainMenus::RunEntry(const QString& name)
{
    if (!MenuTables::FindEntry(name))
        return false;
    // findChildren searches the menus and submenus under the bar. Submenu holders are skipped, so
    // for them the search ends in the tray menu.
    for (QAction* action : bar.findChildren<QAction*>(name)) {
        if (action->menu())
            continue;
        // Refreshes the owning menu first, so the enabled test below sees current state.
        if (auto* owner = qobject_cast<QMenu*>(action->parent())) {
            // The language and colour submenus are not prepared.
            if (!owner->objectName().endsWith("_menu"))
                PrepareMenu(owner->objectName());
        }
        // A disabled entry counts as found but does nothing.
        if (!action->isEnabled())
            return true;
        const TMenuAction what = MenuTables::MenuAction(*action);
        // Flips the check as a click would, before the handler runs. Language checks are left
        // alone; they come from the saved language when the bar is rebuilt.
        if (action->isCheckable() && what != TMenuAction::SelectLanguage)
            action->toggle();
        Dispatch(*action);
        return true;
    }
    // Rebuilt first so captions are current. Tray entries are matched by object name only, with no
    // enabled test.
    BuildTrayMenu();
    for (QAction* action : trayMenu.actions())
        if (action->objectName() == name) {
            Dispatch(*action);
            return true;
        }
    return false;
}

void TMainMenus::Dispatch(const QAction& action)
{
    const TMenuAction what = MenuTables::MenuAction(action);
    // Holders and separators do nothing. Actions that are not the menus' own go to OnAction, and
    // are dropped when it is unset.
    if (what == TMenuAction::None || RunOwnAction(what, action.data().toInt()))
        return;
    if (OnAction)
        OnAction(what);
}

bool TMainMenus::RunOwnAction(TMenuAction action, int tag)
{
    using namespace UiConstant;
    using Command = TCallServices::TClientCommand;
    QWidget* window = bar.window();
    // Only OK counts as confirmation; Cancel or closing the dialog returns false.
    const auto confirmed = [window](quint16 title, quint16 text, quint16 detail) {
        return ConfirmDialog(window, AttentionIcon, ButtonsOkCancel, LanguageText(title), 60, AgainNone, false,
                             LanguageText(detail), LanguageText(text)) == ResultOk;
    };
    // Entries that only forward one command to the client. They are matched before the switch.
    static const std::pair<TMenuAction, Command> commands[] = {
        {TMenuAction::MinimizeClient, Command::Minimize},
        {TMenuAction::ClientSilentMode, Command::ToggleSilentMode},
        {TMenuAction::ClientProfile, Command::OpenProfile},
        {TMenuAction::ClientConference, Command::OpenConference},
        {TMenuAction::ClientFindContact, Command::OpenFindContact},
        {TMenuAction::ClientBlockContact, Command::OpenBlockContact},
        {TMenuAction::ClientImportContacts, Command::OpenImportContacts},
        {TMenuAction::ClientVideoTest, Command::OpenVideoTest},
    };
    for (const auto& [entry, command] : commands)
        if (action == entry) {
            services.RunClientCommand(command);
            return true;
        }
    switch (action) {
    case TMenuAction::AutoRun:
        // Written, and the log-in start applied, when the program ends.
        if (settings)
            settings->SetAutoRunAtExit(!settings->AutoRun());
        // Each handled case returns true even with null settings, so these actions never reach
        // OnAction.
        return true;
    case TMenuAction::ShowTips:
        if (settings)
            settings->SetShowTrayTip(!settings->ShowTrayTip());
        return true;
    case TMenuAction::AutoCheck:
        // Takes effect from the next start; a check already waiting still runs.
        if (settings)
            settings->SetAutoUpgrade(!settings->AutoUpgrade());
        return true;
    case TMenuAction::SelectLanguage:
        // Every window re-reads its texts on the hub's language message; the
        // menu bar is rebuilt with them.
        if (settings)
            settings->SetLanguage(MenuTables::LanguageIndexOfTag(tag));
        return true;
    case TMenuAction::StartClient:
        // Any exception from starting the client is caught and shown as an error dialog instead.
        try {
            services.StartClient();
        } catch (...) {
            ConfirmDialog(window, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(325),
                          LanguageText(324));
        }
        return true;
    case TMenuAction::ClearChatHistory:
        // While detached nothing happens and no dialog appears.
        if (services.IsClientAttached() && confirmed(294, 295, 296))
            services.RunClientCommand(Command::ClearChatHistory);
        return true;
    case TMenuAction::ClearVoicemailHistory:
        if (services.IsClientAttached() && confirmed(297, 298, 299))
            services.RunClientCommand(Command::ClearVoicemailHistory);
        return true;
    default:
        // Not handled here, so Dispatch passes it to OnAction.
        return false;
    }
}
