#pragma once

#include "AudioFilePlayer.h"

class TEventManager;

// Plays the last voice-test file. Announces on the hub 4024 code 10 with 1
// (playing), 0 (stopped) or 2 (the file could not be played).
class TSoundTestPlayer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStoppedPlaying = 0;
    static constexpr int kPlaying = 1;
    static constexpr int kCannotPlay = 2;

    TSoundTestPlayer(TAudioFilePlayer::OutputFactory createOutput, TEventManager* hub = nullptr,
                     QObject* parent = nullptr);

    // Stops what plays, then plays the file; a kind the test never makes
    // (by extension) is not played and announced as such.
    void Play(const QString& path);
    static bool IsTestFileKind(const QString& path);
    void StopPlaying();
    bool Playing() const { return player.IsPlaying(); }
    TAudioFilePlayer& Player() { return player; }

private:
    void Send(int argument);

    TAudioFilePlayer player;
    TEventManager* hub;
};
