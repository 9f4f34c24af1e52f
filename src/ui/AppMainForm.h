#pragma once

#include "skype/CallController.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <memory>

class QLabel;
class TCallAudioEngine;
class TCallRecorder;
class TEventSource;
class TSkypeRecordLink;

// The program's main window. It owns the call tracking (which attaches the
// call audio engine to the VoIP client's calls and starts their recordings),
// receives what a second copy hands over (a link to open, or the request to
// come back from the tray) and the messages the hub passes on to it.
class TAppMainForm : public QMainWindow, public ICallTrackingView
{
    Q_OBJECT
public:
    static constexpr quint32 kRestoreMessage = 4025;
    static constexpr quint32 kRestoreWParam = 4;
    static constexpr quint32 kRestoreLParam = 5;
    // Codes of message 4024 handled here.
    static constexpr qintptr kAttachFailedCode = 13;
    static constexpr qintptr kDetachFailedCode = 14;
    static constexpr qintptr kCloseProgramCode = 21;
    static constexpr int kCloseDelayMs = 3000;
    // How long an orderly quit waits for recordings to be finalised.
    static constexpr int kQuitTimeoutMs = 120000;
    static constexpr int kQuitPollMs = 50;
    // "Saving failed. No enough free disk space!"
    static constexpr quint16 kRecordFailedText = 138;

    // engine and recorder: the process's call audio engine and its recording,
    // which the main window connects to the VoIP client it attaches to.
    TAppMainForm(TCallAudioEngine& engine, TCallRecorder& recorder, bool autoStart, QWidget* parent = nullptr);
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
    // longer than kQuitTimeoutMs. A second request while waiting leaves at once.
    void QuitInOrder();
    bool IsQuitting() const { return quitting; }

    void RestoreFromTray();
    // Leaves only the tray icon when there is a tray, else a minimised window.
    void HideToTray();

    QString LastLinkRequest() const { return lastLinkRequest; }

    // ICallTrackingView
    bool IsWindowInFront() override;
    void ShowStatus(const QString& text) override;
    void ShowTrayInfo(const QString& text, bool force, int units) override;
    void ShowTrayError(const QString& text, int units) override;
    void ShowSwitchBalloon(const QString& text) override;
    void ShowFatalError(const QString& message, const QString& detail) override;
    void SetLevelIndicator(bool on) override;
    void StopSoundEffect() override;
    void StartFlashFeature() override;
    void RefreshControls() override;
    void UpdateTrayTip() override;

signals:
    // A "P1" link handed over, to be opened by the sound download window.
    void soundDownloadRequested(const QString& request);

private:
    TCallAudioEngine& engine;
    TCallRecorder& recorder;
    std::unique_ptr<TEventSource> events;
    std::unique_ptr<TCallController> callController;
    std::unique_ptr<TSkypeRecordLink> recordLink;
    QString lastLinkRequest;
    bool quitting = false;
    // Call id of the recording stopped by the quit, -1 when there was none.
    int quitRecordingCallId = -1;
    bool quitRecordingFailed = false;
    QLabel* statusLabel = nullptr;
    QLabel* callLabel = nullptr;
};
