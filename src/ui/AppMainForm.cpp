#include "AppMainForm.h"

#include "AboutControl.h"
#include "AudioSettingPage.h"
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
#include "MenuTables.h"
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
#include "flash/FlashFeature.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"
#include "library/EmotionFileManager.h"
#include "online/OnlineConstants.h"
#include "online/OnlineServices.h"
#include "online/UrlHandler.h"
#include "record/CallRecorder.h"
#include "record/SaveRecordThread.h"
#include "record/SkypeRecordLink.h"
#include "skype/OwnStatusTexts.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeManager.h"
#include "unit/HyperlinkControl.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"
#include "voice/SoundTest.h"
#include "voice/SoundTestPlayer.h"
#include "voice/VirtualCallController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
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
};
constexpr TPageRow kPages[TAppMainForm::kPageCount] = {
    {1023, 149, 154, 155},
    {1024, 150, 156, 157},
    {1025, 151, 158, 159},
    {1027, 153, 160, 161},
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

TAppMainForm::TAppMainForm(TCallAudioEngine& callEngine, TCallRecorder& callRecorder, bool autoStart,
                           const QDBusConnection& bus, QWidget* parent)
    : QMainWindow(parent), engine(callEngine), recorder(callRecorder)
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
    ConnectClient(bus);
    if (TEmotionFileManager* library = TEmotionFileManager::Instance())
        library->StartLoading();
    // Runs as the call audio mode says; in automatic mode until the client answers.
    virtualCalls = std::make_unique<TVirtualCallController>(engine, this, TEventManager::Instance());
    // A client already on the bus is attaching: automatic mode waits for its
    // answer instead of making the virtual microphone for a moment.
    if (TSkypeManager* skype = callController ? callController->SkypeManager() : nullptr;
        skype && skype->IsClientRunning())
        virtualCalls->SetClientAttached(true);
    connect(audioPage, &TAudioSettingPage::callAudioModeChanged, virtualCalls.get(),
            &TVirtualCallController::ApplyMode);
    virtualCalls->ApplyMode();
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
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::Started);
    if (TOnlineServices* online = TOnlineServices::Instance())
        online->StartAtLaunch();
}

TAppMainForm::~TAppMainForm()
{
    // A test still running ends here; its stop notice finds no test and is ignored.
    if (TSoundTest* running = std::exchange(soundTest, nullptr))
        delete running;
    CloseBalloons();
    if (TUrlHandler* links = TUrlHandler::Instance())
        links->SetSkypeHooks({});
    recorder.SetClientLink(nullptr);
    engine.SetCallLookup({});
    events.reset();
    // Removes the virtual microphone from the sound server.
    virtualCalls.reset();
    // The panel and its player windows, then the feature, while the client link exists.
    delete flashPanel;
    flashPanel = nullptr;
    flashFeature.reset();
    callController.reset();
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

    tsChanger = new QWidget;
    tsChanger->setObjectName("tsChanger");
    auto* changer = new QVBoxLayout(tsChanger);
    changer->setContentsMargins(0, 0, 0, 0);
    changer->setSpacing(4);
    pnlChange = new QWidget(tsChanger);
    pnlChange->setObjectName("pnlChange");
    pnlChange->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(pnlChange);
    panel->setContentsMargins(0, 0, 0, 0);
    changerPanel = new TChangerControl(pnlChange);
    changerPanel->setFixedHeight(ChangerPanelHeight);
    panel->addWidget(changerPanel);
    auto* testRow = new QHBoxLayout;
    testRow->setContentsMargins(10, 0, 10, 0);
    btnTest = new QPushButton(pnlChange);
    btnTest->setObjectName("btnTest");
    btnPlayTest = new QPushButton(pnlChange);
    btnPlayTest->setObjectName("btnPlayTest");
    btnPlayTest->setEnabled(false);
    testRow->addWidget(btnTest);
    testRow->addWidget(btnPlayTest);
    testRow->addStretch();
    panel->addLayout(testRow);
    connect(btnTest, &QPushButton::clicked, this, &TAppMainForm::btnTestClick);
    connect(btnPlayTest, &QPushButton::clicked, this, &TAppMainForm::btnPlayTestClick);
    libraryPanel = new TEmotionLibraryPanel(*this, pnlChange);
    dgEmoticons = libraryPanel->Grid();
    libraryNote = new TEmptyControl(dgEmoticons);
    libraryPanel->Grid()->SetOverlay(libraryNote);
    panel->addWidget(libraryPanel, 1);
    changer->addWidget(pnlChange, 1);
    recorderBar = new TRecordAndPlayControl(recorder, tsChanger);
    // The send-flash panel beside the recording bar, shown while the feature is on.
    flashFeature =
        std::make_unique<TFlashFeature>([this] { return callController ? callController->SkypeManager() : nullptr; });
    flashPanel = new TFlashPanel(*flashFeature, tsChanger);
    flashPanel->hide();
    flashPanel->OnToggleFeature = [this] { ToggleFlashFeature(); };
    flashPanel->OnTrayNotice = [this](const QString& text) { ShowTrayWarning(text, true, 3); };
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(4);
    bottomRow->addWidget(recorderBar, 1);
    bottomRow->addWidget(flashPanel, 0, Qt::AlignVCenter);
    changer->addLayout(bottomRow);

    audioPage = new TAudioSettingPage(*this);
    audioPage->setObjectName("tsShare");
    recordPage = new TRecordSettingPage(*this);
    recordPage->setObjectName("tsRecorder");
    aboutPanel = new TAboutControl;
    aboutPanel->setObjectName("tsAbout");
    for (QWidget* page : {tsChanger, static_cast<QWidget*>(audioPage), static_cast<QWidget*>(recordPage),
                          static_cast<QWidget*>(aboutPanel)})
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
    if (TGlobalConfig* settings = Settings())
        changerPanel->SetLevel(settings->PitchLevel());
    audioPage->LoadSettings();
    recordPage->LoadSettings();
}

void TAppMainForm::CreateTray()
{
    trayIcon = new TTrayIconW(this);
    trayMenu = new QMenu(this);
    trayMenu->setObjectName("TrayMenu");
    connect(trayMenu, &QMenu::aboutToShow, this, &TAppMainForm::BuildTrayMenu);
    connect(trayMenu, &QMenu::triggered, this, &TAppMainForm::TrayMenuClick);
    BuildTrayMenu();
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
    events->OnRecordFileSaved = [this](TEventSource&, int, const QString& path) {
        qInfo().noquote() << "recording saved:" << path;
        lastSavedRecording = path;
        // The program's own recordings may be opened from its links.
        if (TUrlHandler* links = TUrlHandler::Instance())
            links->AddCreatedFile(path);
    };
    events->OnVoiceTestProgress = [this](TEventSource&, int count) {
        if (SkypeAttached() || count <= 60 || !soundTest)
            return;
        StopVoiceTest();
        ShowStatus(StatusText(169));
        if (!IsWindowInFront())
            ShowTrayInfo(Lines({169, 170}), false, 3);
    };
    // A call that becomes active ends a voice test.
    events->OnSkypeCallStatus = [this](TEventSource&, int, int status) {
        if (soundTest && status == SkypeApi::kCallInProgress)
            StopVoiceTest();
    };
    events->OnPartnerFileDone = [](TEventSource&, const QString& handle, const QString& path) {
        qInfo().noquote() << "partner file received from" << handle << ":" << path;
    };
    events->OnPartnerFileFailed = [](TEventSource&, const QString& handle, const QString& path) {
        qWarning().noquote() << "partner file from" << handle << "did not arrive whole and was removed:" << path;
    };
    events->OnLibraryChanged = [this](TEventSource&, int code, int count) { OnLibraryChanged(code, count); };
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

void TAppMainForm::ConnectClient(const QDBusConnection& bus)
{
    callController = std::make_unique<TCallController>(engine, *this, TEventManager::Instance());
    if (!callController->CreateSkypeManager(bus))
        return;
    TSkypeManager* manager = callController->SkypeManager();
    engine.SetCallLookup([manager](int callId) { return manager->GetCall(callId); });
    recordLink = std::make_unique<TSkypeRecordLink>(manager->Skype());
    recorder.SetClientLink(recordLink.get());
    header->Texts()->Refresh();
    connect(header->Texts(), &TOwnStatusTexts::RefusedNotice, this,
            [this](const QString& text) { ShowMessageBox(QMessageBox::Warning, TUtils::GetTitle(true), text); });
    if (TUrlHandler* links = TUrlHandler::Instance()) {
        TUrlHandler::TSkypeHooks hooks;
        hooks.IsAttachedAndOnline = [manager] {
            return manager->IsAttached() && manager->GetConnectionStatus() == SkypeApi::kConnectionOnline;
        };
        hooks.CallContacts = [manager](const QStringList& handles) { manager->CallContacts(handles.join(' ')); };
        hooks.IsClientRunning = [manager] { return manager->IsClientRunning(); };
        hooks.StartSkype = [manager] { manager->StartSkype(); };
        // The client's interface has no command that ends it: "shutdown" and
        // "restart" stay unavailable.
        links->SetSkypeHooks(hooks);
    }
    RefreshControls();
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
    const bool withTip = currentPage == 1 || currentPage == 2;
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
    for (QWidget* widget : {static_cast<QWidget*>(this), centralWidget(), pnlChange, dgEmoticons,
                            static_cast<QWidget*>(audioPage), static_cast<QWidget*>(recordPage)}) {
        if (!widget)
            continue;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    libraryPanel->ApplyColors(colour);
    audioPage->ApplyColors(colour);
    recordPage->ApplyColors(colour);
    changerPanel->RefreshColours();
    update();
}

void TAppMainForm::ApplyTexts()
{
    ApplyLanguageDirection();
    setWindowTitle(TUtils::GetTitle(false));
    QApplication::setApplicationDisplayName(TUtils::GetTitle(false));
    audioPage->ApplyTexts();
    recordPage->ApplyTexts();
    btnTest->setText(LanguageText(soundTest ? 46 : 47));
    btnPlayTest->setText(LanguageText(testPlayer && testPlayer->Playing() ? 48 : 49));
    libraryPanel->ApplyTexts();
    flashPanel->ApplyTexts();
    if (statusText)
        recorderBar->SetStatusText(statusText());
    for (TOptionsNode* entry : navMenu->Entries())
        entry->ApplyTexts();
    navMenu->update();
    UpdateTrayTip();
    BuildMainMenu();
    LayOutWindow();
}

// ---------------------------------------------------------------- menus

void TAppMainForm::BuildMainMenu()
{
    QMenuBar* bar = menuBar();
    bar->clear();
    // The old menus may be the ones whose click rebuilds the bar: they go once
    // the click is over, out of the bar's reach at once.
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    for (const MenuTables::TTopLevel& top : MenuTables::MainMenu()) {
        QMenu* menu = bar->addMenu(LanguageText(top.Entry.Caption));
        const QString topName = QString::fromLatin1(top.Entry.Name);
        menu->setObjectName(topName);
        menu->menuAction()->setObjectName(topName);
        MenuTables::AddEntries(*menu, top.Items);
        connect(menu, &QMenu::aboutToShow, this, [this, topName] { PrepareMenu(topName); });
        connect(menu, &QMenu::triggered, this, [this](QAction* action) {
            // Submenu entries are handled by their own menus.
            if (!action->menu() && action->parent() == sender())
                MainMenuClick(action);
        });
    }
    using namespace MenuNames;
    if (QAction* language = bar->findChild<QAction*>(Language)) {
        auto* submenu = new QMenu(bar);
        submenu->setObjectName(QString::fromLatin1(Language) + "_menu");
        MenuTables::AddEntries(*submenu, MenuTables::LanguageMenu());
        const int current = Settings() ? Settings()->Language() : 0;
        int tag = 1;
        for (QAction* item : submenu->actions()) {
            item->setData(tag);
            item->setCheckable(true);
            item->setChecked(MenuTables::LanguageIndexOfTag(tag) == current);
            ++tag;
        }
        connect(submenu, &QMenu::triggered, this, &TAppMainForm::LanguageClick);
        language->setMenu(submenu);
    }
    if (QAction* colour = bar->findChild<QAction*>(Color)) {
        auto* submenu = new QMenu(bar);
        submenu->setObjectName(QString::fromLatin1(Color) + "_menu");
        MenuTables::AddEntries(*submenu, MenuTables::ColorMenu());
        connect(submenu, &QMenu::triggered, this, &TAppMainForm::ColorClick);
        colour->setMenu(submenu);
    }
    for (const char* name : {AutoRun, StayOnTop, ShowTips, EnableFlash, HelpAutoCheck})
        if (QAction* item = bar->findChild<QAction*>(name))
            item->setCheckable(true);
    stayOnTopAction = bar->findChild<QAction*>(StayOnTop);
    if (stayOnTopAction)
        stayOnTopAction->setChecked(windowFlags() & Qt::WindowStaysOnTopHint);
}

void TAppMainForm::PrepareMenu(const QString& topLevelName)
{
    using namespace MenuNames;
    QMenuBar* bar = menuBar();
    if (topLevelName == QLatin1String(Skype)) {
        TSkypeManager* skype = callController ? callController->SkypeManager() : nullptr;
        const bool attached = skype && skype->IsAttached();
        if (auto* menu = bar->findChild<QMenu*>(Skype))
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    item->setEnabled(item->objectName() == QLatin1String(SkypeStart) || attached);
    } else if (topLevelName == QLatin1String(Tools)) {
        TGlobalConfig* settings = Settings();
        if (!settings)
            return;
        const std::pair<const char*, bool> marks[] = {{AutoRun, settings->AutoRun()},
                                                      {ShowTips, settings->ShowTrayTip()},
                                                      {EnableFlash, settings->EnableAppFlash()}};
        for (const auto& [name, on] : marks)
            if (QAction* item = bar->findChild<QAction*>(name))
                item->setChecked(on);
    } else if (topLevelName == QLatin1String(Help)) {
        if (QAction* item = bar->findChild<QAction*>(HelpAutoCheck))
            item->setChecked(Settings() && Settings()->AutoUpgrade());
    }
}

bool TAppMainForm::RunMenuEntry(const QString& name)
{
    QList<QAction*> found = menuBar()->findChildren<QAction*>(name);
    for (QAction* action : found) {
        if (action->menu())
            continue;
        if (auto* owner = qobject_cast<QMenu*>(action->parent())) {
            if (owner->objectName().endsWith("_menu")) {
                if (owner->objectName().startsWith(MenuNames::Language))
                    LanguageClick(action);
                else
                    ColorClick(action);
                return true;
            }
            PrepareMenu(owner->objectName());
        }
        if (!action->isEnabled())
            return true;
        if (action->isCheckable())
            action->toggle();
        MainMenuClick(action);
        return true;
    }
    BuildTrayMenu();
    for (QAction* action : trayMenu->actions())
        if (action->objectName() == name) {
            TrayMenuClick(action);
            return true;
        }
    return false;
}

void TAppMainForm::MainMenuClick(QAction* action)
{
    using namespace MenuNames;
    const QString name = action->objectName();
    TGlobalConfig* settings = Settings();
    TSkypeManager* skype = callController ? callController->SkypeManager() : nullptr;
    if (name == OpenRecorder) {
        OpenFolder(TUtils::GetRecordFolder());
    } else if (name == OpenEmotionFolder) {
        if (settings)
            OpenFolder(settings->GetEmotionPath());
    } else if (name == FileExit) {
        RequestExit();
    } else if (name == AutoRun) {
        // Written, and the log-in start applied, when the program ends.
        if (settings)
            settings->SetAutoRunAtExit(!settings->AutoRun());
    } else if (name == ShowTips) {
        if (settings)
            settings->SetShowTrayTip(!settings->ShowTrayTip());
    } else if (name == EnableFlash) {
        ToggleFlashFeature();
    } else if (name == StayOnTop) {
        const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
        if (settings)
            settings->SetStayOnTop(on);
        SetStayOnTop(on);
    } else if (name == SkypeStart) {
        if (!skype)
            return;
        try {
            skype->StartSkype();
        } catch (...) {
            ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(325),
                          LanguageText(324));
        }
    } else if (!skype) {
        return;
    } else if (name == SkypeMinimize) {
        skype->MinimizeSkype();
    } else if (name == SkypeSilent) {
        skype->ToggleSilentMode();
    } else if (name == SkypeProfile) {
        skype->OpenProfile();
    } else if (name == SkypeConference) {
        skype->OpenConference();
    } else if (name == SkypeFindContact) {
        skype->OpenFindContact();
    } else if (name == SkypeBlockContact) {
        skype->OpenBlockContact();
    } else if (name == SkypeImportContact) {
        skype->OpenImportContacts();
    } else if (name == SkypeVideoTest) {
        skype->OpenVideoTest();
    } else if (name == SkypeClearChat) {
        if (skype->IsAttached() && ConfirmDialog(this, AttentionIcon, ButtonsOkCancel, LanguageText(294), 60, AgainNone,
                                                 false, LanguageText(296), LanguageText(295)) == ResultOk)
            skype->ClearChatHistory();
    } else if (name == SkypeClearVoicemail) {
        if (skype->IsAttached() && ConfirmDialog(this, AttentionIcon, ButtonsOkCancel, LanguageText(297), 60, AgainNone,
                                                 false, LanguageText(299), LanguageText(298)) == ResultOk)
            skype->ClearVoicemailHistory();
    }
    if (name == HelpAbout) {
        ShowPage(3);
    } else if (name == HelpUpgrade) {
        if (settings)
            settings->SetAutoUpgrade(true);
        RestoreWindow();
        ShowPage(3);
        if (TEventManager* hub = TEventManager::Instance())
            hub->Send(HubMessage::UpgradeCommand, 0);
    } else if (name == HelpAutoCheck) {
        // Takes effect from the next start; a check already waiting still runs.
        if (settings)
            settings->SetAutoUpgrade(!settings->AutoUpgrade());
    } else if (name == HelpHome) {
        OpenWebSite();
    }
}

void TAppMainForm::BuildTrayMenu()
{
    trayMenu->clear();
    MenuTables::AddEntries(*trayMenu, MenuTables::TrayMenu());
}

void TAppMainForm::TrayMenuClick(QAction* action)
{
    using namespace MenuNames;
    const QString name = action->objectName();
    if (name == OpenMainForm) {
        RestoreWindow();
    } else if (name == HomePage) {
        OpenWebSite();
    } else if (name == TrayAbout) {
        ShowPage(3);
        RestoreWindow();
    } else if (name == TrayExit) {
        RequestExit();
    }
}

void TAppMainForm::LanguageClick(QAction* action)
{
    const int index = MenuTables::LanguageIndexOfTag(action->data().toInt());
    if (TGlobalConfig* settings = Settings())
        settings->SetLanguage(index);
    // Every window re-reads its texts on the hub's language message; the menu
    // bar is rebuilt with them (ApplyTexts).
}

void TAppMainForm::ColorClick(QAction* action)
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
    if (action->objectName() == MenuNames::SelectColor) {
        const QColor chosen = QColorDialog::getColor(BgrColour(settings->BoardColor()), this);
        if (!chosen.isValid())
            return;
        ColorChanged(BgrValue(chosen));
    } else if (action->objectName() == MenuNames::DefaultColor) {
        ColorChanged(TGlobalConfig::kDefaultBoardColor);
    }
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
    if (stayOnTopAction)
        stayOnTopAction->setChecked(on);
}

// ---------------------------------------------------------------- hub events

void TAppMainForm::OnSoundEffectState(int code)
{
    soundEffectState = code;
    switch (code) {
    case TSoundEffect::StateLoading:
        ShowStatus(StatusText(45));
        recorderBar->SetSoundFile(currentSoundPath);
        break;
    case TSoundEffect::StatePlaying:
        if (engine.VoiceChangeOn()) {
            ShowStatus(StatusText(72));
            recorderBar->SetSoundFile(currentSoundPath);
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
        recorderBar->SetSoundFile(QString());
        break;
    case TSoundEffect::StateFailed:
        ShowStatus(StatusText(75));
        recorderBar->SetSoundFile(QString());
        ShowTrayError(LanguageText(75), 3);
        if (IsWindowInFront())
            ShowShortBalloonAt(dgEmoticons, kBalloonError, 0, 0, 0, kBalloonWidth, LanguageText(75));
        break;
    default:
        break;
    }
}

void TAppMainForm::OnRecordState(int code, int callId)
{
    lastRecordState = code;
    if (RecordState(code) == RecordState::Failed) {
        if (callId == quitRecordingCallId)
            quitRecordingFailed = true;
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

void TAppMainForm::OnLibraryChanged(int code, int count)
{
    libraryReady = code == 1;
    libraryPanel->OnLibraryChanged(code, count);
    if (code == 0) {
        libraryNote->SetText(LanguageText(253));
        libraryNote->show();
    } else if (code == 1) {
        libraryNote->setVisible(count <= 0);
        if (count <= 0) {
            libraryNote->SetText(LanguageText(245));
            libraryNote->raise();
        }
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
        VoiceTestState(int(argument));
        break;
    case WindowCommand::TestPlayerState:
        TestPlayerState(int(argument));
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
    if (quitting) {
        qInfo().noquote() << "quit: asked again, leaving now";
        QCoreApplication::exit(1);
        return;
    }
    quitting = true;
    qInfo().noquote() << "quit: ending in order";
    if (callController)
        callController->StopTracking();
    if (engine.IsCallAttached()) {
        if (engine.RecordState() == RecordState::Recording)
            quitRecordingCallId = engine.AttachedCallId();
        try {
            engine.DetachCall();
        } catch (...) {
        }
        StopSoundEffect();
    }
    if (virtualCalls)
        virtualCalls->Stop();
    auto* poll = new QTimer(this);
    auto* clock = new QElapsedTimer;
    clock->start();
    connect(poll, &QTimer::timeout, this, [this, poll, clock] {
        const bool finalising = TSaveRecordThread::Running() > 0;
        const bool timedOut = clock->elapsed() > kQuitTimeoutMs;
        if (finalising && !timedOut)
            return;
        poll->stop();
        delete clock;
        const int exitCode = timedOut || quitRecordingFailed ? 1 : 0;
        if (timedOut)
            qWarning().noquote() << "quit: a recording is still being finalised; leaving without it";
        qInfo().noquote() << "quit: done, exit code" << exitCode;
        QCoreApplication::exit(exitCode);
    });
    poll->start(kQuitPollMs);
}

bool TAppMainForm::RequestExit()
{
    if (soundTest)
        StopVoiceTest();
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
    if (testPlayer)
        testPlayer->StopPlaying();
    if (!lastTestFile.isEmpty())
        QFile::remove(lastTestFile);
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
    changerPanel->update();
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
    TSkypeManager* skype = callController ? callController->SkypeManager() : nullptr;
    return VirtualCallAttached() || (skype && skype->IsAttached());
}

int TAppMainForm::ActiveCallCount() const
{
    TSkypeManager* skype = callController ? callController->SkypeManager() : nullptr;
    const int clientCalls = skype ? skype->GetActiveCallCount() : 0;
    return VirtualCallAttached() ? std::max(clientCalls, 1) : clientCalls;
}

bool TAppMainForm::VirtualCallAttached() const
{
    return engine.IsCallAttached() && !engine.IsClientCallAttached();
}

bool TAppMainForm::AttachToActiveCall()
{
    return callController && callController->AttachToActiveCall();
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
    if (!SkypeAttached()) {
        NoticeAt(recorderBar, 1, 113);
        return;
    }
    if (ActiveCallCount() <= 0) {
        NoticeAt(recorderBar, 1, 114);
        return;
    }
    if (!EnableFunc()) {
        NoticeAt(recorderBar, 1, 163);
        return;
    }
    engine.SetVoiceChange(true);
    if (engine.RecordState() == RecordState::Recording) {
        engine.StopRecording();
        return;
    }
    try {
        engine.StartRecording();
    } catch (...) {
        ShowTrayError(Lines({328, 329}), 3);
    }
}

void TAppMainForm::SendSound(const QString& file, int fromLibrary)
{
    TGlobalConfig* settings = Settings();
    if (!settings || !settings->EnableFunc()) {
        NoticeAt(dgEmoticons, 0, 163);
        return;
    }
    TSoundEffect* effect = TSoundEffect::Instance();
    if (!effect || effect->IsLoading() || effect->PlayState() == TSoundEffect::StatePlaying)
        return;
    if (settings->ShareingLocalPlay() && settings->ShowLocalPlayTip())
        ConfirmDialog(this, AttentionIcon, ButtonsOk, TUtils::GetTitle(false), 60, AgainLocalPlayTip, true,
                      LanguageText(327), LanguageText(326));
    engine.SetVoiceChange(true);
    currentSoundPath = file;
    libraryPanel->SetSelectedPath(file);
    (new TStartShareThread(file, fromLibrary != 0, effect))->start();
}

QString TAppMainForm::DroppableFile(const QList<QUrl>& urls) const
{
    if (!libraryReady || !SkypeAttached() || ActiveCallCount() <= 0 || soundEffectState == TSoundEffect::StateLoading)
        return {};
    if (TSoundEffect* effect = TSoundEffect::Instance(); effect && effect->PlayState() == TSoundEffect::StatePlaying)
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
    recorderBar->SetStatusText(shown);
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
    if (TAudioIndicator* meter = changerPanel->LevelMeter())
        meter->SetMeasuring(on);
}

void TAppMainForm::StopSoundEffect()
{
    if (TSoundEffect* effect = TSoundEffect::Instance())
        effect->Stop();
}

void TAppMainForm::StartFlashFeature()
{
    // The partner channel: a fresh registry, the application on the client and
    // the focused contact connected, so animations sent by another copy arrive.
    flashFeature->Start();
    flashPanel->show();
}

void TAppMainForm::StopFlashFeature()
{
    flashFeature->Stop();
    flashPanel->hide();
}

void TAppMainForm::ToggleFlashFeature()
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
    settings->SetEnableAppFlash(!settings->EnableAppFlash());
    if (settings->EnableAppFlash())
        StartFlashFeature();
    else
        StopFlashFeature();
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
        TSkypeManager* skype = callController ? callController->SkypeManager() : nullptr;
        if (skype && skype->IsAttached())
            lines << LanguageText(148) + QStringLiteral(" : ") + skype->GetCurrentUserHandle();
        if (VirtualCallAttached())
            lines << LanguageText(346).replace(QStringLiteral("%s"), engine.PartnerHandle());
        if (engine.IsCallAttached() && engine.VoiceChangeOn())
            lines << LanguageText(106);
        if (TSoundEffect* effect = TSoundEffect::Instance();
            effect && effect->PlayState() == TSoundEffect::StatePlaying)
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

// ---------------------------------------------------------------- voice test

void TAppMainForm::SetAudioDevices(const TAudioDeviceFactory& devices)
{
    audioDevices = std::make_unique<TAudioDeviceFactory>(devices);
    testPlayer = std::make_unique<TSoundTestPlayer>(
        [this] { return AudioDevices::CreateOutput(*audioDevices, CallAudio::kSampleRate); });
}

std::unique_ptr<TAudioInputDevice> TAppMainForm::CreateTestInput(bool& fellBack)
{
    fellBack = false;
    // A file named for headless runs stands in for the microphone.
    if (!audioDevices || qEnvironmentVariableIsSet(AudioDevices::kInputFileVariable))
        return AudioDevices::CreateInput(audioDevices ? *audioDevices : TAudioDeviceFactory{}, CallAudio::kSampleRate);
    const int number = Settings() ? Settings()->InputDeviceNumber() : 0;
    auto input = std::make_unique<TQtAudioInput>(number, CallAudio::kSampleRate);
    // The stored number stays: the device may come back.
    fellBack = input->FellBack() && !QtAudioDevices::InputDeviceNames().isEmpty();
    return input;
}

void TAppMainForm::btnTestClick()
{
    if (soundTest) {
        StopVoiceTest();
        return;
    }
    if (SkypeAttached() && ActiveCallCount() > 0) {
        ConfirmDialog(this, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, QString(),
                      LanguageText(320));
        return;
    }
    TGlobalConfig* settings = Settings();
    if (settings && settings->PitchLevel() == 0 &&
        ConfirmDialog(this, AttentionIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                      LanguageText(312), LanguageText(311)) != ResultOk)
        return;
    if (testPlayer)
        testPlayer->StopPlaying();
    if (!lastTestFile.isEmpty()) {
        QFile::remove(lastTestFile);
        lastTestFile.clear();
    }
    bool fellBack = false;
    soundTest = new TSoundTest(CreateTestInput(fellBack), settings ? settings->SaveTestFileFormat() : 0);
    if (!soundTest->StartTest()) {
        qWarning().noquote() << "voice test:" << soundTest->ErrorText();
        delete soundTest;
        soundTest = nullptr;
        ShowStatus(StatusText(197));
        return;
    }
    btnTest->setText(LanguageText(46));
    btnPlayTest->setEnabled(false);
    ShowStatus(StatusText(96));
    // The seconds recorded so far follow the text.
    connect(soundTest, &TSoundTest::Ticked, this, [this](quint32 seconds) {
        ShowStatus([seconds] {
            return QStringLiteral("%1 %2:%3")
                .arg(LanguageText(96))
                .arg(seconds / 60)
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        });
    });
    if (fellBack)
        ShowTrayInfo(LanguageText(293), true, 3);
    else if (!IsWindowInFront())
        ShowTrayInfo(Lines({96, 97}), false, 3);
}

void TAppMainForm::StopVoiceTest()
{
    if (!soundTest)
        return;
    btnTest->setEnabled(false);
    soundTest->StopTest();
    btnTest->setEnabled(true);
}

void TAppMainForm::VoiceTestState(int state)
{
    if (state == TSoundTest::kStarted || !soundTest)
        return;
    // The test is still inside the call that sent this: it goes afterwards.
    TSoundTest* finished = soundTest;
    soundTest = nullptr;
    finished->deleteLater();
    btnTest->setText(LanguageText(47));
    if (state == TSoundTest::kStopped) {
        lastTestFile = finished->TestFileName();
        if (QFileInfo::exists(lastTestFile)) {
            btnPlayTest->setEnabled(true);
            ShowStatus(StatusText(95));
            if (!IsWindowInFront())
                ShowTrayInfo(LanguageText(95), false, 3);
        } else {
            ShowStatus(StatusText(98));
            if (!IsWindowInFront())
                ShowTrayError(LanguageText(98), 3);
        }
    } else if (state == TSoundTest::kFailed) {
        ShowStatus(StatusText(197));
        if (!IsWindowInFront())
            ShowTrayError(LanguageText(98), 3);
    }
}

void TAppMainForm::btnPlayTestClick()
{
    if (!testPlayer)
        return;
    if (testPlayer->Playing()) {
        testPlayer->StopPlaying();
        btnPlayTest->setText(LanguageText(49));
    } else if (!lastTestFile.isEmpty()) {
        testPlayer->Play(lastTestFile);
        btnPlayTest->setText(LanguageText(48));
    }
}

void TAppMainForm::TestPlayerState(int state)
{
    btnPlayTest->setText(LanguageText(state == TSoundTestPlayer::kPlaying ? 48 : 49));
    // A file no reader takes leaves the button stopped and says so.
    if (state == TSoundTestPlayer::kCannotPlay)
        ShowStatus(StatusText(98));
}
