// The main window on the offscreen platform with the program's real parts: the
// settings in a private home, the hub, the language tables, the call audio
// engine and its recorder, and the simulated VoIP client on a private bus.

#include "MainWindowSupport.h"
#include "PanelTestSupport.h"
#include "SkypeTestBus.h"
#include "hub/WindowCommands.h"

#include "AudioFixtures.h"
#include "OnlineTestSupport.h"
#include "audio/AudioDevice.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "online/OnlineConstants.h"
#include "online/UrlHandler.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "skype/SkypeManager.h"
#include "ui/AboutControl.h"
#include "ui/AppMainForm.h"
#include "ui/AudioSettingPage.h"
#include "ui/ConfirmDialog.h"
#include "ui/HHMenuButtonControl.h"
#include "ui/HHMenuButtonTipControl.h"
#include "ui/MenuTables.h"
#include "ui/MsgBannerControl.h"
#include "ui/OnlineCheckControl.h"
#include "ui/RecordAndPlayControl.h"
#include "ui/RecordSettingPage.h"
#include "ui/StatusControl.h"
#include "ui/TrayIcon.h"
#include "ui/UiConstants.h"
#include "unit/LinkCallback.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"
#include "voice/SoundTest.h"
#include "voice/VirtualCallController.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

namespace {

// Fixture for every test below: it opens the real main window on a private bus, and each test
// builds its case from the config, the simulated client and the hub, then checks the widgets and
// the stored settings.
class MainFormTest : public PanelTest
{
protected:
    // The recorder and the sound effect are wired into the engine here, before any window is
    // opened, so the window starts with an engine that can already record and play effects.
    MainFormTest()
    {
        config->SetEnableAppFlash(false);
        engine.SetRecorder(&recorder);
        engine.SetSoundEffect(&effect);
    }

    // Tests install show hooks that capture their locals or this, so the hook is emptied here to
    // keep a later dialog from calling into a finished test.
    ~MainFormTest() override { TConfirmForm::SetShowHook({}); }

    // The simulated client, then the window attached to it.
    void Open(const QStringList& simArguments = {})
    {
        // The client joins the bus before the window connects, so the attach that the window
        // starts finds it already answering.
        sim = std::make_unique<TSimulatedClient>(bus, simArguments);
        ASSERT_TRUE(sim->IsReady()) << sim->Output().toStdString();
        // The window, the services and the connection are built by the shared support code. Open
        // then shows and activates the window so visibility checks and menu actions behave as they
        // do for a user.
        OpenMainWindow(services, window, engine, recorder, bus.Connect());
        window->show();
        window->activateWindow();
        // The manager may not exist yet right after opening, so the wait checks for null before
        // asking whether it has attached.
        ASSERT_TRUE(WaitUntil([this] {
            TSkypeManager* manager = services->SkypeManager();
            return manager && manager->IsAttached();
        }));
    }

    // Answers the next confirm dialogs with the given button.
    static void AnswerDialogsWith(int result)
    {
        // Ok, Yes and No each map to their own button, and any other value falls through to
        // Cancel. The click is queued rather than made directly, so it runs from the event loop
        // after the hook has returned and the dialog is up.
        TConfirmForm::SetShowHook([result](TConfirmForm& form) {
            QPushButton* button = result == UiConstant::ResultOk    ? form.BtnOk()
                                  : result == UiConstant::ResultYes ? form.BtnYes()
                                  : result == UiConstant::ResultNo  ? form.BtnNo()
                                                                    : form.BtnCancel();
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        });
    }

    // A new QSettings is built on each call, so a test reads what the window wrote to the ini file
    // rather than a value held in memory.
    QSettings Stored() const { return QSettings(TGlobalConfig::SettingsPath(), QSettings::IniFormat); }

    // The action is looked up by its object name anywhere under the menu bar, and the result is
    // null when no such entry exists.
    QAction* MenuEntry(const char* name) const { return window->menuBar()->findChild<QAction*>(name); }

    // The result lists the menu bar's top-level action texts first and then every checkbox's text.
    // Because the order depends only on the widget tree, two languages give lists whose positions
    // match one to one.
    QStringList VisibleTexts() const
    {
        QStringList texts;
        for (QAction* action : window->menuBar()->actions())
            texts << action->text();
        for (auto* box : window->findChildren<QCheckBox*>())
            texts << box->text();
        return texts;
    }

    // Declaration order matters: the writer is built on the pool and the recorder on the writer,
    // so each must already exist when the next is constructed. Destruction runs the other way, so
    // the window goes first.
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TSoundEffect effect;
    TCallAudioEngine engine;
    // The link handler is built with a callback that returns true for any URL.
    TUrlHandler links{[](const QUrl&) { return true; }};
    TPrivateBus bus;
    // Tests that reopen the window reset these in the order window, services, client, so nothing
    // is left pointing at a client that is already gone.
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TCallServices> services;
    std::unique_ptr<TAppMainForm> window;
};

// Each case asks for a page and expects the page shown, whether the caption tip is visible, and
// the caption's title number. Pages 1 and 2 show the tip; page 0 and page 3 hide it.
TEST_F(MainFormTest, PagesShowTheirCaptionOnlyOnTheSettingPages)
{
    Open();
    struct Case
    {
        int asked;
        int shown;
        bool tip;
        int title;
    };
    // Out-of-range requests fall back to page 0. Asking for 7 or for -1 gives page 0 with title
    // 154, just as asking for 0 does.
    for (const Case& item : {Case{0, 0, false, 154}, Case{1, 1, true, 156}, Case{2, 2, true, 158},
                             Case{3, 3, false, 160}, Case{7, 0, false, 154}, Case{-1, 0, false, 154}}) {
        SCOPED_TRACE(item.asked);
        window->ShowPage(item.asked);
        EXPECT_EQ(window->CurrentPage(), item.shown);
        EXPECT_EQ(window->PageTip()->isVisible(), item.tip);
        EXPECT_EQ(window->PageTip()->Caption()->TitleNumber, item.title);
        // The selection is asserted before it is dereferenced, since a null selected entry would
        // crash the comparison on the next line.
        ASSERT_TRUE(window->NavMenu()->Selected());
        EXPECT_EQ(window->NavMenu()->Selected()->Number(), item.shown);
    }
    // A click on a list entry is the user's way between pages.
    TOptionsNode* record = window->NavMenu()->Entries().at(2);
    ClickLink(*window->NavMenu(), record);
    EXPECT_EQ(window->CurrentPage(), 2);
}

// Each checkbox is paired with the ini key it writes, spelled exactly as stored, capital letters
// included.
TEST_F(MainFormTest, SettingControlsWriteAtOnce)
{
    Open();
    struct Case
    {
        const char* control;
        const char* key;
    };
    for (const Case& item : {Case{"cbAutoRecord", "autorecord"}, Case{"cbRecordChanged", "recordchanged"},
                             Case{"cbRecordNotMixed", "recordnotmixed"}, Case{"cbNotifyContact", "notifycontact"},
                             Case{"cbShareFileLocalPlay", "shareinglocalplay"},
                             Case{"cbShareingMuteMic", "ShareingMuteMic"}, Case{"cbSaveTestFile", "savetestfile"}}) {
        SCOPED_TRACE(item.control);
        auto* box = window->findChild<QCheckBox*>(item.control);
        ASSERT_TRUE(box);
        const bool before = box->isChecked();
        // Two clicks each have to reach the file on their own, and together they return the
        // setting to its starting value, so the next case and the next test start unchanged.
        box->click();
        EXPECT_EQ(Stored().value(item.key).toBool(), !before);
        box->click();
        EXPECT_EQ(Stored().value(item.key).toBool(), before);
    }
}

TEST_F(MainFormTest, UncheckingCompressionAlsoUnchecksDeletingTheWav)
{
    // Both options start on, so turning compression off must turn deleting the wav off as well,
    // both on the page and in the file.
    config->SetRecordCompressed(true);
    config->SetRecordDeleteWav(true);
    Open();
    TRecordSettingPage* page = window->RecordPage();
    ASSERT_TRUE(page->cbRecordDeleteWav->isChecked());
    page->cbCompressed->click();
    EXPECT_FALSE(page->cbRecordDeleteWav->isChecked());
    EXPECT_FALSE(Stored().value("recordcompressed").toBool());
    EXPECT_FALSE(Stored().value("recorddeletewav").toBool());
}

TEST_F(MainFormTest, LanguageMenuChecksTheCurrentLanguageAndSwitchesEveryText)
{
    // Languages 5 and 4 are each stored and the window is rebuilt for them. In each menu, only the
    // item whose tag maps to the current language index may be checked.
    for (int language : {5, 4}) {
        SCOPED_TRACE(language);
        SelectLanguage(language);
        // The window is rebuilt rather than switched, so the menu is created from the stored
        // language the way it is at program start.
        window.reset();
        services.reset();
        sim.reset();
        Open();
        auto* menu = window->menuBar()->findChild<QMenu*>(QString(MenuNames::Language) + "_menu");
        ASSERT_TRUE(menu);
        for (QAction* item : menu->actions()) {
            EXPECT_EQ(item->isChecked(), MenuTables::LanguageIndexOfTag(item->data().toInt()) == language)
                << item->objectName().toStdString();
        }
    }

    SelectLanguage(0);
    window.reset();
    services.reset();
    sim.reset();
    Open();
    // A finalised recording puts a status text on the recorder bar, so there is a status line to
    // be translated in the new language.
    emit recorder.stateChanged(RecordState::Finalised, 1);
    const QString englishStatus = window->ChangeVoicePage()->RecorderBar()->StatusText();
    const QStringList english = VisibleTexts();
    // This proves English is the active table before the switch, so the later comparisons are
    // between two real languages.
    ASSERT_TRUE(english.contains("Record calls automatically"));
    // German from the menu, as the user picks it.
    ASSERT_TRUE(window->RunMenuEntry("sLANGUAGE_GERMAN_CAPTION"));
    // Settle lets the queued retranslation finish before any text is read.
    Settle();
    // The status line is said again in the new language.
    EXPECT_EQ(window->ChangeVoicePage()->RecorderBar()->StatusText(), LanguageText(137));
    EXPECT_NE(window->ChangeVoicePage()->RecorderBar()->StatusText(), englishStatus);
    const QStringList german = VisibleTexts();
    // Equal lengths mean index i names the same widget in both lists, which the loop below relies
    // on.
    EXPECT_EQ(german.size(), english.size());
    for (int i = 0; i < english.size(); ++i) {
        // The client's name and the notification box (English in five tables) stay.
        if (!english.at(i).isEmpty() && english.at(i) != "Notification after call" && english.at(i) != "Skype") {
            EXPECT_NE(german.at(i), english.at(i));
        }
    }
    EXPECT_EQ(window->menuBar()->actions().first()->text(), LanguageText(267));
    // German is stored as language index 2.
    EXPECT_EQ(Stored().value("language").toInt(), 2);

    // Arabic mirrors the window: the page list moves to the right edge.
    EXPECT_LT(window->NavMenu()->x(), window->width() / 2);
    ASSERT_TRUE(window->RunMenuEntry("sLANGUAGE_ARABIC_CAPTION"));
    Settle();
    EXPECT_GT(window->NavMenu()->x(), window->width() / 2);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

TEST_F(MainFormTest, TrayMenuShowsOneSeparatorWhereItsTableHoldsThree)
{
    Open();
    // aboutToShow is emitted by hand because the tray menu fills itself from that signal. The
    // shape writes "-" for each separator and the object name for every other entry.
    window->TrayMenu()->aboutToShow();
    QStringList shape;
    for (QAction* action : window->TrayMenu()->actions())
        shape << (action->isSeparator() ? QString("-") : action->objectName());
    EXPECT_EQ(shape,
              (QStringList{"sMAINMENU_OPENMAINFORM", "-", "sMENU_HOMEPAGE", "sMENU_ABOUT", "-", "sMAINMENU_EXIT"}));
    // "About" shows the About page and brings the window back.
    window->hide();
    // The window is hidden first, so the check also proves that the About entry makes it visible
    // again.
    ASSERT_TRUE(window->RunMenuEntry("sMENU_ABOUT"));
    EXPECT_EQ(window->CurrentPage(), 3);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainFormTest, DefaultColourResetsTheBoardColour)
{
    // A non-default colour and style are set up first, so that the reset has something to undo.
    config->SetBoardColor(0x123456);
    config->SetBackgroundStyle(1);
    Open();
    ASSERT_TRUE(window->RunMenuEntry("sMENU_DEFAULTCOLOR"));
    // The default colour has 250 in each of its three bytes: 250 + 250·256 + 250·65536 = 16448250.
    EXPECT_EQ(Stored().value("board_color").toInt(), 250 | (250 << 8) | (250 << 16));
    EXPECT_EQ(Stored().value("backgroundstyle").toInt(), 0);
    EXPECT_TRUE(WaitUntil([this] { return window->isVisible(); }));
}

TEST_F(MainFormTest, ClientMenuSendsEachCommandWithItsConfirmFirst)
{
    Open();
    struct Case
    {
        const char* entry;
        const char* command;
        int answer; // 0: no dialog
        bool sent;
    };
    // Answer 0 means no confirm dialog is expected. Each clearing command appears twice: Cancel
    // must send nothing and OK must send the command.
    const Case cases[] = {
        {"sMAINMENU_SKYPE_MINI", "MINIMIZE", 0, true},
        {"sMAINMENU_SKYPE_SLIENT", "SET SILENT_MODE", 0, true},
        {"sMAINMENU_SKYPE_PROFILE", "OPEN PROFILE", 0, true},
        {"sMAINMENU_SKYPE_CONFERENCE", "OPEN CONFERENCE", 0, true},
        {"sMAINMENU_SKYPE_FINDCONTACT", "OPEN SEARCH", 0, true},
        {"sMAINMENU_SKYPE_BLOCKCONTACT", "OPEN BLOCKEDUSERS", 0, true},
        {"sMAINMENU_SKYPE_IMPORTCONTACT", "OPEN IMPORTCONTACTS", 0, true},
        {"sMAINMENU_SKYPE_VIDEOTEST", "OPEN VIDEOTEST", 0, true},
        {"sMAINMENU_SKYPE_CLEARCHAT", "CLEAR CHATHISTORY", UiConstant::ResultCancel, false},
        {"sMAINMENU_SKYPE_CLEARCHAT", "CLEAR CHATHISTORY", UiConstant::ResultOk, true},
        {"sMAINMENU_SKYPE_CLEARVOICEMAIL", "CLEAR VOICEMAILHISTORY", UiConstant::ResultCancel, false},
        {"sMAINMENU_SKYPE_CLEARVOICEMAIL", "CLEAR VOICEMAILHISTORY", UiConstant::ResultOk, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.entry) + " answer " + std::to_string(item.answer));
        int dialogs = 0;
        // The hook counts the dialogs it sees and answers each with OK or Cancel from the case. It
        // holds references to dialogs and item, which live only for this pass of the loop.
        TConfirmForm::SetShowHook([&dialogs, &item](TConfirmForm& form) {
            ++dialogs;
            QPushButton* button = item.answer == UiConstant::ResultOk ? form.BtnOk() : form.BtnCancel();
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        });
        // Commands are matched by substring and counted before and after, because an earlier case
        // may already have sent the same command.
        const qsizetype before = sim->Commands().filter(item.command).size();
        ASSERT_TRUE(window->RunMenuEntry(item.entry));
        EXPECT_EQ(dialogs, item.answer ? 1 : 0);
        if (item.sent) {
            EXPECT_TRUE(WaitUntil([&] { return sim->Commands().filter(item.command).size() > before; }));
        } else {
            // For the negative cases the test waits a fixed time and then checks that the count
            // has not grown.
            Pump(300);
            EXPECT_EQ(sim->Commands().filter(item.command).size(), before);
        }
    }
}

// In automatic mode the virtual microphone is for a desktop without the
// client: a client on the bus is waited for, not raced.
TEST_F(MainFormTest, AutomaticModeMakesTheVirtualMicrophoneOnlyWithoutAnAnsweringClient)
{
    // Automatic mode is set before any window opens, because the window decides about the virtual
    // microphone while it opens.
    config->SetCallAudioMode(TGlobalConfig::kCallAudioAutomatic);
    struct Case
    {
        const char* what;
        std::optional<QStringList> client;
        bool runningAtOnce;
        bool runningSettled;
    };
    // No client means the virtual call is running at once. An attaching client keeps it off
    // throughout. A client that refuses the attach leaves it off at first and running once the
    // refusal is handled.
    const Case cases[] = {
        {"no client", std::nullopt, true, true},
        {"a client that attaches", QStringList{}, false, false},
        {"a client that refuses", QStringList{"--attach", "refuse"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        services.reset();
        sim.reset();
        // nullopt starts no client at all, while an empty list starts one with default arguments.
        if (c.client) {
            sim = std::make_unique<TSimulatedClient>(bus, *c.client);
            ASSERT_TRUE(sim->IsReady()) << sim->Output().toStdString();
        }
        OpenMainWindow(services, window, engine, recorder, bus.Connect());
        EXPECT_EQ(services->VirtualCalls()->IsRunning(), c.runningAtOnce);
        // The wait allows up to 5000 for the settled state. The state is checked again after
        // Settle so that it is known not to flip back afterwards.
        EXPECT_EQ(WaitUntil([&] { return services->VirtualCalls()->IsRunning() == c.runningSettled; }, 5000), true);
        Settle();
        EXPECT_EQ(services->VirtualCalls()->IsRunning(), c.runningSettled);
    }
}

TEST_F(MainFormTest, ClientEntriesWaitForTheClientExceptStart)
{
    // The client refuses the attach, so the window stays unattached. The readiness of the client
    // is not asserted here.
    sim = std::make_unique<TSimulatedClient>(bus, QStringList{"--attach", "refuse"});
    OpenMainWindow(services, window, engine, recorder, bus.Connect());
    Settle();
    // PrepareMenu brings the client menu up to date as it would be just before the user opens it.
    window->PrepareMenu(MenuNames::Skype);
    auto* menu = window->menuBar()->findChild<QMenu*>(MenuNames::Skype);
    ASSERT_TRUE(menu);
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator()) {
            // Every entry that is not a separator must be disabled, except the one that starts the
            // client.
            EXPECT_EQ(item->isEnabled(), item->objectName() == MenuNames::SkypeStart)
                << item->objectName().toStdString();
        }
    }
}

TEST_F(MainFormTest, LinksReachTheClientAndSayWhatItCannotDo)
{
    Open({"--user", "me.user"});
    // The links are handed in with program trust. The call link must reach the client as a CALL
    // command naming the partner.
    EXPECT_EQ(links.HandleLink("kelvo?call:partner.bob", TLinkTrust::Program), TUrlHandler::TOutcome::Done);
    EXPECT_TRUE(WaitUntil([this] { return !sim->Commands().filter("CALL partner.bob").isEmpty(); }));
    // The client's interface has no command that ends it.
    EXPECT_EQ(links.HandleLink("kelvo?shutdown:skype", TLinkTrust::Program), TUrlHandler::TOutcome::Unavailable);
}

TEST_F(MainFormTest, NoticesFollowTheTrayTipSettingExceptErrors)
{
    // Tray tips are switched off before opening, so ordinary notices must not produce a balloon
    // while errors still do.
    config->SetShowTrayTip(false);
    Open();
    TTrayIconW* tray = window->TrayIcon();
    const int before = tray->BalloonCount();
    emit recorder.stateChanged(RecordState::Finalised, 1);
    EXPECT_EQ(tray->BalloonCount(), before);
    // With tips off, the notice still reaches the status line of the recorder bar.
    EXPECT_EQ(window->ChangeVoicePage()->RecorderBar()->StatusText(), LanguageText(137));
    // A failed attach raises an error balloon even though tips are off.
    window->HandleCommand(CommandCode(WindowCommand::AttachFailed), 0);
    EXPECT_EQ(tray->BalloonCount(), before + 1);
    EXPECT_EQ(tray->Kind(), TTrayIconW::Error);
    EXPECT_EQ(tray->BalloonText(), LanguageText(105));
    emit recorder.stateChanged(RecordState::Failed, 1);
    EXPECT_EQ(tray->BalloonCount(), before + 2);
    EXPECT_EQ(tray->BalloonText(), LanguageText(138));

    // The setting is read again for each notice, so switching it on mid-test makes the next
    // finalised recording show an information balloon with a 30000 timeout.
    config->SetShowTrayTip(true);
    emit recorder.stateChanged(RecordState::Finalised, 1);
    EXPECT_EQ(tray->BalloonCount(), before + 3);
    EXPECT_EQ(tray->Kind(), TTrayIconW::Information);
    EXPECT_EQ(tray->BalloonTimeout(), 30000);
}

TEST_F(MainFormTest, CallShowsInTheTrayTipAndHoldsTheProgramOpen)
{
    config->SetAutoRecord(false);
    Open({"--user", "me.user"});
    // The second space-separated field of the client's reply is taken as the call id: a reply of
    // the form "WORD 12 REST" gives 12.
    const int id = sim->Control("call incoming partner.bob").section(' ', 1).toInt();
    sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    // Attaching the call is asynchronous, so the test waits for it before reading the tray tip.
    ASSERT_TRUE(WaitUntil([this] { return engine.IsCallAttached(); }));
    const QString tip = window->TrayIcon()->Tip();
    EXPECT_TRUE(tip.contains(LanguageText(106))) << tip.toStdString();
    EXPECT_TRUE(tip.contains("me.user")) << tip.toStdString();

    // Exit during a call is refused and says why; the close button hides.
    EXPECT_FALSE(window->RequestExit());
    EXPECT_EQ(window->TrayIcon()->BalloonText(), LanguageText(115));
    // The close button only hides the window here; IsQuitting stays false.
    window->close();
    EXPECT_FALSE(window->IsQuitting());

    // Switching the change off during a call asks first; Cancel keeps it on.
    AnswerDialogsWith(UiConstant::ResultCancel);
    window->ToggleVoiceChange();
    EXPECT_TRUE(config->EnableFunc());
    AnswerDialogsWith(UiConstant::ResultOk);
    window->ToggleVoiceChange();
    EXPECT_FALSE(config->EnableFunc());
    EXPECT_FALSE(window->StatusBar()->EnabledState());
    // The engine turns the change off asynchronously, so this waits for it. The tray tip then
    // drops the call text it showed before.
    EXPECT_TRUE(WaitUntil([this] { return !engine.VoiceChangeOn(); }));
    EXPECT_FALSE(window->TrayIcon()->Tip().contains(LanguageText(106)));
}

TEST_F(MainFormTest, RestoreRequestNeedsItsExactPair)
{
    Open();
    window->hide();
    // Only the second value 5 together with 4 restores the window. The pair 4 and 6 returns 0 and
    // leaves it hidden.
    EXPECT_EQ(window->HandleMessage(4025, 4, 6), 0u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->HandleMessage(4025, 4, 5), 1u);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainFormTest, UpgradeEntryTurnsTheCheckOnAndStartsIt)
{
    config->SetAutoUpgrade(false);
    Open();
    // The listener collects every upgrade command sent on the hub. The entry must store the
    // setting, show page 3 and send exactly one command, code 0.
    TEventSource listener("test", &hub);
    QList<int> commands;
    listener.OnUpgradeCommand = [&commands](TEventSource&, int code) { commands << code; };
    ASSERT_TRUE(window->RunMenuEntry("sMAINMENU_HELP_UPGRADE"));
    EXPECT_TRUE(Stored().value("autoupgrade").toBool());
    EXPECT_EQ(window->CurrentPage(), 3);
    EXPECT_EQ(commands, QList<int>{0});
}

TEST_F(MainFormTest, StayOnTopIsStoredAndAppliedAtTheNextStart)
{
    Open();
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(window->RunMenuEntry("sMAINMENU_ITEMS_TOOLS_STAYONTOP"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Stored().value("stayontop").toBool());
    // The window is rebuilt so the stored flag, not the running window, is what sets the hint and
    // checks the menu entry.
    window.reset();
    services.reset();
    sim.reset();
    Open();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(MenuEntry("sMAINMENU_ITEMS_TOOLS_STAYONTOP")->isChecked());
}

// The voice test, the record button and the play card, with a file as the
// microphone (the sound-server test plays them through real devices).
class MainFormVoiceTest : public MainFormTest
{
protected:
    // A pitch level other than 0 lets the voice test start without a confirm dialog, as the
    // normal-pitch test shows. The file is named in the environment before any window opens, so
    // the audio input reads it.
    MainFormVoiceTest()
    {
        config->SetPitchLevel(6);
        const QString tone = folder.filePath("tone.wav");
        AudioFixtures::WriteWav(tone, AudioFixtures::Tone(200.0, 2.0, 16000, 12000.0), 16000, 1);
        qputenv(AudioDevices::kInputFileVariable, tone.toUtf8());
    }
    // The variable is removed so that later tests open the usual input device again.
    ~MainFormVoiceTest() override { qunsetenv(AudioDevices::kInputFileVariable); }

    // The window without the client: the test is not tied to a call.
    void OpenWithoutClient()
    {
        OpenMainWindow(services, window, engine, recorder, bus.Connect());
        window->show();
    }

    // Counts the confirm dialogs and answers each with the button.
    void CountDialogsAnswering(int result)
    {
        // The dialogs count belongs to the fixture and is never reset, so a second call keeps
        // counting from the first. This is why the tests expect 1 and then 2.
        TConfirmForm::SetShowHook([this, result](TConfirmForm& form) {
            ++dialogs;
            QPushButton* button = result == UiConstant::ResultOk ? form.BtnOk() : form.BtnCancel();
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        });
    }

    // A call of the simulated client in progress, attached by the program.
    void CallInProgress()
    {
        // The same steps as in the call test above: an incoming call, its id from the reply, then
        // the call put in progress and attached by the engine.
        const int id = sim->Control("call incoming partner.bob").section(' ', 1).toInt();
        sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
        ASSERT_TRUE(WaitUntil([this] { return engine.IsCallAttached(); }));
    }

    // The temporary folder holds the tone and the test recordings, and is removed along with the
    // fixture.
    QTemporaryDir folder;
    int dialogs = 0;
};

TEST_F(MainFormVoiceTest, TestWithoutTheClientStopsItselfAtSixtyFiveSeconds)
{
    OpenWithoutClient();
    std::vector<int> progress;
    TEventSource listener("test", &hub);
    // The progress events are collected in order, so the test can check both the steps and where
    // they stop.
    listener.OnVoiceTestProgress = [&progress](TEventSource&, int seconds) { progress.push_back(seconds); };

    window->ChangeVoicePage()->TestButton()->click();
    ASSERT_TRUE(window->ChangeVoicePage()->IsVoiceTestRunning());
    // The tick interval is shortened after the start, so the counted seconds pass quickly.
    // Progress arrives at every fifth second, giving 13 values from 5 to 65, where the test stops
    // itself.
    window->ChangeVoicePage()->SoundTest()->SetTickInterval(5);
    ASSERT_TRUE(WaitUntil([this] { return !window->ChangeVoicePage()->IsVoiceTestRunning(); }));
    EXPECT_EQ(progress, (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65}));
    // After the automatic stop the status line shows text 169 and the button goes back to its
    // start caption. The saved test file exists and can be played.
    EXPECT_EQ(window->ChangeVoicePage()->RecorderBar()->StatusText(), LanguageText(169));
    EXPECT_EQ(window->ChangeVoicePage()->TestButton()->text(), LanguageText(47));
    EXPECT_TRUE(window->ChangeVoicePage()->PlayTestButton()->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(window->ChangeVoicePage()->LastTestFile()));
}

TEST_F(MainFormVoiceTest, StatusLineCountsTheSecondsOfTheTest)
{
    OpenWithoutClient();
    window->ChangeVoicePage()->TestButton()->click();
    ASSERT_TRUE(window->ChangeVoicePage()->IsVoiceTestRunning());
    window->ChangeVoicePage()->SoundTest()->SetTickInterval(5);
    // Connected after the window: sees the status line each second left it.
    QStringList shown;
    // Slots connected to one signal run in the order they were connected. This one comes after the
    // window's own slot, so it reads the status line that slot has just written.
    QObject::connect(window->ChangeVoicePage()->SoundTest(), &TSoundTest::Ticked, window.get(),
                     [this, &shown](quint32) { shown << window->ChangeVoicePage()->RecorderBar()->StatusText(); });
    ASSERT_TRUE(WaitUntil([&shown] { return shown.size() >= 3; }));
    // The seconds are written as minutes and two-digit seconds after text 96, so the first three
    // ticks read 0:01, 0:02 and 0:03.
    EXPECT_EQ(shown.mid(0, 3),
              QStringList({LanguageText(96) + " 0:01", LanguageText(96) + " 0:02", LanguageText(96) + " 0:03"}));
    // A second click on the running test stops it straight away.
    window->ChangeVoicePage()->TestButton()->click();
    EXPECT_FALSE(window->ChangeVoicePage()->IsVoiceTestRunning());
}

TEST_F(MainFormVoiceTest, NormalPitchAsksBeforeTestingAndCancelDoesNothing)
{
    // At pitch 0 the test button asks first. Cancel leaves it idle and its caption unchanged,
    // while OK starts the test; the dialog count goes 1 then 2.
    config->SetPitchLevel(0);
    OpenWithoutClient();
    CountDialogsAnswering(UiConstant::ResultCancel);
    window->ChangeVoicePage()->TestButton()->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(window->ChangeVoicePage()->IsVoiceTestRunning());
    EXPECT_EQ(window->ChangeVoicePage()->TestButton()->text(), LanguageText(47));

    CountDialogsAnswering(UiConstant::ResultOk);
    window->ChangeVoicePage()->TestButton()->click();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(window->ChangeVoicePage()->IsVoiceTestRunning());
}

TEST_F(MainFormVoiceTest, CallStopsARunningTestAndNoTestStartsDuringIt)
{
    config->SetAutoRecord(false);
    Open();
    window->ChangeVoicePage()->TestButton()->click();
    ASSERT_TRUE(window->ChangeVoicePage()->IsVoiceTestRunning());
    // With the client there the minute's limit does not apply.
    window->ChangeVoicePage()->SoundTest()->SetTickInterval(2);
    // The predicate is never true, so the wait is simply a 400 pause. The test must still be
    // running afterwards, because the limit does not apply while the client is present.
    WaitUntil([] { return false; }, 400);
    EXPECT_TRUE(window->ChangeVoicePage()->IsVoiceTestRunning());

    // A call in progress stops the running test and puts the button's caption back.
    CallInProgress();
    ASSERT_TRUE(WaitUntil([this] { return !window->ChangeVoicePage()->IsVoiceTestRunning(); }));
    EXPECT_EQ(window->ChangeVoicePage()->TestButton()->text(), LanguageText(47));

    // During the call a click shows a dialog, yet even when it is answered with OK no test starts.
    CountDialogsAnswering(UiConstant::ResultOk);
    window->ChangeVoicePage()->TestButton()->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(window->ChangeVoicePage()->IsVoiceTestRunning());
}

TEST_F(MainFormVoiceTest, RecordButtonRecordsTheCallAndTheCardOffersTheFileUntilDeleted)
{
    config->SetAutoRecord(false);
    config->SetRecordCompressed(false);
    Open();
    CallInProgress();
    TRecordAndPlayControl* bar = window->ChangeVoicePage()->RecorderBar();
    // The button reads text 130 when idle and 131 while recording.
    EXPECT_EQ(bar->RecordButton()->text(), LanguageText(130));

    bar->RecordButton()->click();
    ASSERT_TRUE(WaitUntil([this] { return engine.RecordState() == RecordState::Recording; }));
    EXPECT_EQ(bar->RecordButton()->text(), LanguageText(131));
    // The recording runs for 1500 so that there is audio after the header. Finishing the file may
    // take longer, so the next wait allows up to 20000.
    WaitUntil([] { return false; }, 1500);
    bar->RecordButton()->click();
    ASSERT_TRUE(WaitUntil([bar] { return !bar->RecordFile().isEmpty(); }, 20000));
    EXPECT_TRUE(WaitUntil([bar] { return bar->RecordButton()->text() == LanguageText(130); }));
    const QString file = bar->RecordFile();
    // A canonical PCM WAV header takes 44 bytes, so a larger file holds some samples.
    EXPECT_TRUE(QFileInfo(file).size() > 44) << file.toStdString();
    EXPECT_TRUE(bar->PlayButton()->isEnabled());
    // The caller owns the built menu and deletes it. With a file present, every entry that is not
    // a separator is enabled.
    QMenu* menu = bar->BuildMenu();
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->isSeparator() || action->isEnabled());
    delete menu;

    // Delete asks first: Cancel keeps the file, OK removes it.
    CountDialogsAnswering(UiConstant::ResultCancel);
    // Delete asks through a confirm dialog. Cancel leaves the file in place; OK removes it, clears
    // the bar's file and disables play and every menu entry.
    bar->RunMenuEntry("sRECORD_DELETE");
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFileInfo::exists(file));
    CountDialogsAnswering(UiConstant::ResultOk);
    bar->RunMenuEntry("sRECORD_DELETE");
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(bar->RecordFile().isEmpty());
    EXPECT_FALSE(bar->PlayButton()->isEnabled());
    menu = bar->BuildMenu();
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->isSeparator() || !action->isEnabled());
    delete menu;
}

TEST_F(MainFormVoiceTest, CopyPutsTheRecordingOnTheClipboardAsAFileList)
{
    OpenWithoutClient();
    // The space in the file name means the clipboard has to carry a properly encoded local-file
    // URL.
    const QString file = folder.filePath("call one.wav");
    AudioFixtures::WriteWav(file, AudioFixtures::Tone(300.0, 0.2, 16000, 8000.0), 16000, 1);
    // Setting a file by hand enables the play button without any recording having been made.
    window->ChangeVoicePage()->RecorderBar()->SetRecordFile(file);
    EXPECT_TRUE(window->ChangeVoicePage()->RecorderBar()->PlayButton()->isEnabled());
    CountDialogsAnswering(UiConstant::ResultOk);
    // Copying asks once, then puts exactly one URL for the file on the clipboard as a uri-list.
    window->ChangeVoicePage()->RecorderBar()->RunMenuEntry("sRECORD_COPYTOCLIPBOARD");
    EXPECT_EQ(dialogs, 1);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
}

// The online services with the whole window: a loopback server as the vendor's.
class MainFormOnlineTest : public MainFormTest
{
protected:
    MainFormOnlineTest()
    {
        // The web host setting points at the loopback server's base URL. The downloads go to a
        // folder under the private home.
        config->WriteText(TGlobalConfig::kWebHostSetting, server.Url(QString()));
        OnlineTest::PrepareServices(online, home.path() + "/Downloads");
    }
    // The base class's window and services are destroyed only after this class's members.
    // Resetting them here ends them before the server, the online services and the log they use
    // are gone.
    ~MainFormOnlineTest() override
    {
        window.reset();
        services.reset();
    }

    static QString BannerText(TAppMainForm& form)
    {
        TMsgBannerControl* banner = form.AboutPanel()->Banner();
        // With no banner the text is "(none)", so a missing banner shows up in the compared list
        // instead of crashing the read.
        return banner ? banner->Line()->GetPlainText() : QString("(none)");
    }

    TLocalHttpServer server;
    TOnlineServices online{&hub};
    // The log records the hub messages that the online services send, for the tests to count.
    OnlineTest::THubLog log{hub};
};

TEST_F(MainFormOnlineTest, ServerMessagesRotateInTheBannerAndTheStatusBar)
{
    using namespace OnlineTest;
    config->SetAutoUpgrade(false);
    // The first group joins five messages with "*****". A second group holds one later message,
    // which the seven turns checked below never reach.
    const QString first = Message("One", "https://one.example/") + "*****" + Message("Two", "https://two.example/") +
                          "*****" + Message("No link", "") + "*****" + Message("Three", "https://three.example/") +
                          "*****" + Message("Short id", "https://id.example/", "m1");
    server.SetRoute(MessagePath(), Answer(MessageReply({first, Message("Later group", "https://later.example/")})));
    // What both displays show after each turn of the clock.
    QStringList banner, status;
    TEventSource watcher("watcher", &hub);
    // Only Next codes are collected, and only while a window exists, since the hub may send before
    // Open or after the window is gone.
    watcher.OnServerMessage = [&](TEventSource&, int code) {
        if (code != ServerMessageCode::Next || !window)
            return;
        // Read once every display has had its turn.
        QMetaObject::invokeMethod(
            &hub,
            [&] {
                banner.append(BannerText(*window));
                status.append(window->StatusBar()->MessageText()->GetPlainText());
            },
            Qt::QueuedConnection);
    };
    Open();
    // Seven turns are gathered before the banner's geometry is checked.
    ASSERT_TRUE(WaitUntil([&] { return banner.size() >= 7; }));
    ASSERT_NE(window->AboutPanel()->Banner(), nullptr);
    EXPECT_EQ(window->AboutPanel()->Banner()->height(), TMsgBannerControl::kHeight);
    // QRect::bottom is top + height - 1, so this puts the banner flush with the bottom edge of the
    // about panel.
    EXPECT_EQ(window->AboutPanel()->Banner()->geometry().bottom(), window->AboutPanel()->height() - 1);
    // A message without a link is not shown: the one before it stays.
    const QStringList expected = {"One", "Two", "Two", "Three", "One", "Two", "Two"};
    // The rotation wraps back to One after Three. One fetch was enough for all seven turns.
    EXPECT_EQ(banner.mid(0, 7), expected);
    EXPECT_EQ(status.mid(0, 7), expected);
    EXPECT_EQ(server.Requests(MessagePath()), 1);

    // The banner's link goes to the link handler as a text from outside.
    QString clicked;
    // The trust starts as Program, so the check below sees that the handler was called with
    // Outside.
    TLinkTrust trust = TLinkTrust::Program;
    SetGlobalLinkHandler([&](const QString& target, TLinkTrust from) {
        clicked = target;
        trust = from;
    });
    window->ShowPage(3);
    TMsgBannerControl* shown = window->AboutPanel()->Banner();
    ASSERT_TRUE(shown->isVisible());
    ClickLink(*shown, shown->Line()->FirstChild);
    // The global handler is cleared right after the click, so later code never calls a lambda
    // holding this test's locals.
    SetGlobalLinkHandler({});
    EXPECT_TRUE(clicked.startsWith("kelvo?url:https://")) << clicked.toStdString();
    EXPECT_EQ(trust, TLinkTrust::Outside);

    // A failed fetch takes the banner away and clears the status bar.
    hub.Send(HubMessage::ServerMessage, ServerMessageCode::Failed);
    EXPECT_EQ(window->AboutPanel()->Banner(), nullptr);
    EXPECT_TRUE(window->StatusBar()->MessageText()->GetPlainText().isEmpty());
}

TEST_F(MainFormOnlineTest, StartsAndRetriesWithTheServerUnreachable)
{
    QTcpServer closed;
    // A port is taken and then released, so connecting to it is refused while the config still
    // names it.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    config->WriteText(TGlobalConfig::kWebHostSetting, QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    Open();
    // Both keep trying in the background while the window goes on as usual.
    ASSERT_TRUE(WaitUntil([&] {
        return log.Count(log.VersionChecks, {VersionCheck::Begins, 0}) >= 2 &&
               log.ServerMessages.count(ServerMessageCode::Failed) >= 2;
    }));
    window->ShowPage(3);
    EXPECT_EQ(window->CurrentPage(), 3);
    EXPECT_EQ(window->AboutPanel()->Banner(), nullptr);
    // The check line stays at text 225, and no failed version check is logged.
    EXPECT_EQ(window->AboutPanel()->OnlineCheck()->TextNumber(), 225) << "an automatic check is not shown on the line";
    EXPECT_FALSE(log.VersionChecks.contains({VersionCheck::Failed, 0}));
}

TEST_F(MainFormOnlineTest, HelpMenuChecksAndSwitchesTheAutomaticCheck)
{
    using namespace OnlineTest;
    // Server messages and the automatic check are both off. The check route answers with a fixed
    // reply.
    config->WriteBool(TGlobalConfig::kServerMessagesSetting, false);
    config->SetAutoUpgrade(false);
    server.SetRoute(CheckPath(), Answer(CheckReply("0000")));
    Open();
    EXPECT_EQ(server.Requests(CheckPath()), 0) << "no automatic check while it is switched off";
    window->PrepareMenu(MenuNames::Help);
    EXPECT_FALSE(MenuEntry(MenuNames::HelpAutoCheck)->isChecked());

    // The upgrade entry switches the automatic check on, stores it, shows page 3 and runs a check
    // that ends with text 227.
    ASSERT_TRUE(window->RunMenuEntry(MenuNames::HelpUpgrade));
    EXPECT_TRUE(config->AutoUpgrade());
    EXPECT_TRUE(Stored().value("autoupgrade").toBool());
    EXPECT_EQ(window->CurrentPage(), 3);
    EXPECT_TRUE(WaitUntil([&] { return window->AboutPanel()->OnlineCheck()->TextNumber() == 227; }));
    EXPECT_TRUE(log.VersionChecks.contains({VersionCheck::Latest, 1}));

    // The automatic-check entry toggles the setting, first off and then on again. Message fetching
    // stays off throughout.
    ASSERT_TRUE(window->RunMenuEntry(MenuNames::HelpAutoCheck));
    EXPECT_FALSE(config->AutoUpgrade());
    EXPECT_FALSE(Stored().value("autoupgrade").toBool());
    window->PrepareMenu(MenuNames::Help);
    EXPECT_FALSE(MenuEntry(MenuNames::HelpAutoCheck)->isChecked());
    ASSERT_TRUE(window->RunMenuEntry(MenuNames::HelpAutoCheck));
    EXPECT_TRUE(config->AutoUpgrade());
    EXPECT_EQ(server.Requests(MessagePath()), 0) << "messages switched off";
}

TEST_F(MainFormOnlineTest, AcceptedOfferDownloadsTheInstallerWithoutRunningIt)
{
    using namespace OnlineTest;
    config->WriteBool(TGlobalConfig::kServerMessagesSetting, false);
    const QString marker = home.path() + "/installer-ran";
    // The installer route serves the marker file, and the check reply points at that route on the
    // loopback server.
    server.SetRoute("/get/quorvix-2.9.run", Answer(MarkerInstaller(marker, 30000)));
    server.SetRoute(CheckPath(), Answer(CheckReply("0005 " + server.Url("/get/quorvix-2.9.run").toUtf8())));
    TOnlineServices::TTimings timings = QuickTimings();
    // Equal minimum and maximum give the check one fixed delay of 300.
    timings.CheckMinDelayMs = timings.CheckMaxDelayMs = 300;
    online.SetTimings(timings);
    // The hook answers OK to the offer. It is installed before Open, because the check may ask at
    // any point after the window opens.
    AnswerDialogsWith(UiConstant::ResultOk);
    Open();
    TOnlineCheckControl* line = window->AboutPanel()->OnlineCheck();
    // The window shows the saved file in its folder; here only the notice is kept.
    QString saved;
    // The callback takes the saved path in place of the window's usual showing of the file in its
    // folder.
    line->OnInstallerSaved = [&](const QString& path, const QString&) { saved = path; };
    ASSERT_TRUE(WaitUntil([&] { return line->TextNumber() == 354; }, 20000)) << line->TextNumber();
    EXPECT_EQ(window->CurrentPage(), 3);
    EXPECT_EQ(line->SavedInstaller(), home.path() + "/Downloads/quorvix-2.9.run");
    EXPECT_EQ(saved, line->SavedInstaller());
    // The size shown, 29.3 KB, matches 30000 bytes counted at 1024 bytes per KB.
    EXPECT_TRUE(line->PlainText().contains("quorvix-2.9.run (29.3 KB)")) << line->PlainText().toStdString();
    EXPECT_TRUE(window->isVisible()) << "the program goes on";
    // The marker would exist only if the installer had been run, so its absence shows the download
    // was only saved.
    EXPECT_FALSE(QFile::exists(marker)) << "the downloaded installer was run";
}

} // namespace
