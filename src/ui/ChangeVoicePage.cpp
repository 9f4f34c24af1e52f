/*
 * Builds the Change Voice page, with the pitch control, voice test buttons, sound library grid,
 * recording bar and send-flash panel, and runs the microphone voice test. TestClick creates a
 * TSoundTest from the chosen input and starts it; StopVoiceTest or a long progress count ends it,
 * and VoiceTestState takes the final notice, keeps the test file and enables playback through the
 * player that SetAudioDevices creates. A non-null soundTest means a test is running, and the
 * button captions follow it. Library changes arrive from the hub through the event source and show
 * or hide a note over the grid. Every notice goes to the view.
 */
#include "ChangeVoicePage.h"

#include "ChangerControl.h"
#include "ConfirmDialog.h"
#include "EmotionGrid.h"
#include "EmotionLibraryPanel.h"
#include "EmptyControl.h"
#include "FlashPanel.h"
#include "HintBalloon.h"
#include "RecordAndPlayControl.h"
#include "TextFormat.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "audio/AudioDevice.h"
#include "audio/QtAudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/EventSource.h"
#include "voice/SoundEffect.h"
#include "voice/SoundTest.h"
#include "voice/SoundTestPlayer.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

using namespace UiConstant;

namespace {

// Wraps a text number in a function, so the status line can build the text again in whatever
// language is current.
ICallTrackingView::TStatusText StatusText(quint16 textId)
{
    return [textId] { return LanguageText(textId); };
}

} // namespace

TChangeVoicePage::TChangeVoicePage(ICallTrackingView& shownBy, ISoundLibraryHost& soundLibrary,
                                   TFlashFeature& animations, const TRecordingStatus& recording, TEventManager* hub,
                                   const TSoundLibraryParts& parts, QWidget* parent)
    : QWidget(parent), settings(parts.Settings), view(shownBy), library(soundLibrary),
      events(std::make_unique<TEventSource>("TChangeVoicePage", hub))
{
    events->OnVoiceTestProgress = [this](TEventSource&, int count) {
        // Whether the client is attached is asked at each progress event, not once.
        VoiceTestProgress(count, library.SkypeAttached());
    };
    events->OnLibraryChanged = [this](TEventSource&, int code, int count) { OnLibraryChanged(code, count); };
    setObjectName("tsChanger");
    auto* changer = new QVBoxLayout(this);
    changer->setContentsMargins(0, 0, 0, 0);
    changer->setSpacing(4);
    pnlChange = new QWidget(this);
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
    connect(btnTest, &QPushButton::clicked, this, &TChangeVoicePage::TestClick);
    connect(btnPlayTest, &QPushButton::clicked, this, &TChangeVoicePage::PlayTestClick);
    libraryPanel = new TEmotionLibraryPanel(library, parts, pnlChange);
    soundGrid = libraryPanel->Grid();
    // The note is a child of the grid and set as its overlay; OnLibraryChanged decides when it
    // shows.
    libraryNote = new TEmptyControl(soundGrid);
    libraryPanel->Grid()->SetOverlay(libraryNote);
    panel->addWidget(libraryPanel, 1);
    changer->addWidget(pnlChange, 1);
    recorderBar = new TRecordAndPlayControl(recording, this);
    // The send-flash panel beside the recording bar, shown while the feature is on.
    flashPanel = new TFlashPanel(animations, this);
    flashPanel->hide();
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(4);
    bottomRow->addWidget(recorderBar, 1);
    bottomRow->addWidget(flashPanel, 0, Qt::AlignVCenter);
    changer->addLayout(bottomRow);
}

// The test is deleted directly here, not later, because the page is going.
TChangeVoicePage::~TChangeVoicePage()
{
    // A test still running ends here; its stop notice finds no test and is ignored.
    if (TSoundTest* running = std::exchange(soundTest, nullptr))
        delete running;
    // The panel and its player windows go while the feature they show exists.
    delete std::exchange(flashPanel, nullptr);
}

void TChangeVoicePage::LoadSettings()
{
    if (settings)
        changerPanel->SetLevel(settings->PitchLevel());
}

void TChangeVoicePage::ApplyColors(const QColor& colour)
{
    // Both the panel and the grid fill their background with the board colour.
    for (QWidget* widget : {pnlChange, soundGrid}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    libraryPanel->ApplyColors(colour);
    changerPanel->RefreshColours();
}

void TChangeVoicePage::ApplyTexts()
{
    // Captions follow state: 46 while a test runs, else 47; 48 while playback of the test file
    // runs, else 49.
    btnTest->setText(LanguageText(soundTest ? 46 : 47));
    btnPlayTest->setText(LanguageText(testPlayer && testPlayer->Playing() ? 48 : 49));
    libraryPanel->ApplyTexts();
    flashPanel->ApplyTexts();
}

void TChangeVoicePage::SetStatusText(const QString& text)
{
    recorderBar->SetStatusText(text);
}

void TChangeVoicePage::ShowSoundEffectState(int state, bool voiceChangeOn, const QString& soundPath)
{
    constexpr int kPaused = 3;
    constexpr int kBalloonError = 1;
    constexpr int kBalloonWidth = 260;
    switch (state) {
    case TSoundEffect::StateLoading:
        view.ShowStatus(StatusText(45));
        recorderBar->SetSoundFile(soundPath);
        break;
    case TSoundEffect::StatePlaying:
        // A sound playing while voice change is off is stopped through the view rather than
        // announced.
        if (voiceChangeOn) {
            view.ShowStatus(StatusText(72));
            recorderBar->SetSoundFile(soundPath);
        } else {
            view.StopSoundEffect();
        }
        break;
    case kPaused:
        if (voiceChangeOn)
            view.ShowStatus(StatusText(73));
        else
            view.StopSoundEffect();
        break;
    case TSoundEffect::StateStopped:
        view.ShowStatus(StatusText(74));
        recorderBar->SetSoundFile(QString());
        break;
    case TSoundEffect::StateFailed:
        // A failure is reported three ways: the status line, a tray error, and a short balloon at
        // the grid when the window is in front.
        view.ShowStatus(StatusText(75));
        recorderBar->SetSoundFile(QString());
        view.ShowTrayError(LanguageText(75), 3);
        if (view.IsWindowInFront())
            ShowShortBalloonAt(kBalloonError, TUtils::GetTitle(true), 0, soundGrid, 0, 0, kBalloonWidth,
                               LanguageText(75));
        break;
    default:
        break;
    }
}

void TChangeVoicePage::OnLibraryChanged(int code, int count)
{
    // Only code 1 marks the library ready. Code 0 always shows note 253; code 1 shows note 245
    // when count is 0 or less and hides the note otherwise; any other code leaves the note as it
    // was.
    libraryReady = code == 1;
    libraryPanel->OnLibraryChanged(code, count);
    if (code == 0) {
        libraryNote->SetText(LanguageText(253));
        libraryNote->show();
    } else if (code == 1) {
        libraryNote->setVisible(count <= 0);
        if (count <= 0) {
            libraryNote->SetText(LanguageText(245));
            // Raising keeps the note above the grid's items.
            libraryNote->raise();
        }
    }
}

// ---------------------------------------------------------------- voice test

void TChangeVoicePage::SetAudioDevices(const TAudioDeviceFactory& devices)
{
    // The player gets a function rather than a device, so each output is made from the stored
    // factory at the call sample rate when playback needs it.
    audioDevices = std::make_unique<TAudioDeviceFactory>(devices);
    testPlayer = std::make_unique<TSoundTestPlayer>(
        [this] { return AudioDevices::CreateOutput(*audioDevices, CallAudio::kSampleRate); });
}

std::unique_ptr<TAudioInputDevice> TChangeVoicePage::CreateTestInput(bool& fellBack)
{
    fellBack = false;
    // A file named for headless runs stands in for the microphone.
    if (!audioDevices || qEnvironmentVariableIsSet(AudioDevices::kInputFileVariable))
        return AudioDevices::CreateInput(audioDevices ? *audioDevices : TAudioDeviceFactory{}, CallAudio::kSampleRate);
    const int number = settings ? settings->InputDeviceNumber() : 0;
    auto input = std::make_unique<TQtAudioInput>(number, CallAudio::kSampleRate);
    // The stored number stays: the device may come back.
    fellBack = input->FellBack() && !QtAudioDevices::InputDeviceNames().isEmpty();
    return input;
}

void TChangeVoicePage::TestClick()
{
    // The same button starts and stops the test.
    if (soundTest) {
        StopVoiceTest();
        return;
    }
    // No test while the client is attached and a call is active.
    if (library.SkypeAttached() && library.ActiveCallCount() > 0) {
        ConfirmDialog(window(), ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, QString(),
                      LanguageText(320));
        return;
    }
    // With pitch level 0 the user must confirm with OK, or no test starts.
    if (settings && settings->PitchLevel() == 0 &&
        ConfirmDialog(window(), AttentionIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                      LanguageText(312), LanguageText(311)) != ResultOk)
        return;
    // Playback stops and the previous test file is deleted before a new recording; the cleared
    // name keeps the Play button from using it.
    if (testPlayer)
        testPlayer->StopPlaying();
    if (!lastTestFile.isEmpty()) {
        QFile::remove(lastTestFile);
        lastTestFile.clear();
    }
    bool fellBack = false;
    soundTest = new TSoundTest(CreateTestInput(fellBack), settings ? settings->SaveTestFileFormat() : 0);
    // A failed start is logged, the test deleted at once, and status 197 shown.
    if (!soundTest->StartTest()) {
        qWarning().noquote() << "voice test:" << soundTest->ErrorText();
        delete soundTest;
        soundTest = nullptr;
        view.ShowStatus(StatusText(197));
        return;
    }
    btnTest->setText(LanguageText(46));
    btnPlayTest->setEnabled(false);
    view.ShowStatus(StatusText(96));
    // The seconds recorded so far follow the text.
    connect(soundTest, &TSoundTest::Ticked, this, [this](quint32 seconds) {
        view.ShowStatus([seconds] {
            return QStringLiteral("%1 %2:%3")
                .arg(LanguageText(96))
                .arg(seconds / 60)
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        });
    });
    // The fallback notice is forced at the tray; otherwise the tray tells only when the window is
    // not in front.
    if (fellBack)
        view.ShowTrayInfo(LanguageText(293), true, 3);
    else if (!view.IsWindowInFront())
        view.ShowTrayInfo(LanguageLines({96, 97}), false, 3);
}

void TChangeVoicePage::StopVoiceTest()
{
    if (!soundTest)
        return;
    // The button is disabled during StopTest, so a second click cannot stop the test again
    // meanwhile.
    btnTest->setEnabled(false);
    soundTest->StopTest();
    btnTest->setEnabled(true);
}

void TChangeVoicePage::VoiceTestProgress(int count, bool attached)
{
    // Progress is ignored while the client is attached, for counts up to 60, or when no test runs;
    // count 61 while detached stops the test.
    if (attached || count <= 60 || !soundTest)
        return;
    StopVoiceTest();
    view.ShowStatus(StatusText(169));
    if (!view.IsWindowInFront())
        view.ShowTrayInfo(LanguageLines({169, 170}), false, 3);
}

void TChangeVoicePage::VoiceTestState(int state)
{
    // The started notice, and any notice after the test was cleared (such as one following the
    // destructor), are ignored.
    if (state == TSoundTest::kStarted || !soundTest)
        return;
    // The test is still inside the call that sent this: it goes afterwards.
    TSoundTest* finished = soundTest;
    // The pointer is cleared first, so anything this call triggers finds no running test.
    soundTest = nullptr;
    finished->deleteLater();
    btnTest->setText(LanguageText(47));
    if (state == TSoundTest::kStopped) {
        // Only a stopped test keeps its file, and Play is enabled only when that file exists.
        lastTestFile = finished->TestFileName();
        if (QFileInfo::exists(lastTestFile)) {
            btnPlayTest->setEnabled(true);
            view.ShowStatus(StatusText(95));
            if (!view.IsWindowInFront())
                view.ShowTrayInfo(LanguageText(95), false, 3);
        } else {
            view.ShowStatus(StatusText(98));
            if (!view.IsWindowInFront())
                view.ShowTrayError(LanguageText(98), 3);
        }
    } else if (state == TSoundTest::kFailed) {
        view.ShowStatus(StatusText(197));
        if (!view.IsWindowInFront())
            view.ShowTrayError(LanguageText(98), 3);
    }
}

void TChangeVoicePage::PlayTestClick()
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

void TChangeVoicePage::TestPlayerState(int state)
{
    // The caption follows every player state, not just the user's clicks.
    btnPlayTest->setText(LanguageText(state == TSoundTestPlayer::kPlaying ? 48 : 49));
    // A file no reader takes leaves the button stopped and says so.
    if (state == TSoundTestPlayer::kCannotPlay)
        view.ShowStatus(StatusText(98));
}

void TChangeVoicePage::DiscardTestFile()
{
    // Playback stops, then the last test file is removed; lastTestFile keeps its name.
    if (testPlayer)
        testPlayer->StopPlaying();
    if (!lastTestFile.isEmpty())
        QFile::remove(lastTestFile);
}
