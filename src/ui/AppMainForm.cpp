#include "AppMainForm.h"

#include "AboutControl.h"
#include "AudioSettingPage.h"
#include "ChangeVoicePage.h"
#include "ChangerControl.h"
#include "ConfirmDialog.h"
#include "DesktopOpener.h"
#include "EmotionGrid.h"
#include "EmotionLibraryPanel.h"
#include "EmptyControl.h"
#include "FlashPanel.h"
#include "FormDownloadEmotion.h"
#include "HHMenuButtonControl.h"
#include "HHMenuButtonTipControl.h"
#include "HintBalloon.h"
#include "LanguageDirection.h"
#include "MainMenus.h"
#include "MessageBox.h"
#include "MsgBannerControl.h"
#include "MySelfHeader.h"
#include "OnlineCheckControl.h"
#include "RecordAndPlayControl.h"
#include "RecordSettingPage.h"
#include "StatusControl.h"
#include "TransferEmotionForm.h"
#include "TrayIcon.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "audio/AudioDevice.h"
#include "audio/QtAudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"
#include "library/EmotionFileManager.h"
#include "online/OnlineConstants.h"
#include "online/OnlineServices.h"
#include "online/UrlHandler.h"
#include "services/CallServices.h"
#include "skype/OwnStatusTexts.h"
#include "skype/SkypeConstants.h"
#include "unit/HyperlinkControl.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"
#include "voice/SoundTest.h"
#include "voice/SoundTestPlayer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace UiConstant;

namespace {

// One row of the page table: the list entry's picture and caption, the
// caption strip's title and description.
struct TPageRow
{
    int Image;
    int Caption;
    int TipTitle;
    int TipDescription;
    // The settings pages show their title and description in a strip above them.
    bool CaptionStrip;
};
constexpr TPageRow kPages[TAppMainForm::kPageCount] = {
    {1023, 149, 154, 155, false},
    {1024, 150, 156, 157, true},
    {1025, 151, 158, 159, true},
    {1027, 153, 160, 161, false},
};
constexpr int kPageBottomMargin = 45;
constexpr int kPageRightMargin = 10;
constexpr int kPageGap = 2;
constexpr int kBalloonWidth = 260;
constexpr int kBalloonInformation = 0;
constexpr int kBalloonError = 1;
constexpr int kBalloonWarning = 2;
constexpr int kColourRestoreDelayMs = 200;
const QStringList kDroppableExtensions = {"mp3", "wav", "wma", "flac", "ogg"};

// Settings colours are stored as Windows colour values: red in the low byte.
QColor BgrColour(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

int BgrValue(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

TGlobalConfig* Settings()
{
    return TGlobalConfig::Instance();
}

bool EnableFunc()
{
    TGlobalConfig* settings = Settings();
    return settings && settings->EnableFunc();
}

QString Lines(std::initializer_list<quint16> numbers)
{
    QStringList texts;
    for (const quint16 number : numbers)
        texts.append(LanguageText(number));
    return texts.join(QLatin1Char('\n'));
}

} // namespace

TAppMainForm::TAppMainForm(TCallServices& callServices, bool autoStart, QWidget* parent)
    : QMainWindow(parent), services(callServices), engine(callServices.Engine())
{
    setObjectName("TMainForm.QRX");
    initialised = false;
    CreateControls();
    LoadSettingsIntoControls();
    CreateTray();
    SubscribeToHub();
    ApplyTexts();
    if (autoStart)
        QTimer::singleShot(0, this, &TAppMainForm::HideToTray);
    setAcceptDrops(true);
    connect(this, &TAppMainForm::soundDownloadRequested, this,
            [](const QString& url) { TFormDownloadEmotion::OpenDownload(url); });
    services.SetView(this);
    connect(&services, &TCallServices::clientConnected, this, &TAppMainForm::ClientConnected);
    connect(&services, &TCallServices::flashFeatureSwitched, changeVoicePage->FlashPanel(), &QWidget::setVisible);
    connect(&services, &TCallServices::ended, this, [](int exitCode) { QCoreApplication::exit(exitCode); });
    connect(audioPage, &TAudioSettingPage::callAudioModeChanged, &services, &TCallServices::ApplyCallAudioMode);
    initialised = true;
    if (TGlobalConfig* settings = Settings()) {
        // The stored choice holds from the start, as the menu's check mark shows.
        if (settings->StayOnTop())
            SetStayOnTop(true);
        const QString testFolder = settings->SaveTestFilePath();
        if (!TUtils::CanWriteFolder(TUtils::GetRecordFolder()) ||
            (settings->SaveTestFile() && !testFolder.isEmpty() && !TUtils::CanWriteFolder(testFolder)))
            QTimer::singleShot(0, this, [this] {
                ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false,
                              LanguageText(329), LanguageText(328));
            });
    }
}

TAppMainForm::~TAppMainForm()
{
    CloseBalloons();
    services.SetView(nullptr);
    events.reset();
    if (TEventManager* hub = TEventManager::Instance())
        hub->SetMainWindowHandler({});
}

// ---------------------------------------------------------------- construction

void TAppMainForm::CreateControls()
{
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setAutoFillBackground(true);
    setCentralWidget(client);
    client->setFixedSize(kClientWidth, kClientHeight);

    header = new TMySelfHeader(client);
    pageTip = new THHMenuButtonTipControl(client);
    navMenu = new THHMenuButtonControl(client);
    navMenu->OnChange = [this](TOptionsNode* entry) {
        if (entry && entry->Number() >= 0 && entry->Number() < kPageCount)
            ShowPage(entry->Number());
    };
    pageControl = new QStackedWidget(client);
    pageControl->setObjectName("PageControl1");

    changeVoicePage = new TChangeVoicePage(Settings(), *this, *this, *services.FlashFeature());
    TFlashPanel* flashPanel = changeVoicePage->FlashPanel();
    flashPanel->OnToggleFeature = [this] { ToggleFlashFeature(); };
    flashPanel->OnTrayNotice = [this](const QString& text) { ShowTrayWarning(text, true, 3); };
    audioPage = new TAudioSettingPage(*this);
    audioPage->setObjectName("tsShare");
    recordPage = new TRecordSettingPage(*this);
    recordPage->setObjectName("tsRecorder");
    aboutPanel = new TAboutControl;
    aboutPanel->setObjectName("tsAbout");
    for (QWidget* page : {static_cast<QWidget*>(changeVoicePage), static_cast<QWidget*>(audioPage),
                          static_cast<QWidget*>(recordPage), static_cast<QWidget*>(aboutPanel)})
        pageControl->addWidget(page);

    statusBar = new TStatusControl(client);
    statusBar->setFixedHeight(StatusBarHeight);
    statusBar->OnSwitchClick = [this] { ToggleVoiceChange(); };
    statusBar->SetEnabledState(EnableFunc());
    statusBar->StartServerMessages = [] {
        if (TOnlineServices* online = TOnlineServices::Instance())
            online->StartRotation();
    };
    statusBar->PickServerMessage = [](int index) {
        TOnlineServices* online = TOnlineServices::Instance();
        return online ? online->PickMessage(index) : TServerMessageChoice{};
    };
    aboutPanel->OnlineCheck()->OnInstallerSaved = [this](const QString& path, const QString& notice) {
        ShowTrayInfo(notice, true, 3);
        ShowFileInFolder(path);
    };

    for (int number = 0; number < kPageCount; ++number)
        navMenu->AddPageEntry(kPages[number].Image, kPages[number].Caption)->SetNumber(number);
    setTabOrder(navMenu, pageControl);
    ShowPage(0);
    ShowStatus(StatusText(16));
}

void TAppMainForm::LoadSettingsIntoControls()
{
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
    menus = new TMainMenus(
        *menuBar(), *trayMenu, Settings(), [this] { return services.IsClientAttached(); }, this);
    menus->OnAction = [this](TMenuAction action, int tag) { RunMenuAction(action, tag); };
    trayIcon->SetPopupMenu(trayMenu);
    trayIcon->OnClick = [this] { RestoreWindow(); };
    trayIcon->SetVisible(true);
}

void TAppMainForm::SubscribeToHub()
{
    TEventManager* hub = TEventManager::Instance();
    if (hub)
        hub->SetMainWindowHandler([this](qintptr code, qintptr argument) { HandleCommand(code, argument); });
    events = std::make_unique<TEventSource>("TAppMainForm", hub);
    events->OnLanguageChanged = [this](TEventSource&) { ApplyTexts(); };
    events->OnVoiceEngineState = [this](TEventSource&, int state) {
        if ((state & 0xff) == 2) {
            StopSoundEffect();
            soundEffectState = 0;
        }
        RefreshControls();
        UpdateTrayTip();
    };
    events->OnSoundEffectState = [this](TEventSource&, int code) {
        OnSoundEffectState(code & 0xff);
        UpdateTrayTip();
    };
    events->OnRecordState = [this](TEventSource&, int code, int callId) {
        OnRecordState(code, callId);
        RefreshControls();
        UpdateTrayTip();
    };
    events->OnVoiceTestProgress = [this](TEventSource&, int count) {
        changeVoicePage->VoiceTestProgress(count, SkypeAttached());
    };
    // A call that becomes active ends a voice test.
    events->OnSkypeCallStatus = [this](TEventSource&, int, int status) {
        if (status == SkypeApi::kCallInProgress)
            changeVoicePage->StopVoiceTest();
    };
    events->OnPartnerFileDone = [](TEventSource&, const QString& handle, const QString& path) {
        qInfo().noquote() << "partner file received from" << handle << ":" << path;
    };
    events->OnPartnerFileFailed = [](TEventSource&, const QString& handle, const QString& path) {
        qWarning().noquote() << "partner file from" << handle << "did not arrive whole and was removed:" << path;
    };
    events->OnLibraryChanged = [this](TEventSource&, int code, int count) {
        changeVoicePage->OnLibraryChanged(code, count);
    };
    events->OnPlayerState = [this](TEventSource&, int code, int) {
        if (code >= 1 && code <= 3)
            ShowStatus(StatusText(quint16(221 + code)));
    };
    // After the call tracking has switched the engine.
    events->OnVoiceChangeSwitched = [this](TEventSource&, int) {
        QTimer::singleShot(0, this, [this] {
            RefreshControls();
            UpdateTrayTip();
        });
    };
    events->OnVersionCheck = [this](TEventSource&, int code, int flag) { OnVersionCheck(code, flag); };
    events->OnServerMessage = [this](TEventSource&, int code) { OnServerMessage(code); };
}

void TAppMainForm::ClientConnected()
{
    header->Texts()->Refresh();
    connect(header->Texts(), &TOwnStatusTexts::RefusedNotice, this,
            [this](const QString& text) { ShowMessageBox(QMessageBox::Warning, TUtils::GetTitle(true), text); });
}

// ---------------------------------------------------------------- pages and layout

void TAppMainForm::ShowPage(int n)
{
    if (n < 0 || n >= kPageCount)
        n = 0;
    currentPage = n;
    pageControl->setCurrentIndex(n);
    pageTip->SetCaption(kPages[n].TipTitle, kPages[n].TipDescription);
    navMenu->SelectPageEntry(n);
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
    const int navWidth = std::max(kNavMenuWidth, navMenu->minimumWidth());
    const int bodyHeight = height - headerHeight - StatusBarHeight;
    navMenu->setGeometry(MirroredRect(QRect(0, headerHeight, navWidth, bodyHeight), width, mirrored));
    pageTip->setGeometry(MirroredRect(QRect(navWidth, headerHeight, width - navWidth, bodyHeight), width, mirrored));
    statusBar->setGeometry(0, height - StatusBarHeight, width, StatusBarHeight);
    const bool withTip = kPages[currentPage].CaptionStrip;
    pageTip->setVisible(withTip);
    const int top = headerHeight + (withTip ? pageTip->minimumHeight() : 0);
    const int left = navWidth + kPageGap;
    pageControl->setGeometry(MirroredRect(
        QRect(left, top, width - left - kPageRightMargin, height - top - kPageBottomMargin), width, mirrored));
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
    TGlobalConfig* settings = Settings();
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
    ApplyLanguageDirection();
    setWindowTitle(TUtils::GetTitle(false));
    QApplication::setApplicationDisplayName(TUtils::GetTitle(false));
    audioPage->ApplyTexts();
    recordPage->ApplyTexts();
    changeVoicePage->ApplyTexts();
    if (statusText)
        changeVoicePage->SetStatusText(statusText());
    for (TOptionsNode* entry : navMenu->Entries())
        entry->ApplyTexts();
    navMenu->update();
    UpdateTrayTip();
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

void TAppMainForm::RunMenuAction(TMenuAction action, int tag)
{
    TGlobalConfig* settings = Settings();
    using Command = TCallServices::TClientCommand;
    const auto confirmed = [this](quint16 title, quint16 text, quint16 detail) {
        return ConfirmDialog(this, AttentionIcon, ButtonsOkCancel, LanguageText(title), 60, AgainNone, false,
                             LanguageText(detail), LanguageText(text)) == ResultOk;
    };
    switch (action) {
    case TMenuAction::None:
        break;
    case TMenuAction::OpenRecordFolder:
        OpenFolder(TUtils::GetRecordFolder());
        break;
    case TMenuAction::OpenSoundFolder:
        if (settings)
            OpenFolder(settings->GetEmotionPath());
        break;
    case TMenuAction::Exit:
        RequestExit();
        break;
    case TMenuAction::AutoRun:
        // Written, and the log-in start applied, when the program ends.
        if (settings)
            settings->SetAutoRunAtExit(!settings->AutoRun());
        break;
    case TMenuAction::ShowTips:
        if (settings)
            settings->SetShowTrayTip(!settings->ShowTrayTip());
        break;
    case TMenuAction::EnableFlash:
        ToggleFlashFeature();
        break;
    case TMenuAction::StayOnTop: {
        const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
        if (settings)
            settings->SetStayOnTop(on);
        SetStayOnTop(on);
        break;
    }
    case TMenuAction::StartClient:
        try {
            services.StartClient();
        } catch (...) {
            ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(325),
                          LanguageText(324));
        }
        break;
    case TMenuAction::MinimizeClient:
        services.RunClientCommand(Command::Minimize);
        break;
    case TMenuAction::ClientSilentMode:
        services.RunClientCommand(Command::ToggleSilentMode);
        break;
    case TMenuAction::ClientProfile:
        services.RunClientCommand(Command::OpenProfile);
        break;
    case TMenuAction::ClientConference:
        services.RunClientCommand(Command::OpenConference);
        break;
    case TMenuAction::ClientFindContact:
        services.RunClientCommand(Command::OpenFindContact);
        break;
    case TMenuAction::ClientBlockContact:
        services.RunClientCommand(Command::OpenBlockContact);
        break;
    case TMenuAction::ClientImportContacts:
        services.RunClientCommand(Command::OpenImportContacts);
        break;
    case TMenuAction::ClientVideoTest:
        services.RunClientCommand(Command::OpenVideoTest);
        break;
    case TMenuAction::ClearChatHistory:
        if (services.IsClientAttached() && confirmed(294, 295, 296))
            services.RunClientCommand(Command::ClearChatHistory);
        break;
    case TMenuAction::ClearVoicemailHistory:
        if (services.IsClientAttached() && confirmed(297, 298, 299))
            services.RunClientCommand(Command::ClearVoicemailHistory);
        break;
    case TMenuAction::ShowAbout:
        ShowPage(3);
        break;
    case TMenuAction::Upgrade:
        if (settings)
            settings->SetAutoUpgrade(true);
        RestoreWindow();
        ShowPage(3);
        if (TEventManager* hub = TEventManager::Instance())
            hub->Send(HubMessage::UpgradeCommand, 0);
        break;
    case TMenuAction::AutoCheck:
        // Takes effect from the next start; a check already waiting still runs.
        if (settings)
            settings->SetAutoUpgrade(!settings->AutoUpgrade());
        break;
    case TMenuAction::OpenHomePage:
        OpenWebSite();
        break;
    case TMenuAction::SelectLanguage:
        // Every window re-reads its texts on the hub's language message; the
        // menu bar is rebuilt with them (ApplyTexts).
        if (settings)
            settings->SetLanguage(MenuTables::LanguageIndexOfTag(tag));
        break;
    case TMenuAction::SelectColor:
        ChooseColor();
        break;
    case TMenuAction::DefaultColor:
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
    }
}

void TAppMainForm::ChooseColor()
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
    const QColor chosen = QColorDialog::getColor(BgrColour(settings->BoardColor()), this);
    if (chosen.isValid())
        ColorChanged(BgrValue(chosen));
}

void TAppMainForm::ColorChanged(int value)
{
    TGlobalConfig* settings = Settings();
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
    if (TUrlHandler* links = TUrlHandler::Instance())
        links->HandleLink(QStringLiteral("kelvo?url:") + LanguageText(182), TLinkTrust::Program);
}

void TAppMainForm::SetStayOnTop(bool on)
{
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

// ---------------------------------------------------------------- hub events

void TAppMainForm::OnSoundEffectState(int code)
{
    soundEffectState = code;
    switch (code) {
    case TSoundEffect::StateLoading:
        ShowStatus(StatusText(45));
        changeVoicePage->RecorderBar()->SetSoundFile(currentSoundPath);
        break;
    case TSoundEffect::StatePlaying:
        if (engine.VoiceChangeOn()) {
            ShowStatus(StatusText(72));
            changeVoicePage->RecorderBar()->SetSoundFile(currentSoundPath);
        } else {
            StopSoundEffect();
        }
        break;
    case 3:
        if (engine.VoiceChangeOn())
            ShowStatus(StatusText(73));
        else
            StopSoundEffect();
        break;
    case TSoundEffect::StateStopped:
        ShowStatus(StatusText(74));
        changeVoicePage->RecorderBar()->SetSoundFile(QString());
        break;
    case TSoundEffect::StateFailed:
        ShowStatus(StatusText(75));
        changeVoicePage->RecorderBar()->SetSoundFile(QString());
        ShowTrayError(LanguageText(75), 3);
        if (IsWindowInFront())
            ShowShortBalloonAt(changeVoicePage->SoundGrid(), kBalloonError, 0, 0, 0, kBalloonWidth, LanguageText(75));
        break;
    default:
        break;
    }
}

void TAppMainForm::OnRecordState(int code, int)
{
    lastRecordState = code;
    if (RecordState(code) == RecordState::Failed) {
        // The capture files stay in the record folder's temporary folder.
        ShowStatus(StatusText(kRecordFailedText));
        ShowTrayError(LanguageText(kRecordFailedText), 3);
        return;
    }
    if (code >= 1 && code <= 5) {
        ShowStatus(StatusText(quint16(132 + code)));
        ShowTrayInfo(LanguageText(quint16(132 + code)), false, 3);
    }
}

void TAppMainForm::OnVersionCheck(int code, int flag)
{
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
            if (TEventManager* hub = TEventManager::Instance())
                hub->Send(HubMessage::UpgradeCommand, 1);
        }
    } else if (code == 4 && !asked) {
        ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(123),
                      LanguageText(122));
        OpenWebSite();
        HandleCommand(CommandCode(WindowCommand::CloseProgram), 0);
    }
}

void TAppMainForm::OnServerMessage(int code)
{
    if (exiting)
        return;
    TOnlineServices* online = TOnlineServices::Instance();
    if (code == ServerMessageCode::Received) {
        aboutPanel->CreateBanner();
        if (online)
            online->StartRotation();
    } else if (code == ServerMessageCode::Next) {
        TMsgBannerControl* banner = aboutPanel->Banner();
        if (!banner || !online)
            return;
        const TServerMessageChoice choice = online->PickMessage(bannerIndex);
        if (!choice.Text.isEmpty() && !choice.Link.isEmpty())
            banner->SetMessage(choice.Text, choice.Link);
        bannerIndex = choice.Index + 1;
        if (bannerIndex >= choice.ValidCount)
            bannerIndex = 0;
    } else if (code == ServerMessageCode::Failed) {
        aboutPanel->RemoveBanner();
    }
}

// ---------------------------------------------------------------- messages

quint32 TAppMainForm::HandleCopyData(quint32 dwData, const QByteArray& data)
{
    Q_UNUSED(dwData);
    const QByteArray text = data.left(data.size() - 1);
    qInfo().noquote() << "hand-over received:" << QString::fromUtf8(text);
    if (text.startsWith("P1") && text.size() > 2) {
        lastLinkRequest = QString::fromUtf8(text.mid(2));
        emit soundDownloadRequested(lastLinkRequest);
        return 1;
    }
    return 0;
}

quint32 TAppMainForm::HandleMessage(quint32 message, quint32 wParam, quint32 lParam)
{
    if (message == kRestoreMessage && wParam == kRestoreWParam && lParam == kRestoreLParam) {
        RestoreWindow();
        return 1;
    }
    return 0;
}

void TAppMainForm::HandleCommand(qintptr code, qintptr argument)
{
    Q_UNUSED(argument);
    qInfo().noquote() << "main window command:" << code << argument;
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
    quitting = true;
    services.EndInOrder();
}

bool TAppMainForm::RequestExit()
{
    changeVoicePage->StopVoiceTest();
    if (engine.IsCallAttached()) {
        ShowTrayInfo(LanguageText(115), true, 3);
        return false;
    }
    const RecordState state = engine.RecordState();
    if (state == RecordState::Recording || state == RecordState::Stopped || lastRecordState == 1 ||
        lastRecordState == 3 || lastRecordState == 4) {
        ShowTrayInfo(LanguageText(139), true, 3);
        return false;
    }
    changeVoicePage->DiscardTestFile();
    exiting = true;
    QuitInOrder();
    return true;
}

// ---------------------------------------------------------------- window state

bool TAppMainForm::MayHide()
{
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
    event->ignore();
    if (MayHide())
        HideToTray();
}

void TAppMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        CloseBalloons();
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        UpdateTrayTip();
}

void TAppMainForm::RestoreWindow()
{
    qInfo().noquote() << "restore requested";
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

bool TAppMainForm::AttachToActiveCall()
{
    return services.AttachToActiveCall();
}

void TAppMainForm::ToggleVoiceChange()
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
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
    if (IsWindowInFront())
        ShowBalloonAt(control, kBalloonError, placement, 0, 0, kBalloonWidth, LanguageText(text));
    else
        ShowTrayError(LanguageText(text), 3);
}

void TAppMainForm::ToggleRecording()
{
    switch (services.ToggleRecording()) {
    case TCallServices::TRecordingToggle::NotAttached:
        NoticeAt(changeVoicePage->RecorderBar(), 1, 113);
        break;
    case TCallServices::TRecordingToggle::NoCall:
        NoticeAt(changeVoicePage->RecorderBar(), 1, 114);
        break;
    case TCallServices::TRecordingToggle::Disabled:
        NoticeAt(changeVoicePage->RecorderBar(), 1, 163);
        break;
    case TCallServices::TRecordingToggle::Failed:
        ShowTrayError(Lines({328, 329}), 3);
        break;
    case TCallServices::TRecordingToggle::Started:
    case TCallServices::TRecordingToggle::Stopped:
        break;
    }
}

void TAppMainForm::SendSound(const QString& file, int fromLibrary)
{
    TGlobalConfig* settings = Settings();
    if (!settings || !settings->EnableFunc()) {
        NoticeAt(changeVoicePage->SoundGrid(), 0, 163);
        return;
    }
    if (!services.CanSendSound())
        return;
    if (settings->ShareingLocalPlay() && settings->ShowLocalPlayTip())
        ConfirmDialog(this, AttentionIcon, ButtonsOk, TUtils::GetTitle(false), 60, AgainLocalPlayTip, true,
                      LanguageText(327), LanguageText(326));
    currentSoundPath = file;
    changeVoicePage->LibraryPanel()->SetSelectedPath(file);
    if (services.SendSound(file, fromLibrary != 0) == TCallServices::TSendSound::Disabled)
        NoticeAt(changeVoicePage->SoundGrid(), 0, 163);
}

QString TAppMainForm::DroppableFile(const QList<QUrl>& urls) const
{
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
    if (event->mimeData()->hasUrls() && !DroppableFile(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TAppMainForm::dropEvent(QDropEvent* event)
{
    const QString file = event->mimeData()->hasUrls() ? DroppableFile(event->mimeData()->urls()) : QString();
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    if (EnableFunc()) {
        ShowPage(0);
        SendSound(file, 0);
    }
}

// ---------------------------------------------------------------- notices

bool TAppMainForm::IsWindowInFront()
{
    return isVisible() && !isMinimized() && isActiveWindow();
}

ICallTrackingView::TStatusText TAppMainForm::StatusText(quint16 textId)
{
    return [textId] { return LanguageText(textId); };
}

void TAppMainForm::ShowStatus(const TStatusText& text)
{
    statusText = text;
    const QString shown = text ? text() : QString();
    qInfo().noquote() << "status:" << shown;
    changeVoicePage->SetStatusText(shown);
}

void TAppMainForm::ShowTrayInfo(const QString& text, bool force, int units)
{
    qInfo().noquote() << "notice:" << text;
    TGlobalConfig* settings = Settings();
    if (!trayIcon || (!force && settings && !settings->ShowTrayTip()))
        return;
    trayIcon->SetBalloonKind(TTrayIconW::Information);
    trayIcon->SetBalloonTitle(TUtils::GetTitle(true));
    trayIcon->SetBalloonText(text);
    trayIcon->SetBalloonTimeout(units * 10000);
    trayIcon->ShowBalloon();
}

void TAppMainForm::ShowTrayWarning(const QString& text, bool force, int units)
{
    qInfo().noquote() << "warning notice:" << text;
    TGlobalConfig* settings = Settings();
    if (!trayIcon || (!force && settings && !settings->ShowTrayTip()))
        return;
    trayIcon->SetBalloonKind(TTrayIconW::Warning);
    trayIcon->SetBalloonTitle(TUtils::GetTitle(true));
    trayIcon->SetBalloonText(text);
    trayIcon->SetBalloonTimeout(units * 1000);
    trayIcon->ShowBalloon();
}

void TAppMainForm::ShowTrayError(const QString& text, int units)
{
    qInfo().noquote() << "error notice:" << text;
    if (!trayIcon)
        return;
    trayIcon->SetBalloonKind(TTrayIconW::Error);
    trayIcon->SetBalloonTitle(TUtils::GetTitle(true));
    trayIcon->SetBalloonText(text);
    trayIcon->SetBalloonTimeout(units * 1000);
    trayIcon->ShowBalloon();
}

void TAppMainForm::ShowBalloonAt(QWidget* control, int icon, int placement, int x, int y, int width,
                                 const QString& text)
{
    ::ShowBalloonAt(icon, TUtils::GetTitle(true), placement, control, x, y, width, text);
}

void TAppMainForm::ShowShortBalloonAt(QWidget* control, int icon, int placement, int x, int y, int width,
                                      const QString& text)
{
    ::ShowShortBalloonAt(icon, TUtils::GetTitle(true), placement, control, x, y, width, text);
}

void TAppMainForm::ShowSwitchBalloon(const QString& text)
{
    qInfo().noquote() << "hint:" << text;
    ShowBalloonAt(statusBar, kBalloonInformation, 1, 0, 0, kBalloonWidth, text);
}

void TAppMainForm::ShowFatalError(const QString& message, const QString& detail)
{
    ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(false), 60, AgainNone, false, detail, message);
}

void TAppMainForm::SetLevelIndicator(bool on)
{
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
    statusBar->SetEnabledState(EnableFunc());
    // One line in the log whenever the call's state changes.
    QString text;
    if (engine.IsCallAttached())
        text = QStringLiteral("Call %1 with %2: voice change %3, %4")
                   .arg(engine.CallId())
                   .arg(engine.PartnerHandle(), engine.VoiceChangeOn() ? "on" : "off",
                        engine.RecordState() == RecordState::Recording ? "recording" : "not recording");
    else
        text = QStringLiteral("No call");
    if (text != callLine) {
        callLine = text;
        qInfo().noquote() << "call:" << text;
    }
}

void TAppMainForm::UpdateTrayTip()
{
    if (!trayIcon)
        return;
    QStringList lines{TUtils::GetTitle(true)};
    try {
        if (services.IsClientAttached())
            lines << LanguageText(148) + QStringLiteral(" : ") + services.UserHandle();
        if (services.IsVirtualCallAttached())
            lines << LanguageText(346).replace(QStringLiteral("%s"), engine.PartnerHandle());
        if (engine.IsCallAttached() && engine.VoiceChangeOn())
            lines << LanguageText(106);
        if (services.IsSoundEffectPlaying())
            lines << LanguageText(72);
        if (engine.RecordState() == RecordState::Recording)
            lines << LanguageText(133);
        else if (engine.RecordState() == RecordState::Stopped)
            lines << LanguageText(135);
    } catch (...) {
        lines = QStringList{TUtils::GetTitle(true)};
    }
    const QString tip = lines.join(QStringLiteral("\n"));
    if (tip != trayIcon->Tip())
        qInfo().noquote() << "tray tip:" << lines.join(QStringLiteral(" | "));
    trayIcon->SetTip(tip);
}

void TAppMainForm::ShowSavedHint(QWidget* control, int placement)
{
    if (IsWindowInFront() && initialised)
        ShowShortBalloonAt(control, kBalloonInformation, placement, 0, 0, kBalloonWidth, LanguageText(175));
}

void TAppMainForm::ShowErrorAt(QWidget* control, int placement, int x, int y, quint16 text)
{
    if (IsWindowInFront())
        ShowBalloonAt(control, kBalloonError, placement, x, y, kBalloonWidth, LanguageText(text));
    else
        ShowTrayError(LanguageText(text), 3);
}

// ---------------------------------------------------------------- folders

bool TAppMainForm::ChooseFolder(QLineEdit* edit)
{
    QString folder = QFileDialog::getExistingDirectory(this, LanguageText(140), edit->text()).trimmed();
    if (folder.isEmpty())
        return false;
    if (!QFileInfo(folder).isDir()) {
        if (ConfirmDialog(this, InformationIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                          QString(), LanguageText(143)) != ResultOk ||
            !TUtils::CreateFolder(folder))
            return false;
    }
    while (!TUtils::CanWriteFolder(folder)) {
        ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(142),
                      LanguageText(141));
        folder = QFileDialog::getExistingDirectory(this, LanguageText(140), folder).trimmed();
        if (folder.isEmpty())
            return false;
    }
    if (folder == edit->text())
        return false;
    edit->setText(folder);
    return true;
}

void TAppMainForm::OpenFolder(const QString& folder)
{
    if (!folder.isEmpty())
        OpenWithDesktop(QUrl::fromLocalFile(QDir(folder).absolutePath() + '/'));
}

QString TAppMainForm::LastSavedRecording() const
{
    return services.LastSavedRecording();
}

void TAppMainForm::ShowFileInFolder(const QString& path)
{
    ShowFileInDesktopFolder(path);
}

int TAppMainForm::MoveSoundLibrary(const QString& from, const QString& to)
{
    return TTransferEmotionForm::MoveLibrary(this, from, to);
}

void TAppMainForm::RestartProgram()
{
    if (TUtils::RestartProgram()) {
        exiting = true;
        QuitInOrder();
    }
}

// ---------------------------------------------------------------- the Change Voice page

void TAppMainForm::SetAudioDevices(const TAudioDeviceFactory& devices)
{
    changeVoicePage->SetAudioDevices(devices);
}

bool TAppMainForm::IsVoiceTestRunning() const
{
    return changeVoicePage->IsVoiceTestRunning();
}

TSoundTest* TAppMainForm::SoundTest() const
{
    return changeVoicePage->SoundTest();
}

QString TAppMainForm::LastTestFile() const
{
    return changeVoicePage->LastTestFile();
}

QPushButton* TAppMainForm::TestButton() const
{
    return changeVoicePage->TestButton();
}

QPushButton* TAppMainForm::PlayTestButton() const
{
    return changeVoicePage->PlayTestButton();
}

TChangerControl* TAppMainForm::ChangerPanel() const
{
    return changeVoicePage->ChangerPanel();
}

TRecordAndPlayControl* TAppMainForm::RecorderBar() const
{
    return changeVoicePage->RecorderBar();
}

TFlashPanel* TAppMainForm::FlashPanel() const
{
    return changeVoicePage->FlashPanel();
}

TEmptyControl* TAppMainForm::LibraryNote() const
{
    return changeVoicePage->LibraryNote();
}

TEmotionLibraryPanel* TAppMainForm::LibraryPanel() const
{
    return changeVoicePage->LibraryPanel();
}
