/*
 * Wraps a TAudioFilePlayer for voice-test files and turns its Started, Stopped and Failed signals
 * into hub state codes 1, 0 and 2. Play stops any current playback before it checks the path.
 */
#include "SoundTestPlayer.h"

#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

TSoundTestPlayer::TSoundTestPlayer(TAudioFilePlayer::OutputFactory createOutput, TEventManager* eventManager,
                                   QObject* parent)
    : QObject(parent), player(std::move(createOutput)), hub(eventManager ? eventManager : TEventManager::Instance())
{
    connect(&player, &TAudioFilePlayer::Started, this, [this] { Send(kPlaying); });
    connect(&player, &TAudioFilePlayer::Stopped, this, [this] { Send(kStoppedPlaying); });
    connect(&player, &TAudioFilePlayer::Failed, this, [this](const QString& error) {
        qWarning().noquote() << "voice test playback failed:" << error;
        Send(kCannotPlay);
    });
}

bool TSoundTestPlayer::IsTestFileKind(const QString& path)
{
    static const QStringList kinds = {"ogg", "wav", "mp3", "flac", "wma"};
    // The match ignores case, so "TEST.WAV" passes; a name with no suffix fails.
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

void TSoundTestPlayer::Play(const QString& path)
{
    // Stopping comes first, so even a rejected path ends the current playback before code 2 is
    // sent.
    StopPlaying();
    if (!IsTestFileKind(path)) {
        Send(kCannotPlay);
        return;
    }
    player.Play(path);
}

void TSoundTestPlayer::StopPlaying()
{
    player.Stop();
}

void TSoundTestPlayer::Send(int argument)
{
    if (hub)
        hub->Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::TestPlayerState), argument);
}
