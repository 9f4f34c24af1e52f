#pragma once

#include "call/CallTrackingView.h"

#include <QString>
#include <QWidget>
#include <memory>

class QColor;
class QPushButton;
class ISoundLibraryHost;
class TAudioInputDevice;
class TChangerControl;
class TEmotionLibraryPanel;
class TEmptyControl;
class TEventManager;
class TEventSource;
class TFlashFeature;
class TRecordingStatus;
class TFlashPanel;
class TGlobalConfig;
class TRecordAndPlayControl;
class TSoundTest;
class TSoundTestPlayer;
struct TSoundLibraryParts;
struct TAudioDeviceFactory;

// The Change Voice page: the voice changer panel with the voice test's two
// buttons, the sound library with its note, the recording bar and, while the
// animations feature is on, the send-flash panel beside it. It runs the voice
// test and its player; notices go to the view (the main window).
class TChangeVoicePage : public QWidget
{
    Q_OBJECT
public:
    // view: the status line, the tray notices and whether the window is in
    // front. host: what the sound grid asks. animations: the feature the
    // send-flash panel shows. recording: what the recording bar follows. hub (may be null): the library's loading and
    // the voice test's progress arrive there. parts: the sound library's services and the settings.
    TChangeVoicePage(ICallTrackingView& view, ISoundLibraryHost& host, TFlashFeature& animations,
                     const TRecordingStatus& recording, TEventManager* hub, const TSoundLibraryParts& parts,
                     QWidget* parent = nullptr);
    ~TChangeVoicePage() override;

    void LoadSettings();
    void ApplyColors(const QColor& colour);
    void ApplyTexts();
    // The recording bar's status line.
    void SetStatusText(const QString& text);

    // The sent sound's state (a TSoundEffect state; 3: paused): the status
    // line and the recording bar's sound follow it. A sound that plays while
    // the voice change is off is stopped.
    void ShowSoundEffectState(int state, bool voiceChangeOn, const QString& soundPath);

    // The library loading (0) or loaded (1) with count sounds.
    void OnLibraryChanged(int code, int count);
    bool IsLibraryReady() const { return libraryReady; }

    // The system's sound devices, for the voice test and its player.
    void SetAudioDevices(const TAudioDeviceFactory& devices);
    // The voice test's buttons.
    void TestClick();
    void PlayTestClick();
    void StopVoiceTest();
    // 4024 code 18 and code 10.
    void VoiceTestState(int state);
    void TestPlayerState(int state);
    // The seconds a running test has recorded; a test without a call stops
    // after a minute.
    void VoiceTestProgress(int count, bool attached);
    // The program ends: the player stops and the last test's file goes.
    void DiscardTestFile();
    bool IsVoiceTestRunning() const { return soundTest != nullptr; }
    TSoundTest* SoundTest() const { return soundTest; }
    QString LastTestFile() const { return lastTestFile; }

    TChangerControl* ChangerPanel() const { return changerPanel; }
    TEmotionLibraryPanel* LibraryPanel() const { return libraryPanel; }
    QWidget* SoundGrid() const { return soundGrid; }
    TEmptyControl* LibraryNote() const { return libraryNote; }
    TRecordAndPlayControl* RecorderBar() const { return recorderBar; }
    TFlashPanel* FlashPanel() const { return flashPanel; }
    QPushButton* TestButton() const { return btnTest; }
    QPushButton* PlayTestButton() const { return btnPlayTest; }

private:
    // The chosen microphone; fellBack when the stored one is gone and the default is used.
    std::unique_ptr<TAudioInputDevice> CreateTestInput(bool& fellBack);

    TGlobalConfig* settings;
    ICallTrackingView& view;
    ISoundLibraryHost& library;
    QWidget* pnlChange = nullptr;
    QWidget* soundGrid = nullptr;
    TChangerControl* changerPanel = nullptr;
    TEmotionLibraryPanel* libraryPanel = nullptr;
    TEmptyControl* libraryNote = nullptr;
    TRecordAndPlayControl* recorderBar = nullptr;
    TFlashPanel* flashPanel = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnPlayTest = nullptr;
    TSoundTest* soundTest = nullptr;
    std::unique_ptr<TSoundTestPlayer> testPlayer;
    std::unique_ptr<TAudioDeviceFactory> audioDevices;
    std::unique_ptr<TEventSource> events;
    QString lastTestFile;
    bool libraryReady = false;
};
