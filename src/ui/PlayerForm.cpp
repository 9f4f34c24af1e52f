/*
 * Wraps a TAudioFilePlayer and turns its signals, plus pause and resume, into state numbers posted
 * on the hub. The first form constructed becomes the one Instance returns, and that pointer is
 * cleared when that form is destroyed. Started posts playing, while Stopped and Failed post
 * stopped. PausePlayback and ResumePlayback post their own states.
 */
#include "PlayerForm.h"

#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>

namespace {

TPlayerForm* playerInstance = nullptr;
// These are the state values posted with HubMessage::PlayerState.
constexpr int kPlaying = 1;
constexpr int kPaused = 2;
constexpr int kStopped = 3;

} // namespace

TPlayerForm::TPlayerForm(TAudioFilePlayer::OutputFactory createOutput, QWidget* parent)
    : QWidget(parent), player(std::move(createOutput))
{
    setWindowTitle(QStringLiteral("Audio Player"));
    if (!playerInstance)
        playerInstance = this;
    connect(&player, &TAudioFilePlayer::Started, this, [this] { Post(kPlaying); });
    connect(&player, &TAudioFilePlayer::Stopped, this, [this] { Post(kStopped); });
    connect(&player, &TAudioFilePlayer::Failed, this, [this](const QString& error) {
        qWarning().noquote() << "player:" << error;
        Post(kStopped);
    });
}

TPlayerForm::~TPlayerForm()
{
    if (playerInstance == this)
        playerInstance = nullptr;
}

TPlayerForm* TPlayerForm::Instance()
{
    return playerInstance;
}

bool TPlayerForm::IsPlayable(const QString& path)
{
    // The suffix is lowercased before comparing, so "Song.MP3" matches, while a file with no
    // extension never does.
    static const QStringList kinds = {"mp3", "ogg", "wav", "flac", "ape", "wv", "m4a", "wma"};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

void TPlayerForm::PlayFile(const QString& path)
{
    // Playback stops before the check, so an unplayable path still ends the current sound.
    player.Stop();
    if (!IsPlayable(path))
        return;
    player.Play(path);
}

void TPlayerForm::PausePlayback()
{
    // Only a playing sound can be paused. The paused state is posted here rather than from a
    // player signal.
    if (player.CurrentState() != TAudioFilePlayer::State::Playing)
        return;
    player.Pause();
    Post(kPaused);
}

void TPlayerForm::ResumePlayback()
{
    if (!player.IsPaused())
        return;
    player.Resume();
    // Playing is posted only if the resume actually reached the Playing state.
    if (player.CurrentState() == TAudioFilePlayer::State::Playing)
        Post(kPlaying);
}

void TPlayerForm::StopPlayback()
{
    player.Stop();
}

void TPlayerForm::closeEvent(QCloseEvent* event)
{
    player.Stop();
    QWidget::closeEvent(event);
}

void TPlayerForm::Post(int state)
{
    qInfo().noquote() << "player state:" << state;
    // Without a hub, the state is only logged.
    if (TEventManager* hub = TEventManager::Instance())
        hub->Post(HubMessage::PlayerState, state, 0);
}
