/*
 * The main window: it builds the header, the navigation menu, the stacked pages, the status bar
 * and the tray icon with its menus, then wires them to TCallServices and the hub's event source.
 * Hub commands, menu actions, dropped sound files and version-check results all come through here,
 * and most are passed on to the services or the pages. Notices appear as a balloon beside a
 * control when the window is in front, and as a tray balloon otherwise. Two flags, exiting and
 * quitting, decide whether closing the window ends the program or only hides it to the tray.
 */
#include "AppMainForm.h"

#include "AboutControl.h"
#include "AudioSettingPage.h"
#include "BoardColour.h"
#include "ChangeVoicePage.h"
#include "ChangerControl.h"
#include "ConfirmDialog.h"
#include "EmotionLibraryPanel.h"
#include "FlashPanel.h"
#include "FormDownloadEmotion.h"
#include "HHMenuButtonControl.h"
#include "HHMenuButtonTipControl.h"
#include "HintBalloon.h"
#include "LanguageDirection.h"
#include "MainMenus.h"
#include "MySelfHeader.h"
#include "OnlineCheckControl.h"
#include "RecordAndPlayControl.h"
#include "RecordSettingPage.h"
#include "StatusControl.h"
#include "TextFormat.h"
#include "TrayIcon.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "call/RecordingStatus.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"
#include "online/OnlineServices.h"
#include "online/UrlHandler.h"
#include "services/CallServices.h"
#include "unit/HyperlinkControl.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

using namespace UiConstant;

namespace {

// One row of the page table: the list entry's picture and caption, the
// caption strip's title and description.
struct TPageRow
{
    // Image and Caption go to the navigation menu's AddPageEntry; TipTitle and TipDescription go
    // to the caption strip's SetCaption in ShowPage.
    int Image;
    int Caption;
    int TipTitle;
    int TipDescription;
    // The settings pages show their title and description in a strip above them.
    bool CaptionStrip;
};
// Indexed by page number, in the order CreateControls adds the pages to the stack: 0
// changeVoicePage, 1 audioPage, 2 recordPage, 3 aboutPanel. So ShowPage(3) shows the about panel,
// and only pages 1 and 2 get the caption strip.
constexpr TPageRow kPages[TAppMainForm::kPageCount] = {
    {1023, 149, 154, 155, false},
    {1024, 150, 156, 157, true},
    {1025, 151, 158, 159, true},
    {1027, 153, 160, 161, false},
};
// Pixel gaps LayOutWindow leaves below the page area, to its right, and between the navigation
// menu and the page.
constexpr int kPageBottomMargin = 45;
constexpr int kPageRightMargin = 10;
constexpr int kPageGap = 2;
// The width given to every control-anchored balloon, and the three icon kinds passed as Balloon's
// icon.
constexpr int kBalloonWidth = 260;
constexpr int kBalloonInformation = 0;
constexpr int kBalloonError = 1;
constexpr int kBalloonWarning = 2;
// How long ColorChanged waits before it brings back a window it hid.
constexpr int kColourRestoreDelayMs = 200;
// Checked against the lower-cased suffix in DroppableFile, so "Song.MP3" is accepted.
const QStringList kDroppableExtensions = {"mp3", "wav", "wma", "flac", "ogg"};

} // namespace

// Each step uses what the step before it built: the pages must exist before
// LoadSettingsIntoControls fills them, and the menus from CreateTray must exist before ApplyTexts
// rebuilds them.
TAppMainForm::TAppMainForm(TCallServices& callServices, bool autoStart, QWidget* parent)
    : QMainWindow(parent), services(callServices), engine(callServices.Engine()), settings(callServices.Settings())
{
    setObjectName("TMainForm.QRX");
    CreateControls();
    LoadSettingsIntoControls();
    CreateTray();
    SubscribeToHub();
    ApplyTexts();
    // The zero-delay timer makes the hide run once control returns to the event loop, after
    // construction has finished.
    if (autoStart)
        QTimer::singleShot(0, this, &TAppMainForm::HideToTray);
    setAcceptDrops(true);
    // Registers this window as the services' view; the destructor clears it again.
    services.SetView(this);
    connect(&services, &TCallServices::clientConnected, header, &TMySelfHeader::ClientConnected);
    connect(&services, &TCallServices::flashFeatureSwitched, changeVoicePage->FlashPanel(), &QWidget::setVisible);
    connect(&services, &TCallServices::ended, this, [](int exitCode) { QCoreApplication::exit(exitCode); });
    connect(audioPage, &TAudioSettingPage::callAudioModeChanged, &services, &TCallServices::ApplyCallAudioMode);
    pageHost->SetReady(true);
    if (settings) {
        // The stored choice holds from the start, as the menu's check mark shows.
        if (settings->StayOnTop())
            SetStayOnTop(true);
        const QString testFolder = settings->SaveTestFilePath();
        // Warns when the record folder is not writable, or when saving test files is on and a
        // non-empty test folder is not writable. An empty test folder is never checked. The dialog
        // is deferred like the auto-start hide.
        if (!TUtils::CanWriteFolder(TGlobalConfig::CurrentRecordFolder()) ||
            (settings->SaveTestFile() && !testFolder.isEmpty() && !TUtils::CanWriteFolder(testFolder)))
            QTimer::singleShot(0, this, [this] {
                ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false,
                              LanguageText(329), LanguageText(328));
            });
    }
}

// Teardown detaches this window from the services before the pages go, so no callback reaches a
// half-destroyed window.
TAppMainForm::~TAppMainForm()
{
    CloseBalloons();
    services.SetView(nullptr);
    events.reset();
    // Clearing the handler stops the hub from calling HandleCommand on this object once it is
    // gone.
    if (TEventManager* hub = services.Hub())
        hub->SetMainWindowHandler({});
    // The pages go while the host they ask is still there.
    delete std::exchange(pageControl, nullptr);
}

// ---------------------------------------------------------------- construction

void TAppMainForm::CreateControls()
{
    // The client area has a fixed size, and LayOutWindow takes every position from that size.
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setAutoFillBackground(true);
    setCentralWidget(client);
    client->setFixedSize(kClientWidth, kClientHeight);

    header = new TMySelfHeader(client);
    pageTip = new THHMenuButtonTipControl(client);
    navMenu = new THHMenuButtonControl(client);
    // A null entry, or one whose number lies outside 0..kPageCount-1, changes nothing.
    navMenu->OnChange = [this](TOptionsNode* entry) {
        if (entry && entry->Number() >= 0 && entry->Number() < kPageCount)
            ShowPage(entry->Number());
    };
    pageControl = new QStackedWidget(client);
    pageControl->setObjectName("PageControl1");

    changeVoicePage =
        new TChangeVoicePage(*this, *this, *services.FlashFeature(), services.Recording(), services.Hub(),
                             {settings, services.SoundLibrary(), services.SoundEffect(), services.Links()});
    TFlashPanel* flashPanel = changeVoicePage->FlashPanel();
    flashPanel->OnToggleFeature = [this] { ToggleFlashFeature(); };
    flashPanel->OnTrayNotice = [this](const QString& text) { ShowTrayWarning(text, true, 3); };
    // The host's quit callback sets exiting before QuitInOrder, in the same way as the
    // CloseProgram command, so closeEvent then accepts the close instead of hiding to the tray.
    pageHost = std::make_unique<TPageHost>(*this, *this, services, [this] {
        exiting = true;
        QuitInOrder();
    });
    audioPage = new TAudioSettingPage(*pageHost);
    audioPage->setObjectName("tsShare");
    recordPage = new TRecordSettingPage(*pageHost);
    recordPage->setObjectName("tsRecorder");
    aboutPanel = new TAboutControl;
    aboutPanel->setObjectName("tsAbout");
    // The order of addition fixes the stack indices that kPages and ShowPage rely on.
    for (QWidget* page : {static_cast<QWidget*>(changeVoicePage), static_cast<QWidget*>(audioPage),
                          static_cast<QWidget*>(recordPage), static_cast<QWidget*>(aboutPanel)})
        pageControl->addWidget(page);

    statusBar = new TStatusControl(client);
    statusBar->setFixedHeight(StatusBarHeight);
    statusBar->OnSwitchClick = [this] { ToggleVoiceChange(); };
    statusBar->SetEnabledState(EnableFunc());
    // Both lambdas capture the online service pointer as it is now. When it is null, no rotation
    // starts and picking a message yields an empty choice.
    statusBar->StartServerMessages = [online = services.Online()] {
        if (online)
            online->StartRotation();
    };
    statusBar->PickServerMessage = [online = services.Online()](int index) {
        return online ? online->PickMessage(index) : TServerMessageChoice{};
    };
    aboutPanel->OnlineCheck()->OnInstallerSaved = [this](const QString& path, const QString& notice) {
        ShowTrayInfo(notice, true, 3);
        pageHost->ShowFileInFolder(path);
    };

    // SetNumber stores the page index that navMenu's OnChange hands back to ShowPage.
    for (int number = 0; number < kPageCount; ++number)
        navMenu->AddPageEntry(kPages[number].Image, kPages[number].Caption)->SetNumber(number);
    setTabOrder(navMenu, pageControl);
    ShowPage(0);
    ShowStatus(StatusText(16));
}

void TAppMainForm::LoadSettingsIntoControls()
{
    // Colours are set before the pages load their settings, and each page also gets the colour
    // through its own ApplyColors.
    ApplyColors();
    changeVoicePage->LoadSettings();
    audioPage->LoadSettings();
    recordPage->LoadSettings();
}

void TAppMainForm::CreateTray()
{
    trayIcon = new TTrayIconW(this);
    trayMenu = new QMenu(this);
    trayMenu->setObjectName("TrayMenu");
    // The menus fill both the window's menu bar and the tray menu, and every chosen entry arrives
    // at RunMenuAction.
    menus = new TMainMenus(*menuBar(), *trayMenu, settings, services, this);
    menus->OnAction = [this](TMenuAction action) { RunMenuAction(action); };
    trayIcon->SetPopupMenu(trayMenu);
    trayIcon->OnClick = [this] { RestoreWindow(); };
    trayIcon->SetVisible(true);
}

void TAppMainForm::SubscribeToHub()
{
    TEventManager* hub = services.Hub();
    // With no hub, no command handler is installed, but the event source is still created with the
    // null hub.
    if (hub)
        hub->SetMainWindowHandler([this](qintptr code, qintptr argument) { HandleCommand(code, argument); });
    events = std::make_unique<TEventSource>("TAppMainForm", hub);
    events->OnLanguageChanged = [this](TEventSource&) { ApplyTexts(); };
    events->OnVoiceEngineState = [this](TEventSource&, int state) {
        // When the state's low byte is 2, any sound effect is stopped and the stored effect state
        // resets to 0 before the controls refresh.
        if ((state & 0xff) == 2) {
            StopSoundEffect();
            soundEffectState = 0;
        }
        RefreshControls();
        UpdateTrayTip();
    };
    events->OnSoundEffectState = [this](TEventSource&, int code) {
        // Only the low byte is kept; MayHide and DroppableFile compare it with
        // TSoundEffect::StateLoading.
        soundEffectState = code & 0xff;
        changeVoicePage->ShowSoundEffectState(soundEffectState, engine.VoiceChangeOn(), currentSoundPath);
        UpdateTrayTip();
    };
    connect(&services.Recording(), &TRecordingStatus::stateChanged, this, [this] {
        RefreshControls();
        UpdateTrayTip();
    });
    // A call that becomes active ends a voice test.
    connect(&services, &TCallServices::clientCallStarted, changeVoicePage, &TChangeVoicePage::StopVoiceTest);
    // Codes 1 to 3 select status texts 221 + code; code 2, for example, shows text 223. Other
    // codes are ignored.
    events->OnPlayerState = [this](TEventSource&, int code, int) {
        if (code >= 1 && code <= 3)
            ShowStatus(StatusText(quint16(221 + code)));
    };
    // After the call tracking has switched the engine.
    events->OnVoiceChangeSwitched = [this](TEventSource&, int) {
        // The refresh waits one turn of the event loop instead of running inside the notification.
        QTimer::singleShot(0, this, [this] {
            RefreshControls();
            UpdateTrayTip();
        });
    };
    events->OnVersionCheck = [this](TEventSource&, int code, int flag) { OnVersionCheck(code, flag); };
    events->OnServerMessage = [this](TEventSource&, int code) {
        // Once exiting is set, server messages no longer reach the about panel.
        if (!exiting)
            aboutPanel->ShowServerMessage(code, services.Online());
    };
}

// ---------------------------------------------------------------- pages and layout

void TAppMainForm::ShowPage(int n)
{
    // Out-of-range numbers fall back to the first page, so ShowPage(7) shows page 0.
    if (n < 0 || n >= kPageCount)
        n = 0;
    currentPage = n;
    pageControl->setCurrentIndex(n);
    pageTip->SetCaption(kPages[n].TipTitle, kPages[n].TipDescription);
    navMenu->SelectPageEntry(n);
    // The layout depends on currentPage, which decides whether the caption strip takes room.
    LayOutWindow();
}

void TAppMainForm::LayOutWindow()
{
    QWidget* client = centralWidget();
    if (!client)
        return;
    const int width = client->width();
    const int height = client->height();
    const bool mirrored = LanguageIsRightToLeft();
    const int headerHeight = TMySelfHeader::kHeight;
    header->setGeometry(0, 0, width, headerHeight);
    // The navigation menu is never narrower than kNavMenuWidth, even if its own minimum width is
    // smaller.
    const int navWidth = std::max(kNavMenuWidth, navMenu->minimumWidth());
    const int bodyHeight = height - headerHeight - StatusBarHeight;
    navMenu->setGeometry(MirroredRect(QRect(0, headerHeight, navWidth, bodyHeight), width, mirrored));
    pageTip->setGeometry(MirroredRect(QRect(navWidth, headerHeight, width - navWidth, bodyHeight), width, mirrored));
    statusBar->setGeometry(0, height - StatusBarHeight, width, StatusBarHeight);
    const bool withTip = kPages[currentPage].CaptionStrip;
    pageTip->setVisible(withTip);
    // On pages 1 and 2 the page begins below the strip, at the header height plus the strip's
    // minimum height; on pages 0 and 3 it begins right under the header.
    const int top = headerHeight + (withTip ? pageTip->minimumHeight() : 0);
    const int left = navWidth + kPageGap;
    pageControl->setGeometry(MirroredRect(
        QRect(left, top, width - left - kPageRightMargin, height - top - kPageBottomMargin), width, mirrored));
    // pageTip covers the same body area as the page, so lowering it and raising pageControl keeps
    // the page drawn on top of it.
    pageTip->lower();
    pageControl->raise();
}

void TAppMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayOutWindow();
}

void TAppMainForm::ApplyColors()
{
    // Without settings the default board colour is used. The colour goes into the palette of the
    // window, the client and two of the pages, with auto fill turned on so the palette is painted.
    const int value = settings ? settings->BoardColor() : TGlobalConfig::kDefaultBoardColor;
    const QColor colour = BgrColour(value);
    SetSharedColor(TColour(value));
    for (QWidget* widget : {static_cast<QWidget*>(this), centralWidget(), static_cast<QWidget*>(audioPage),
                            static_cast<QWidget*>(recordPage)}) {
        if (!widget)
            continue;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    changeVoicePage->ApplyColors(colour);
    audioPage->ApplyColors(colour);
    recordPage->ApplyColors(colour);
    update();
}

void TAppMainForm::ApplyTexts()
{
    // The direction is set first, so the LayOutWindow at the end already mirrors for the new
    // language.
    ApplyLanguageDirection();
    setWindowTitle(TUtils::GetTitle(false));
    QApplication::setApplicationDisplayName(TUtils::GetTitle(false));
    audioPage->ApplyTexts();
    recordPage->ApplyTexts();
    changeVoicePage->ApplyTexts();
    // statusText is a callback, so calling it again yields the current status in the new language.
    if (statusText)
        changeVoicePage->SetStatusText(statusText());
    for (TOptionsNode* entry : navMenu->Entries())
        entry->ApplyTexts();
    navMenu->update();
    UpdateTrayTip();
    // The menus are rebuilt with the window's actual stay-on-top flag, so the check mark matches
    // it.
    menus->BuildMainMenu(windowFlags() & Qt::WindowStaysOnTopHint);
    LayOutWindow();
}

// ---------------------------------------------------------------- menus

void TAppMainForm::PrepareMenu(const QString& topLevelName)
{
    menus->PrepareMenu(topLevelName);
}

bool TAppMainForm::RunMenuEntry(const QString& name)
{
    return menus->RunEntry(name);
}

void TAppMainForm::RunMenuAction(TMenuAction action)
{
    switch (action) {
    case TMenuAction::OpenRecordFolder:
        pageHost->OpenFolder(TGlobalConfig::CurrentRecordFolder());
        break;
    case TMenuAction::OpenSoundFolder:
        if (settings)
            pageHost->OpenFolder(settings->GetEmotionPath());
        break;
    case TMenuAction::Exit:
        RequestExit();
        break;
    case TMenuAction::EnableFlash:
        ToggleFlashFeature();
        break;
    case TMenuAction::StayOnTop: {
        // The toggle starts from the window's current flag, not from the stored setting.
        const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
        if (settings)
            settings->SetStayOnTop(on);
        SetStayOnTop(on);
        break;
    }
    case TMenuAction::ShowAbout:
        ShowPage(3);
        break;
    case TMenuAction::Upgrade:
        if (settings)
            settings->SetAutoUpgrade(true);
        RestoreWindow();
        ShowPage(3);
        if (TEventManager* hub = services.Hub())
            hub->Send(HubMessage::UpgradeCommand, 0);
        break;
    case TMenuAction::OpenHomePage:
        OpenWebSite();
        break;
    case TMenuAction::SelectColor:
        ChooseColor();
        break;
    case TMenuAction::DefaultColor:
        // The check is needed because ColorChanged writes to settings without testing it.
        if (settings)
            ColorChanged(TGlobalConfig::kDefaultBoardColor);
        break;
    case TMenuAction::OpenMainWindow:
        RestoreWindow();
        break;
    case TMenuAction::ShowAboutInFront:
        ShowPage(3);
        RestoreWindow();
        break;
    default:
        break;
    }
}

void TAppMainForm::ChooseColor()
{
    if (!settings)
        return;
    // The dialog opens with the stored colour, and cancelling it returns an invalid colour, which
    // changes nothing.
    const QColor chosen = QColorDialog::getColor(BgrColour(settings->BoardColor()), this);
    if (chosen.isValid())
        ColorChanged(BgrValue(chosen));
}

void TAppMainForm::ColorChanged(int value)
{
    // Requires settings to be non-null; both callers check this first.
    settings->SetBackgroundStyle(0);
    settings->SetBoardColor(value);
    SetSharedColor(TColour(value));
    ApplyColors();
    // Hiding and restoring makes every control repaint in the new colour.
    const bool wasVisible = isVisible();
    HideToTray();
    QTimer::singleShot(kColourRestoreDelayMs, this, [this, wasVisible] {
        if (wasVisible)
            RestoreWindow();
    });
}

void TAppMainForm::OpenWebSite()
{
    if (TUrlHandler* links = services.Links())
        links->HandleLink(QStringLiteral("kelvo?url:") + LanguageText(182), TLinkTrust::Program);
}

void TAppMainForm::SetStayOnTop(bool on)
{
    // Returning when nothing changes avoids the hide and show that changing the flag causes.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    const bool wasVisible = isVisible();
    const QPoint where = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flag hides the window: put it back where it was.
    if (wasVisible) {
        move(where);
        show();
    }
    menus->SetStayOnTopChecked(on);
}

// ---------------------------------------------------------------- messages

void TAppMainForm::OnVersionCheck(int code, int flag)
{
    // Codes 0 and 2 are reported only when flag is non-zero, codes 3 and 4 only when it is zero;
    // every other combination does nothing.
    const bool asked = flag != 0;
    if (code == 0 && asked) {
        ShowTrayError(LanguageText(119), 3);
    } else if (code == 2 && asked) {
        ShowTrayInfo(LanguageText(118), true, 3);
    } else if (code == 3 && !asked) {
        if (ConfirmDialog(this, InformationIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                          LanguageText(121), LanguageText(120)) == ResultOk) {
            ShowPage(3);
            RestoreWindow();
            if (TEventManager* hub = services.Hub())
                hub->Send(HubMessage::UpgradeCommand, 1);
        }
    } else if (code == 4 && !asked) {
        ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(123),
                      LanguageText(122));
        OpenWebSite();
        // Going through HandleCommand means the program closes after kCloseDelayMs.
        HandleCommand(CommandCode(WindowCommand::CloseProgram), 0);
    }
}

quint32 TAppMainForm::HandleCopyData(quint32, const QByteArray& data)
{
    // Drops the final byte of the data. For example "P1abc" plus one trailing byte becomes "P1abc"
    // and opens "abc", while exactly "P1" returns 0.
    const QByteArray text = data.left(data.size() - 1);
    qInfo().noquote() << "hand-over received:" << QString::fromUtf8(text);
    if (text.startsWith("P1") && text.size() > 2) {
        // A "P1" link: the sound download window opens it.
        TFormDownloadEmotion::OpenDownload(QString::fromUtf8(text.mid(2)));
        return 1;
    }
    return 0;
}

quint32 TAppMainForm::HandleMessage(quint32 message, quint32 wParam, quint32 lParam)
{
    // All three values must match; any other message returns 0 and is left alone.
    if (message == kRestoreMessage && wParam == kRestoreWParam && lParam == kRestoreLParam) {
        RestoreWindow();
        return 1;
    }
    return 0;
}

void TAppMainForm::HandleCommand(qintptr code, qintptr argument)
{
    qInfo().noquote() << "main window command:" << code << argument;
    // Unknown codes fall through to the default case and are only logged.
    switch (WindowCommand(code)) {
    case WindowCommand::AttachFailed:
    case WindowCommand::DetachFailed:
        ShowTrayError(LanguageText(105), 3);
        break;
    case WindowCommand::ToggleRecording:
        ToggleRecording();
        break;
    case WindowCommand::VoiceTestState:
        changeVoicePage->VoiceTestState(int(argument));
        break;
    case WindowCommand::TestPlayerState:
        changeVoicePage->TestPlayerState(int(argument));
        break;
    case WindowCommand::CloseProgram:
        // The delay lets the current message finish before the ordered shutdown begins.
        QTimer::singleShot(kCloseDelayMs, this, [this] {
            exiting = true;
            QuitInOrder();
        });
        break;
    case WindowCommand::Minimize:
        if (MayHide())
            showMinimized();
        break;
    case WindowCommand::Maximize:
        showMaximized();
        break;
    case WindowCommand::Restore:
        RestoreWindow();
        break;
    case WindowCommand::Close:
        if (MayHide())
            HideToTray();
        break;
    default:
        break;
    }
}

void TAppMainForm::QuitInOrder()
{
    // quitting is set before the services end, so any close that comes after it is accepted.
    quitting = true;
    services.EndInOrder();
}

bool TAppMainForm::RequestExit()
{
    changeVoicePage->StopVoiceTest();
    // Exit is refused while the services report a block, and the notice names the kind of block.
    // By then only the voice test has been stopped.
    if (const TCallServices::TExitBlock block = services.ExitBlock(); block != TCallServices::TExitBlock::None) {
        ShowTrayInfo(LanguageText(block == TCallServices::TExitBlock::CallAttached ? 115 : 139), true, 3);
        return false;
    }
    // The test file is thrown away only once the exit is certain.
    changeVoicePage->DiscardTestFile();
    exiting = true;
    QuitInOrder();
    return true;
}

bool TAppMainForm::EnableFunc() const
{
    return settings && settings->EnableFunc();
}

bool TAppMainForm::MayHide()
{
    // While a sound effect is loading, minimizing and hiding are refused, with a notice instead.
    if (soundEffectState == TSoundEffect::StateLoading) {
        ShowTrayInfo(LanguageText(45), false, 3);
        return false;
    }
    return true;
}

void TAppMainForm::closeEvent(QCloseEvent* event)
{
    // The title bar's close button hides the window to the tray; only the
    // Exit entries end the program.
    if (exiting || quitting) {
        event->accept();
        return;
    }
    // Ignoring the event keeps the window alive.
    event->ignore();
    if (MayHide())
        HideToTray();
}

void TAppMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Balloons are closed whenever the window becomes minimized.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        CloseBalloons();
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        UpdateTrayTip();
}

void TAppMainForm::RestoreWindow()
{
    qInfo().noquote() << "restore requested";
    // Clearing only the minimized bit keeps other window states such as maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    changeVoicePage->ChangerPanel()->update();
}

void TAppMainForm::HideToTray()
{
    CloseBalloons();
    // The window is hidden only when the tray icon is really shown; otherwise it is minimized so
    // it can still be reached.
    if (trayIcon && trayIcon->IsShownInTray())
        hide();
    else
        showMinimized();
}

// ---------------------------------------------------------------- actions

bool TAppMainForm::SkypeAttached() const
{
    return services.IsAttached();
}

int TAppMainForm::ActiveCallCount() const
{
    return services.ActiveCallCount();
}

void TAppMainForm::ToggleVoiceChange()
{
    if (!settings)
        return;
    // When the function is off, a press only turns it on. A press while it is on turns it off, and
    // during active calls it first asks, and stops if the user does not confirm.
    if (!settings->EnableFunc()) {
        settings->SetEnableFunc(true);
        return;
    }
    if (ActiveCallCount() > 0 && ConfirmDialog(this, AttentionIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60,
                                               AgainNone, false, LanguageText(310), LanguageText(309)) != ResultOk)
        return;
    settings->SetEnableFunc(false);
}

void TAppMainForm::NoticeAt(QWidget* control, int placement, quint16 text)
{
    // Shows a balloon next to the control when the window is in front, otherwise the same text as
    // a tray error.
    if (IsWindowInFront())
        Balloon(control, kBalloonError, placement, LanguageText(text));
    else
        ShowTrayError(LanguageText(text), 3);
}

void TAppMainForm::ToggleRecording()
{
    using Toggle = TCallServices::TRecordingToggle;
    const Toggle result = services.ToggleRecording();
    // NotAttached shows text 113, NoCall 114 and Disabled 163 next to the recorder bar. Other
    // results show nothing, apart from Failed.
    if (result == Toggle::NotAttached || result == Toggle::NoCall || result == Toggle::Disabled)
        NoticeAt(changeVoicePage->RecorderBar(), 1,
                 result == Toggle::NotAttached ? 113
                 : result == Toggle::NoCall    ? 114
                                               : 163);
    else if (result == Toggle::Failed)
        ShowTrayError(LanguageLines({328, 329}), 3);
}

void TAppMainForm::SendSound(const QString& file, int fromLibrary)
{
    // When the function is disabled the user gets a notice; when the services cannot send, nothing
    // happens at all.
    if (!EnableFunc()) {
        NoticeAt(changeVoicePage->SoundGrid(), 0, 163);
        return;
    }
    if (!services.CanSendSound())
        return;
    // The dialog's result is ignored, so the sound is sent whatever the user answers.
    if (settings->ShareingLocalPlay() && settings->ShowLocalPlayTip())
        ConfirmDialog(this, AttentionIcon, ButtonsOk, TUtils::GetTitle(false), 60, AgainLocalPlayTip, true,
                      LanguageText(327), LanguageText(326));
    currentSoundPath = file;
    changeVoicePage->LibraryPanel()->SetSelectedPath(file);
    services.SendSound(file, fromLibrary != 0);
}

QString TAppMainForm::DroppableFile(const QList<QUrl>& urls) const
{
    // A file is accepted only when the library is ready, the program is attached, a call is
    // active, no effect is loading or playing, and exactly one local file with a listed suffix is
    // dragged. Any failed test returns an empty string.
    if (!changeVoicePage->IsLibraryReady() || !SkypeAttached() || ActiveCallCount() <= 0 ||
        soundEffectState == TSoundEffect::StateLoading)
        return {};
    if (services.IsSoundEffectPlaying())
        return {};
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QFileInfo file(urls.first().toLocalFile());
    if (!file.isFile() || !kDroppableExtensions.contains(file.suffix().toLower()))
        return {};
    return file.absoluteFilePath();
}

void TAppMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here produces no drop event.
    if (event->mimeData()->hasUrls() && !DroppableFile(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TAppMainForm::dropEvent(QDropEvent* event)
{
    // The test is repeated because the call or effect state may have changed since the drag
    // entered.
    const QString file = event->mimeData()->hasUrls() ? DroppableFile(event->mimeData()->urls()) : QString();
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop is accepted even when the function is off, but the sound is sent only when it is
    // on.
    if (EnableFunc()) {
        ShowPage(0);
        SendSound(file, 0);
    }
}

// ---------------------------------------------------------------- notices

bool TAppMainForm::IsWindowInFront()
{
    // All three must hold: a visible but inactive window counts as not in front.
    return isVisible() && !isMinimized() && isActiveWindow();
}

ICallTrackingView::TStatusText TAppMainForm::StatusText(quint16 textId)
{
    // The lambda keeps only the text id and looks up the text each time it is called, so the
    // result follows the current language.
    return [textId] { return LanguageText(textId); };
}

void TAppMainForm::ShowStatus(const TStatusText& text)
{
    // Kept so ApplyTexts can show the status again after a language change.
    statusText = text;
    const QString shown = text ? text() : QString();
    qInfo().noquote() << "status:" << shown;
    changeVoicePage->SetStatusText(shown);
}

void TAppMainForm::ShowTrayInfo(const QString& text, bool force, int units)
{
    qInfo().noquote() << "notice:" << text;
    // force, or the absence of settings, shows the balloon even when the tray-tip setting is off.
    if (force || !settings || settings->ShowTrayTip())
        ShowTrayBalloon(TTrayIconW::Information, text, units * 10000);
}

void TAppMainForm::ShowTrayWarning(const QString& text, bool force, int units)
{
    qInfo().noquote() << "warning notice:" << text;
    if (force || !settings || settings->ShowTrayTip())
        ShowTrayBalloon(TTrayIconW::Warning, text, units * 1000);
}

void TAppMainForm::ShowTrayError(const QString& text, int units)
{
    qInfo().noquote() << "error notice:" << text;
    // Errors ignore the tray-tip setting and are always shown.
    ShowTrayBalloon(TTrayIconW::Error, text, units * 1000);
}

void TAppMainForm::ShowTrayBalloon(int kind, const QString& text, int timeoutMs)
{
    if (trayIcon)
        trayIcon->ShowBalloon(TTrayIconW::BalloonKind(kind), TUtils::GetTitle(true), text, timeoutMs);
}

void TAppMainForm::Balloon(QWidget* control, int icon, int placement, const QString& text, bool shortLived)
{
    // The short-lived and normal balloons take the same anchor, title and width.
    if (shortLived)
        ShowShortBalloonAt(icon, TUtils::GetTitle(true), placement, control, 0, 0, kBalloonWidth, text);
    else
        ShowBalloonAt(icon, TUtils::GetTitle(true), placement, control, 0, 0, kBalloonWidth, text);
}

void TAppMainForm::ShowSwitchBalloon(const QString& text)
{
    qInfo().noquote() << "hint:" << text;
    // The hint is anchored to the status bar with placement 1.
    Balloon(statusBar, kBalloonInformation, 1, text);
}

void TAppMainForm::ShowFatalError(const QString& message, const QString& detail)
{
    ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(false), 60, AgainNone, false, detail, message);
}

void TAppMainForm::SetLevelIndicator(bool on)
{
    // When the changer panel has no level meter, nothing is switched.
    if (TAudioIndicator* meter = changeVoicePage->ChangerPanel()->LevelMeter())
        meter->SetMeasuring(on);
}

void TAppMainForm::StopSoundEffect()
{
    services.StopSoundEffect();
}

void TAppMainForm::StartFlashFeature()
{
    // The panel follows the services' flashFeatureSwitched.
    services.StartFlashFeature();
}

void TAppMainForm::ToggleFlashFeature()
{
    services.ToggleFlashFeature();
}

void TAppMainForm::RefreshControls()
{
    // The switch's enabled state follows the setting each time the voice or recording state
    // changes.
    statusBar->SetEnabledState(EnableFunc());
    services.LogCallState();
}

void TAppMainForm::UpdateTrayTip()
{
    if (!trayIcon)
        return;
    const QStringList lines = services.StateLines();
    const QString tip = lines.join(QStringLiteral("\n"));
    // The tip is always set, but it is logged only when its text differs from the current tip.
    if (tip != trayIcon->Tip())
        qInfo().noquote() << "tray tip:" << lines.join(QStringLiteral(" | "));
    trayIcon->SetTip(tip);
}
