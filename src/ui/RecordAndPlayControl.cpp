/*
 * Builds and drives the bottom bar: a play card of buttons and a position label, a record button,
 * and a rich-text status line. Play, pause and stop go to the TPlayerForm singleton, and
 * player-state events from the hub switch the buttons and the position timer. The record button
 * only sends a toggle command to the main window; TRecordingStatus signals then set the card's
 * file and the button's look. ArrangeLinks places every child by hand, and it runs again after
 * text or status changes.
 */
#include "RecordAndPlayControl.h"

#include "ConfirmDialog.h"
#include "DesktopOpener.h"
#include "LanguageDirection.h"
#include "PlayerForm.h"
#include "TextFormat.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "call/RecordingStatus.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"
#include "unit/ImageCache.h"
#include "unit/RichText.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace {

constexpr int kMargin = 5;
constexpr int kCardTop = 10;
constexpr int kCardGap = 10;
constexpr int kPlayImage = 1049;
constexpr int kPauseImage = 1050;
constexpr int kStopImage = 1051;
constexpr int kMoreImage = 1012;
constexpr int kRecordImage = 1062;
constexpr int kRecordingImage = 1063;
constexpr int kImageStates = 5;
// The position label is redrawn every 250 ms, four times a second, while playback runs.
constexpr int kPositionIntervalMs = 250;

QToolButton* CardButton(QWidget* parent, int image, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(TImageCache::FirstFace(image, kImageStates));
    button->setAutoRaise(true);
    return button;
}

// Minutes and zero-padded seconds, with minutes never wrapped into hours: 125000 ms gives 2:05,
// and 3725000 ms gives 62:05.
QString Clock(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TRecordAndPlayControl::TRecordAndPlayControl(const TRecordingStatus& status, QWidget* parent)
    : THyperlinkControl(parent), status(status)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setFixedHeight(kHeight);
    statusLine = new TRichText();
    Root()->Insert(statusLine);

    playButton = CardButton(this, kPlayImage, "PlayButton");
    pauseButton = CardButton(this, kPauseImage, "PauseButton");
    stopButton = CardButton(this, kStopImage, "StopButton");
    moreButton = CardButton(this, kMoreImage, "MoreButton");
    positionLabel = new QLabel(this);
    recordButton = new QPushButton(this);
    recordButton->setObjectName("RecordButton");
    recordButton->setIcon(TImageCache::FirstFace(kRecordImage, kImageStates));
    // Nothing is playable yet; SetRecordFile and the player's state events enable these.
    for (QWidget* button :
         {static_cast<QWidget*>(playButton), static_cast<QWidget*>(pauseButton), static_cast<QWidget*>(stopButton)})
        button->setEnabled(false);

    connect(playButton, &QToolButton::clicked, this, &TRecordAndPlayControl::PlayClicked);
    // Pause and stop act on the TPlayerForm singleton and do nothing when there is none.
    connect(pauseButton, &QToolButton::clicked, this, [] {
        if (TPlayerForm* player = TPlayerForm::Instance())
            player->PausePlayback();
    });
    connect(stopButton, &QToolButton::clicked, this, [] {
        if (TPlayerForm* player = TPlayerForm::Instance())
            player->StopPlayback();
    });
    // A new menu is built on each click, so its enabled entries follow the file as it is now. It
    // deletes itself on close, and a chosen action's object name is run by RunMenuEntry.
    connect(moreButton, &QToolButton::clicked, this, [this] {
        QMenu* menu = BuildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &QMenu::triggered, this, [this](QAction* action) { RunMenuEntry(action->objectName()); });
        menu->popup(QCursor::pos());
    });
    // The main window toggles the recording of the running call.
    connect(recordButton, &QPushButton::clicked, this, [] {
        // The button does not change its own look; the new state comes back through
        // TRecordingStatus::stateChanged and ShowRecordState.
        if (TEventManager* hub = TEventManager::Instance())
            hub->Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::ToggleRecording), 0);
    });
    positionTimer.setInterval(kPositionIntervalMs);
    connect(&positionTimer, &QTimer::timeout, this, &TRecordAndPlayControl::ShowPosition);

    // SetRecordFile returns early for a path it already holds, so play is enabled here as well,
    // for a repeated save to the same path that now exists.
    connect(&status, &TRecordingStatus::fileSaved, this, [this](const QString& path) {
        SetRecordFile(path);
        playButton->setEnabled(QFileInfo::exists(path));
    });
    connect(&status, &TRecordingStatus::stateChanged, this, &TRecordAndPlayControl::ShowRecordState);
    events = std::make_unique<TEventSource>("TRecordAndPlayControl", TEventManager::Instance());
    // Player states arrive from the hub; the second number is ignored.
    events->OnPlayerState = [this](TEventSource&, int state, int) { PlayerState(state); };
    events->OnLanguageChanged = [this](TEventSource&) { ApplyTexts(); };
    ApplyTexts();
}

TRecordAndPlayControl::~TRecordAndPlayControl()
{
    // The hub callbacks capture this, so their registration is dropped first, while the widgets
    // they touch still exist.
    events.reset();
}

void TRecordAndPlayControl::ApplyTexts()
{
    playButton->setToolTip(LanguageText(219));
    pauseButton->setToolTip(LanguageText(220));
    stopButton->setToolTip(LanguageText(221));
    // ShowRecordState sets the record button's caption, so it runs on every language change too.
    ShowRecordState();
    THyperlinkControl::ApplyTexts();
    ArrangeLinks();
}

void TRecordAndPlayControl::ShowStatus(const QString& text, const QString& url)
{
    statusText = text;
    statusUrl = url;
    Refresh();
}

void TRecordAndPlayControl::SetStatusHint(const QString& text)
{
    // A hint shows only beside a status text; with no text it is cleared.
    statusLine->SetHint(statusText.isEmpty() ? QString() : text);
}

void TRecordAndPlayControl::SetSoundFile(const QString& path)
{
    soundFile = path;
    Refresh();
}

void TRecordAndPlayControl::SetRecordFile(const QString& path)
{
    // An unchanged path leaves the card alone, so a card whose file is playing is not reset.
    if (path == recordFile)
        return;
    recordFile = path;
    playButton->setEnabled(QFileInfo::exists(path));
    pauseButton->setEnabled(false);
    stopButton->setEnabled(false);
    positionLabel->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
    ArrangeLinks();
}

void TRecordAndPlayControl::Refresh()
{
    // With an address the status text becomes a link and the line is marked as outside trust.
    // Without one it is plain text with program trust.
    QString markup = statusUrl.isEmpty()
                         ? PlainTextMarkup(statusText)
                         : FormatMarkup(QStringLiteral("<a href=\"kelvo?url:%s\">%s</a>"), {statusUrl, statusText});
    if (!soundFile.isEmpty())
        markup += QStringLiteral(" ") + PlainTextMarkup(QFileInfo(soundFile).fileName());
    statusLine->SetText(markup, statusUrl.isEmpty() ? TLinkTrust::Program : TLinkTrust::Outside);
    ArrangeLinks();
    update();
}

void TRecordAndPlayControl::ArrangeLinks()
{
    // Rects are built left to right and pass through MirroredRect with the mirrored flag. With
    // 24-pixel buttons the four sit at x 5, 34, 63 and 92, and x ends at 121. In a 400-wide bar
    // the record button starts at 315, and the label starts at 131 and is 174 wide.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    int x = kMargin;
    for (QToolButton* button : {playButton, pauseButton, stopButton, moreButton}) {
        const QSize size = button->sizeHint();
        button->setGeometry(MirroredRect(QRect(QPoint(x, kMargin), size), width(), mirrored));
        x += size.width() + kCardGap / 2;
    }
    const int recordLeft = width() - kRecordButtonWidth - kMargin;
    positionLabel->setGeometry(
        MirroredRect(QRect(x + kCardGap, kMargin, std::max(0, recordLeft - x - 2 * kCardGap), 22), width(), mirrored));
    recordButton->setGeometry(
        MirroredRect(QRect(recordLeft, 0, kRecordButtonWidth, kRecordButtonHeight - 10), width(), mirrored));
    // The status line sits two pixels above the bottom and counts as at least 14 pixels high.
    const int statusHeight = std::max(statusLine->ContentHeight(), 14);
    statusLine->SetBounds(MirroredRect(
        QRect(kMargin, height() - statusHeight - 2, std::max(0, width() - 2 * kMargin), 0), width(), mirrored));
    THyperlinkControl::ArrangeLinks();
}

void TRecordAndPlayControl::PlayClicked()
{
    TPlayerForm* player = TPlayerForm::Instance();
    if (!player)
        return;
    // One button serves three ways, checked in this order: resume a paused player, stop a playing
    // one, else start the card's file if it exists.
    if (player->IsPaused())
        player->ResumePlayback();
    else if (player->IsPlaying())
        player->StopPlayback();
    else if (QFileInfo::exists(recordFile))
        player->PlayFile(recordFile);
}

void TRecordAndPlayControl::PlayerState(int state)
{
    // State 1, which the sound preview posts for playing: only pause and stop work, and the
    // position ticks.
    if (state == 1) {
        playButton->setEnabled(false);
        pauseButton->setEnabled(true);
        stopButton->setEnabled(true);
        positionTimer.start();
    } else if (state == 2) {
        playButton->setEnabled(true);
        pauseButton->setEnabled(false);
        stopButton->setEnabled(true);
        positionTimer.stop();
    } else if (state == 3) {
        playButton->setEnabled(QFileInfo::exists(recordFile));
        pauseButton->setEnabled(false);
        stopButton->setEnabled(false);
        positionTimer.stop();
        positionLabel->setText(recordFile.isEmpty() ? QString() : QFileInfo(recordFile).fileName());
    }
}

void TRecordAndPlayControl::ShowPosition()
{
    TPlayerForm* player = TPlayerForm::Instance();
    if (!player)
        return;
    const TAudioFilePlayer& playing = player->Player();
    // A 65 s file that is 12 s in reads "name.wav  0:12 / 1:05".
    positionLabel->setText(
        QStringLiteral("%1  %2 / %3")
            .arg(QFileInfo(playing.FilePath()).fileName(), Clock(playing.PositionMs()), Clock(playing.DurationMs())));
}

void TRecordAndPlayControl::ShowRecordState()
{
    // From the start of a recording until its files are done the button
    // shows it running; it takes no click while the files are being made.
    const ::RecordState state = status.RecordState();
    const bool running =
        state == ::RecordState::Recording || state == ::RecordState::Stopped || state == ::RecordState::Compressing;
    recordButton->setIcon(TImageCache::FirstFace(running ? kRecordingImage : kRecordImage, kImageStates));
    recordButton->setEnabled(!running || state == ::RecordState::Recording);
    recordButton->setText(LanguageText(running ? 131 : 130));
}

QMenu* TRecordAndPlayControl::BuildMenu()
{
    auto* menu = new QMenu(this);
    const bool exists = QFileInfo::exists(recordFile);
    // Entries with caption 0 are separators. The names also serve as object names, which
    // RunMenuEntry matches.
    const std::pair<const char*, quint16> entries[] = {
        {"sRECORD_DEFAULTPLAYER", 233},   {"", 0}, {"sRECORD_OPEN", 234},
        {"sRECORD_COPYTOCLIPBOARD", 240}, {"", 0}, {"sRECORD_DELETE", 235}};
    for (const auto& [name, caption] : entries) {
        if (caption == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(LanguageText(caption));
        action->setObjectName(name);
        action->setEnabled(exists);
    }
    return menu;
}

void TRecordAndPlayControl::RunMenuEntry(const QString& name)
{
    using namespace UiConstant;
    // The file is checked again, since it may be gone between building the menu and the click.
    if (!QFileInfo::exists(recordFile))
        return;
    if (name == "sRECORD_DEFAULTPLAYER") {
        OpenWithDesktop(QUrl::fromLocalFile(recordFile));
    } else if (name == "sRECORD_OPEN") {
        ShowFileInDesktopFolder(recordFile);
    } else if (name == "sRECORD_COPYTOCLIPBOARD") {
        // A file list, the form file managers and chat programs paste.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QFileInfo(recordFile).absoluteFilePath())});
        // The clipboard takes ownership of the mime data.
        QApplication::clipboard()->setMimeData(data);
        ConfirmDialog(window(), InformationIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false,
                      LanguageText(242), LanguageText(241));
    } else if (name == "sRECORD_DELETE") {
        if (ConfirmDialog(window(), AttentionIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                          LanguageText(237), LanguageText(236)) != ResultOk)
            return;
        // Playback of this very file is stopped before the delete.
        if (TPlayerForm* player = TPlayerForm::Instance(); player && player->Player().FilePath() == recordFile)
            player->StopPlayback();
        // The card is cleared only when the delete succeeded.
        if (QFile::remove(recordFile))
            SetRecordFile(QString());
    }
}
