#pragma once

#include "unit/HyperlinkControl.h"

#include <QString>
#include <QTimer>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TEventSource;
class TRecordingStatus;
class TRichText;

// The bar at the bottom of the Changer page: the play card of the newest
// recording (play, pause, stop, its position, and a menu to open, copy or
// delete the file), the record button of the running call, and a status line
// that tells what the call, the recording, the voice test and the sounds do.
// The record button and the card follow the recording's status.
class TRecordAndPlayControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kRecordButtonWidth = 80;
    static constexpr int kRecordButtonHeight = 35;
    static constexpr int kStatusLeft = 70;

    explicit TRecordAndPlayControl(const TRecordingStatus& status, QWidget* parent = nullptr);
    ~TRecordAndPlayControl() override;

    // A message, as a link to the address when one is given.
    void ShowStatus(const QString& text, const QString& url = QString());
    void SetStatusText(const QString& text) { ShowStatus(text); }
    QString StatusText() const { return statusText; }
    void SetStatusHint(const QString& text);
    // The sound file shown beside the status; empty clears it.
    void SetSoundFile(const QString& path);
    QString SoundFile() const { return soundFile; }

    // The card's file: the play button is enabled when it exists; pause and stop are not.
    void SetRecordFile(const QString& path);
    QString RecordFile() const { return recordFile; }

    QToolButton* PlayButton() const { return playButton; }
    QToolButton* PauseButton() const { return pauseButton; }
    QToolButton* StopButton() const { return stopButton; }
    QToolButton* MoreButton() const { return moreButton; }
    QPushButton* RecordButton() const { return recordButton; }
    QLabel* PositionLabel() const { return positionLabel; }
    // The card menu as the more button builds it (entries disabled without a file).
    QMenu* BuildMenu();
    // Runs a card menu entry by name, as its click does.
    void RunMenuEntry(const QString& name);

    void ArrangeLinks() override;
    void ApplyTexts() override;

private:
    void PlayClicked();
    void PlayerState(int state);
    void ShowRecordState();
    void ShowPosition();
    void Refresh();

    QString statusText;
    QString statusUrl;
    QString soundFile;
    QString recordFile;
    TRichText* statusLine = nullptr;
    QToolButton* playButton = nullptr;
    QToolButton* pauseButton = nullptr;
    QToolButton* stopButton = nullptr;
    QToolButton* moreButton = nullptr;
    QLabel* positionLabel = nullptr;
    QPushButton* recordButton = nullptr;
    const TRecordingStatus& status;
    QTimer positionTimer;
    std::unique_ptr<TEventSource> events;
};
