// The menu tables and the menus built from them: every entry has its caption
// in each language table, and a click (or RunEntry by name) runs the action
// its table row names.

#include "PanelTestSupport.h"

#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "services/CallServices.h"
#include "ui/MainMenus.h"
#include "ui/MenuTables.h"
#include "voice/CallAudioEngine.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <optional>

namespace {

// Reads the table from the resource ":/lang_" plus the code. A resource that cannot be opened
// gives a table built from empty bytes rather than a failure here, so the EntryCount check in the
// test is what reports it.
tLanguageTable ShippedTable(const char* code)
{
    QFile file(QStringLiteral(":/lang_") + QLatin1String(code));
    return tLanguageTable(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

// Checks every row from AllEntries and every top-level caption of MainMenu against each table.
// Trimming means a caption of spaces counts as missing.
TEST(MenuTables, EveryEntryHasItsCaptionInEveryLanguage)
{
    const QList<TMenuTypes> entries = MenuTables::AllEntries();
    ASSERT_FALSE(entries.isEmpty());
    // These are the six codes of the settings indices 0 to 5 that PanelTest::SelectLanguage lists,
    // in the same order.
    for (const char* code : {"en", "cz", "de", "pl", "ar", "it"}) {
        const tLanguageTable table = ShippedTable(code);
        ASSERT_GT(table.EntryCount(), 0u) << code;
        for (const TMenuTypes& entry : entries)
            EXPECT_FALSE(table.Text(entry.Caption).trimmed().isEmpty()) << code << " " << entry.Name;
        for (const MenuTables::TTopLevel& top : MenuTables::MainMenu())
            EXPECT_FALSE(table.Text(top.Entry.Caption).trimmed().isEmpty()) << code << " " << top.Entry.Name;
    }
}

class MainMenusTest : public PanelTest
{
protected:
    MainMenusTest()
    {
        // The flash setting is switched off before BuildMainMenu, so the menu is built with the
        // feature off.
        config->SetEnableAppFlash(false);
        // Keeps only the last action that reached the window. Each test resets it first, so
        // has_value() tells whether a run reached OnAction at all.
        menus.OnAction = [this](TMenuAction action) { ran = action; };
        menus.BuildMainMenu(false);
    }

    // Looks in the menu bar by object name first. Tray actions are searched only after
    // BuildTrayMenu runs again, so a tray pointer returned here always comes from the newest
    // build.
    QAction* Entry(const char* name)
    {
        if (QAction* action = bar.findChild<QAction*>(name))
            return action;
        menus.BuildTrayMenu();
        for (QAction* action : tray.actions())
            if (action->objectName() == QLatin1String(name))
                return action;
        return nullptr;
    }

    // Members are built in declaration order: writer needs pool, recorder needs writer, and
    // services needs engine and recorder.
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TCallAudioEngine engine;
    // No client: its entries other than its start stay disabled.
    TCallServices services{{.Engine = engine,
                            .Recorder = recorder,
                            .Settings = config.get(),
                            .Hub = &hub,
                            .Bus = QDBusConnection(QStringLiteral("none"))}};
    QMenuBar bar;
    QMenu tray;
    // Declared after bar, tray and services, so it is built after them and destroyed before them.
    TMainMenus menus{bar, tray, config.get(), services};
    std::optional<TMenuAction> ran;
};

TEST_F(MainMenusTest, EntriesOfTheWindowReachItWithTheirAction)
{
    using namespace MenuNames;
    using A = TMenuAction;
    struct Case
    {
        const char* name;
        TMenuAction action;
    };
    // Window and tray entries are mixed. Two names may share one action: FileExit and TrayExit
    // both give Exit, and HelpHome and HomePage both give OpenHomePage.
    for (const Case& item :
         {Case{OpenRecorder, A::OpenRecordFolder}, Case{OpenEmotionFolder, A::OpenSoundFolder}, Case{FileExit, A::Exit},
          Case{StayOnTop, A::StayOnTop}, Case{EnableFlash, A::EnableFlash}, Case{HelpAbout, A::ShowAbout},
          Case{HelpUpgrade, A::Upgrade}, Case{HelpHome, A::OpenHomePage}, Case{SelectColor, A::SelectColor},
          Case{DefaultColor, A::DefaultColor}, Case{OpenMainForm, A::OpenMainWindow}, Case{HomePage, A::OpenHomePage},
          Case{TrayAbout, A::ShowAboutInFront}, Case{TrayExit, A::Exit}}) {
        SCOPED_TRACE(item.name);
        QAction* action = Entry(item.name);
        ASSERT_TRUE(action);
        // The action stored on the QAction and the table row found by name must agree.
        EXPECT_EQ(MenuTables::MenuAction(*action), item.action);
        ASSERT_TRUE(MenuTables::FindEntry(item.name));
        EXPECT_EQ(MenuTables::FindEntry(item.name)->Action, item.action);
        ran.reset();
        ASSERT_TRUE(menus.RunEntry(item.name));
        ASSERT_TRUE(ran.has_value());
        EXPECT_EQ(*ran, item.action);
        // A real click goes the same way (RunEntry made the tray menu anew).
        ran.reset();
        // Fetched again because the pointer from the last lookup may belong to the tray menu that
        // RunEntry replaced.
        action = Entry(item.name);
        ASSERT_TRUE(action);
        action->trigger();
        ASSERT_TRUE(ran.has_value());
        EXPECT_EQ(*ran, item.action);
    }
    // An unknown name is refused with false and runs nothing.
    EXPECT_FALSE(menus.RunEntry("sNO_SUCH_ENTRY"));
}

TEST_F(MainMenusTest, SettingsEntriesSwitchTheirSettingAndLanguagesSelectTheirs)
{
    using namespace MenuNames;
    struct Case
    {
        const char* name;
        std::function<bool()> read;
    };
    // Each checkable setting entry flips its own setting when run, and it does not report an
    // action to the window.
    for (const Case& item :
         {Case{AutoRun, [this] { return config->AutoRun(); }}, Case{ShowTips, [this] { return config->ShowTrayTip(); }},
          Case{HelpAutoCheck, [this] { return config->AutoUpgrade(); }}}) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(Entry(item.name) && Entry(item.name)->isCheckable());
        const bool before = item.read();
        ran.reset();
        ASSERT_TRUE(menus.RunEntry(item.name));
        EXPECT_FALSE(ran.has_value());
        EXPECT_NE(item.read(), before);
    }
    // The nth row of LanguageMenu must set the language index to n, so the table order has to
    // match the settings indices.
    int index = 0;
    for (const TMenuTypes& entry : MenuTables::LanguageMenu()) {
        SCOPED_TRACE(entry.Name);
        EXPECT_EQ(entry.Action, TMenuAction::SelectLanguage);
        ASSERT_TRUE(menus.RunEntry(entry.Name));
        EXPECT_EQ(config->Language(), index);
        ++index;
    }
    // Returns to index 0 so the language in use is English again.
    SelectLanguage(0);
}

TEST_F(MainMenusTest, ClientEntriesWaitForTheClientAndNeverReachTheWindow)
{
    using namespace MenuNames;
    // Prepares that menu so its entries exist before they are looked up.
    menus.PrepareMenu(Skype);
    for (const char* name :
         {SkypeMinimize, SkypeSilent, SkypeProfile, SkypeConference, SkypeFindContact, SkypeBlockContact,
          SkypeImportContact, SkypeVideoTest, SkypeClearChat, SkypeClearVoicemail}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Entry(name));
        // Without a client these entries are disabled. RunEntry still knows each name and returns
        // true, but nothing reaches OnAction.
        EXPECT_FALSE(Entry(name)->isEnabled());
        ran.reset();
        EXPECT_TRUE(menus.RunEntry(name));
        EXPECT_FALSE(ran.has_value());
    }
    // The start entry is the only one of this menu checked as enabled. Its action is StartClient,
    // yet running it does not reach OnAction either.
    ASSERT_TRUE(Entry(SkypeStart));
    EXPECT_TRUE(Entry(SkypeStart)->isEnabled());
    EXPECT_EQ(MenuTables::MenuAction(*Entry(SkypeStart)), TMenuAction::StartClient);
    ASSERT_TRUE(menus.RunEntry(SkypeStart));
    EXPECT_FALSE(ran.has_value());
}

} // namespace
