#pragma once

#include "voice/AudioFilePlayer.h"

#include <QWidget>

// The hidden player window: plays recordings and sound previews, one at a
// time, and announces its state on the hub (1130: 1 playing, 2 paused,
// 3 stopped). Created with the program and never shown.
class TPlayerForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPlayerForm(TAudioFilePlayer::OutputFactory createOutput, QWidget* parent = nullptr);
    ~TPlayerForm() override;

    static TPlayerForm* Instance();
    // The kinds played, by extension.
    static bool IsPlayable(const QString& path);

    // Stops what plays, then plays the file; a kind not played does nothing.
    void PlayFile(const QString& path);
    bool IsPlaying() const { return player.IsPlaying(); }
    bool IsPaused() const { return player.IsPaused(); }
    void PausePlayback();
    void ResumePlayback();
    void StopPlayback();
    TAudioFilePlayer& Player() { return player; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Post(int state);

    TAudioFilePlayer player;
};
