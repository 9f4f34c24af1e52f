#pragma once

#include "EmotionLibraryPanel.h"
#include "MenuTables.h"
#include "PageHost.h"
#include "call/CallInfo.h"
#include "call/CallTrackingView.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <memory>

class QMenu;
class QStackedWidget;
class TAboutControl;
class TAudioSettingPage;
class TCallAudioEngine;
class TCallServices;
class TChangeVoicePage;
class TEventSource;
class TGlobalConfig;
class THHMenuButtonControl;
class THHMenuButtonTipControl;
class TMainMenus;
class TMySelfHeader;
class TRecordSettingPage;
class TStatusControl;
class TTrayIconW;

// The program's main window: the signed-in user's header, the page list, the
// four pages (Change Voice, Audio Setting, Record Setting, About) and the
// status bar, the menu bar and the tray icon. It shows what the call services
// report (it is their view), receives what a second copy hands over and the
// messages the hub passes on, and shows every notice of the program.
class TAppMainForm : public QMainWindow, public ICallTrackingView, public ISoundLibraryHost
{
    Q_OBJECT
public:
    static constexpr quint32 kRestoreMessage = 4025;
    static constexpr quint32 kRestoreWParam = 4;
    static constexpr quint32 kRestoreLParam = 5;
    static constexpr int kCloseDelayMs = 3000;
    static constexpr int kClientWidth = 680;
    static constexpr int kClientHeight = 470;
    static constexpr int kNavMenuWidth = 180;
    static constexpr int kPageCount = 4;

    // services: what the window shows and asks; the window becomes their view
    // until it goes. autoStart: started at log-in ("/auto"): the window goes to the tray.
    TAppMainForm(TCallServices& services, bool autoStart, QWidget* parent = nullptr);
    ~TAppMainForm() override;

    // A copy-data record: cbData bytes, the last one the terminating zero.
    quint32 HandleCopyData(quint32 dwData, const QByteArray& data);
    // A window message addressed to the main window by another copy.
    quint32 HandleMessage(quint32 message, quint32 wParam, quint32 lParam);
    // Message 4024 with its code, passed on by the hub.
    void HandleCommand(qintptr code, qintptr argument);

    // Ends the program in order: stops following calls, gives an attached
    // call back to the client as its end would (the partner hears the user's
    // own voice again), lets every recording be finalised and announced, then
    // leaves the event loop with 0, or with 1 when a recording failed or took
    // longer than the services wait. A second request while waiting leaves at once.
    void QuitInOrder();
    bool IsQuitting() const { return quitting; }
    // The Exit entries: ends the program unless a call or a recording still
    // needs it (then the user is told why). True when the program ends.
    bool RequestExit();

    // Brings the window back from the tray or the task bar, in front.
    void RestoreWindow();
    // Leaves only the tray icon when there is a tray, else a minimised window.
    void HideToTray();

    // Shows page n (0 Change Voice, 1 Audio Setting, 2 Record Setting, 3 About;
    // any other number counts as 0).
    void ShowPage(int n);
    int CurrentPage() const { return currentPage; }
    // Sends a sound file into the call; fromLibrary is 1 for the sound grid.
    void SendSound(const QString& file, int fromLibrary) override;
    // ISoundLibraryHost
    bool SkypeAttached() const override;
    int ActiveCallCount() const override;
    void ToggleVoiceChange();
    void ToggleRecording();
    void ApplyColors();
    void ApplyTexts();
    void SetStayOnTop(bool on);

    void ShowTrayWarning(const QString& text, bool force, int units);

    // ICallTrackingView
    bool IsWindowInFront() override;
    void ShowStatus(const TStatusText& text) override;
    static TStatusText StatusText(quint16 textId);
    void ShowTrayInfo(const QString& text, bool force, int units) override;
    void ShowTrayError(const QString& text, int units) override;
    void ShowSwitchBalloon(const QString& text) override;
    void ShowFatalError(const QString& message, const QString& detail) override;
    void SetLevelIndicator(bool on) override;
    void StopSoundEffect() override;
    void StartFlashFeature() override;
    // The feature's switch: inverts "enableappflash", then starts or stops it.
    void ToggleFlashFeature();
    void RefreshControls() override;
    void UpdateTrayTip() override;

    // Parts, for the program's tests and screenshots.
    TMySelfHeader* Header() const { return header; }
    THHMenuButtonControl* NavMenu() const { return navMenu; }
    THHMenuButtonTipControl* PageTip() const { return pageTip; }
    TStatusControl* StatusBar() const { return statusBar; }
    TChangeVoicePage* ChangeVoicePage() const { return changeVoicePage; }
    TAudioSettingPage* AudioPage() const { return audioPage; }
    TRecordSettingPage* RecordPage() const { return recordPage; }
    TAboutControl* AboutPanel() const { return aboutPanel; }
    TTrayIconW* TrayIcon() const { return trayIcon; }
    QMenu* TrayMenu() const { return trayMenu; }
    // Runs a menu entry by its name as a click would; false when no entry of
    // the menu bar or the tray menu has that name.
    bool RunMenuEntry(const QString& name);
    // Prepares a top-level entry's submenu as opening it would.
    void PrepareMenu(const QString& topLevelName);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void LoadSettingsIntoControls();
    void CreateTray();
    void SubscribeToHub();
    void LayOutWindow();
    // The window's part of the menu entries' actions.
    void RunMenuAction(TMenuAction action);
    void ChooseColor();
    void ColorChanged(int rgb);
    void OpenWebSite();
    // The close button and the tray hide: true when the window may hide now.
    bool MayHide();
    // The voice change is enabled ("enablefunc").
    bool EnableFunc() const;
    // kind: a TTrayIconW::BalloonKind.
    void ShowTrayBalloon(int kind, const QString& text, int timeoutMs);
    // A balloon at the control, titled with the program's title; a short-lived one closes by itself.
    void Balloon(QWidget* control, int icon, int placement, const QString& text, bool shortLived = false);
    void OnVersionCheck(int code, int flag);
    // A balloon at the control when the window is in front, else an error at the tray.
    void NoticeAt(QWidget* control, int placement, quint16 text);
    QString DroppableFile(const QList<QUrl>& urls) const;

    TCallServices& services;
    TCallAudioEngine& engine;
    TGlobalConfig* settings;
    std::unique_ptr<TEventSource> events;
    // What the settings pages ask of the window.
    std::unique_ptr<TPageHost> pageHost;

    TMySelfHeader* header = nullptr;
    THHMenuButtonControl* navMenu = nullptr;
    THHMenuButtonTipControl* pageTip = nullptr;
    QStackedWidget* pageControl = nullptr;
    TChangeVoicePage* changeVoicePage = nullptr;
    TAudioSettingPage* audioPage = nullptr;
    TRecordSettingPage* recordPage = nullptr;
    TAboutControl* aboutPanel = nullptr;
    TStatusControl* statusBar = nullptr;
    // What the status line shows, made again when the language changes.
    TStatusText statusText;
    TTrayIconW* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    TMainMenus* menus = nullptr;

    int soundEffectState = 0;
    int currentPage = 0;
    QString currentSoundPath;
    bool exiting = false;
    bool quitting = false;
};
