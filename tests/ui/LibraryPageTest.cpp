// The sound library on the main window, with the program's real parts: the
// grid from a real library folder, its menu and dialogs, a sound sent into a
// simulated call (what the partner hears), and sounds installed from a real
// HTTP server on the loopback address.

#include "LibraryTestSupport.h"
#include "LocalHttpServer.h"
#include "MainWindowSupport.h"
#include "PanelTestSupport.h"
#include "SkypeTestBus.h"

#include "hub/HubMessages.h"
#include "library/EmotionFileManager.h"
#include "library/LibraryConstants.h"
#include "online/UrlHandler.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "skype/SkypeManager.h"
#include "ui/AddEmotionForm.h"
#include "ui/AppMainForm.h"
#include "ui/ConfirmDialog.h"
#include "ui/DownloadEmotionControl.h"
#include "ui/EmotionGrid.h"
#include "ui/EmotionLibraryPanel.h"
#include "ui/EmptyControl.h"
#include "ui/FormDownloadEmotion.h"
#include "ui/UiConstants.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QtEndian>
#include <cmath>

using namespace LibraryTest;
using TRoute = TLocalHttpServer::TRoute;

namespace {

// Strength of one frequency in 16-bit samples (Goertzel), per sample.
double ToneLevel(const QByteArray& pcm, double frequency)
{
    // Two bytes per sample. With no samples the function returns 0 before dividing by the count.
    const int count = int(pcm.size() / 2);
    if (count == 0)
        return 0;
    // The Goertzel coefficient is 2·cos(2πf/fs), with the rate fixed at 16000 Hz. For 1000 Hz it
    // is 2·cos(π/8), about 1.848.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 16000);
    double previous = 0, before = 0;
    for (int i = 0; i < count; ++i) {
        const double sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        // The Goertzel recurrence: s[n] = x[n] + coefficient·s[n−1] − s[n−2]. `previous` and
        // `before` carry s[n−1] and s[n−2].
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    // Squared magnitude from the last two states; std::max keeps rounding from giving a tiny
    // negative value under the square root. Dividing by the count makes levels comparable across
    // lengths: a sine of amplitude A that fits the rate gives about A/2.
    return std::sqrt(std::max(0.0, previous * previous + before * before - coefficient * previous * before)) / count;
}

class LibraryPageTest : public PanelTest
{
protected:
    LibraryPageTest()
    {
        config->SetEnableAppFlash(false);
        config->SetShareingLocalPlay(false);
        engine.SetRecorder(&recorder);
        engine.SetSoundEffect(&effect);
        // The effect asks the library for a playable copy of each entry, and those copies go under
        // home/copies.
        effect.SetPlayableCopyProvider([this](const QString& entry) { return library.GetPlayableCopy(entry); });
        library.SetPlayableCopyFolder(home.path() + "/copies");
        // A 200 KiB cap, a 2-second connect limit and a 1-second stall limit. These make the 300
        // KiB and stalling routes fail quickly.
        TFormDownloadEmotion::SetClientOptions([] {
            THttpClient::TOptions options;
            options.MaxBytes = 200 * 1024;
            options.ConnectTimeoutSeconds = 2;
            options.StallTimeoutSeconds = 1;
            return options;
        });
    }
    // The show hooks and client options are static, so they are reset here. Otherwise a later test
    // would find this test's hooks or limits.
    ~LibraryPageTest() override
    {
        TConfirmForm::SetShowHook({});
        TAddEmotionForm::SetShowHook({});
        TFormDownloadEmotion::SetClientOptions({});
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TFormDownloadEmotion*>(widget))
                delete widget;
    }

    QString LibraryFolder() const { return config->GetEmotionPath(); }

    QString AddEntry(const QString& name, double frequency, const QString& tip, double seconds = 0.2)
    {
        // The file name is appended directly, so the library folder path carries its own trailing
        // separator. The download test relies on this too.
        const QString path = LibraryFolder() + name;
        EXPECT_TRUE(WriteFile(path, ToneWav(frequency, seconds)));
        EXPECT_TRUE(TEmotionFileManager::WriteEntry(path, {}, tip, tip));
        return path;
    }

    void Open(const QStringList& simArguments = {})
    {
        // Any earlier simulated client is replaced. If this one does not become ready, its output
        // is printed with the failure.
        sim = std::make_unique<TSimulatedClient>(bus, simArguments);
        ASSERT_TRUE(sim->IsReady()) << sim->Output().toStdString();
        OpenMainWindow(services, window, engine, recorder, bus.Connect());
        window->show();
        window->activateWindow();
        // Waits until the Skype manager exists and is attached and the library has finished
        // loading, so the grid shows the folder's entries.
        ASSERT_TRUE(WaitUntil([this] {
            TSkypeManager* manager = services->SkypeManager();
            return manager && manager->IsAttached() && !library.IsLoading();
        }));
    }

    TEmotionLibraryPanel* Panel() const { return window->ChangeVoicePage()->LibraryPanel(); }
    TEmotionGrid* Grid() const { return Panel()->Grid(); }

    // The move comes first so the cell is hovered and selected. The double click then goes
    // straight to the viewport with matching local and global positions.
    void DoubleClickCell(int index)
    {
        const QPoint centre = Grid()->CellRect(index).center();
        QWidget* viewport = Grid()->viewport();
        Mouse(*viewport, QEvent::MouseMove, centre, Qt::NoButton);
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(centre), QPointF(viewport->mapToGlobal(centre)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
    }

    static void AnswerDialogsWith(int result)
    {
        TConfirmForm::SetShowHook([result](TConfirmForm& form) {
            QPushButton* button = result == UiConstant::ResultOk ? form.BtnOk() : form.BtnCancel();
            // Queued, so the click is delivered after the hook returns, while the dialog is
            // running.
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        });
    }

    TFormDownloadEmotion* OpenDownload(const QString& url)
    {
        // The hand-over is "P1", then the URL as UTF-8, then a NUL. A result of 1 means it was
        // accepted, and the new form is then found among the top-level widgets by its URL.
        const QByteArray handOver = "P1" + url.toUtf8() + '\0';
        EXPECT_EQ(window->HandleCopyData(0, handOver), 1u);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TFormDownloadEmotion*>(widget); form && form->Url() == url)
                return form;
        return nullptr;
    }

    QStringList LibraryFiles() const
    {
        // Sorted so the results compare with fixed lists whatever order the directory reports.
        QStringList names = QDir(LibraryFolder()).entryList(QDir::Files);
        names.sort();
        return names;
    }

    // Members are built in declaration order: the writer takes the pool and the recorder takes the
    // writer. The window is declared last, so it is destroyed first.
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TSoundEffect effect;
    TCallAudioEngine engine;
    TEmotionFileManager library;
    TUrlHandler links{[](const QUrl&) { return true; }};
    TPrivateBus bus;
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TCallServices> services;
    std::unique_ptr<TAppMainForm> window;
};

} // namespace

TEST_F(LibraryPageTest, GridShapeFollowsTheLibraryAndItsStates)
{
    // 13 entries with distinct tones from 300 Hz to 540 Hz, 20 Hz apart.
    for (int i = 0; i < 13; ++i)
        AddEntry(QStringLiteral("s%1.wav").arg(i), 300 + 20 * i, QStringLiteral("Sound %1").arg(i));
    Open();
    EXPECT_EQ(library.Count(), 13);
    // There are at most 12 columns, and rows are count/12 rounded up. So 13 entries give 12×2, and
    // the shapes below give 5 → 5×1, 12 → 12×1 and 25 → 12×3.
    EXPECT_EQ(Grid()->ColumnCount(), 12);
    EXPECT_EQ(Grid()->RowCount(), 2);
    EXPECT_FALSE(window->ChangeVoicePage()->LibraryNote()->isVisible());
    EXPECT_TRUE(Panel()->BtnAddEmotion()->isEnabled());

    // Loading: empty grid, the note, no adding.
    hub.Send(HubMessage::LibraryChanged, 0, 0);
    EXPECT_EQ(Grid()->ColumnCount(), 0);
    EXPECT_EQ(window->ChangeVoicePage()->LibraryNote()->Text(), LanguageText(253));
    EXPECT_FALSE(Panel()->BtnAddEmotion()->isEnabled());
    const std::tuple<int, int, int> shapes[] = {{5, 5, 1}, {12, 12, 1}, {25, 12, 3}};
    for (const auto& [count, columns, rows] : shapes) {
        hub.Send(HubMessage::LibraryChanged, 1, count);
        EXPECT_EQ(Grid()->ColumnCount(), columns) << count;
        EXPECT_EQ(Grid()->RowCount(), rows) << count;
    }
    hub.Send(HubMessage::LibraryChanged, 1, 0);
    EXPECT_EQ(window->ChangeVoicePage()->LibraryNote()->Text(), LanguageText(245));
    EXPECT_TRUE(window->ChangeVoicePage()->LibraryNote()->isVisibleTo(window.get()));

    // The hint of a cell is the entry's description; 13 cells hold entries, the 14th none.
    hub.Send(HubMessage::LibraryChanged, 1, 13);
    // Cell index 12 is the 13th and last cell that holds an entry.
    Mouse(*Grid()->viewport(), QEvent::MouseMove, Grid()->CellRect(12).center(), Qt::NoButton);
    EXPECT_EQ(Panel()->SelectedIndex(), 12);
    EXPECT_EQ(Grid()->viewport()->toolTip(), library.EntryAt(12)->Record.Tip);
    // Cell 13 lies in the grid's second row but past the last entry, so no index is reported for
    // it.
    EXPECT_EQ(Grid()->IndexAt(Grid()->CellRect(13).center()), -1);
    Grid()->grab(); // draws every cell
}

TEST_F(LibraryPageTest, MenuAddEditAndDeleteGoThroughTheirDialogs)
{
    AddEntry("first.wav", 400, "First");
    Open();
    ASSERT_EQ(library.Count(), 1);

    // Nothing chosen: every entry of the menu that needs a selection is off.
    Panel()->PrepareMenu();
    QStringList names;
    for (QAction* action : Panel()->SoundMenu()->actions())
        names << action->objectName();
    // An empty object name marks a separator.
    EXPECT_EQ(names, (QStringList{"sEMOTION_SEND", "sEMOTION_STOPSEND", "", "sEMOTION_PREV", "sEMOTION_STOPPREV", "",
                                  "sEMOTION_EDIT", "sEMOTION_DELETE"}));
    for (QAction* action : Panel()->SoundMenu()->actions())
        EXPECT_FALSE(action->isEnabled() && !action->isSeparator()) << action->objectName().toStdString();

    // Adding: an empty name keeps the dialog open; the same sound twice gives "(0)".
    const QString source = home.path() + "/laugh.wav";
    WriteFile(source, ToneWav(600, 0.3));
    const QString picture = home.path() + "/face.png";
    WriteFile(picture, PngPicture());
    bool emptyRefused = false;
    // The hook runs when the dialog shows. A blank name is refused without ending the dialog; then
    // a real name and picture are set and Add is clicked.
    TAddEmotionForm::SetShowHook([&](TAddEmotionForm& form) {
        form.EdtTips()->setText("  ");
        form.btnAddClick();
        // Neither accepted nor rejected: the dialog stays for a name.
        emptyRefused = form.Failed() == TAddEmotionForm::kFailedNotTried && form.result() == 0;
        form.EdtTips()->setText("Laugh");
        form.SetPicture(picture);
        QMetaObject::invokeMethod(form.BtnAdd(), &QPushButton::click, Qt::QueuedConnection);
    });
    EXPECT_TRUE(TAddEmotionForm::AddFromDialog(window.get(), source));
    EXPECT_TRUE(emptyRefused);
    // Adding the same source again does not overwrite the first copy. It is stored as
    // "laugh(0).wav", giving three entries.
    EXPECT_TRUE(TAddEmotionForm::AddFromDialog(window.get(), source));
    EXPECT_EQ(library.Count(), 3);
    EXPECT_EQ(Grid()->ColumnCount(), 3);
    EXPECT_EQ(LibraryFiles(), (QStringList{"first.wav", "laugh(0).wav", "laugh.wav"}));
    EXPECT_EQ(library.EntryAt(1)->Record.Tip, "Laugh");
    EXPECT_EQ(library.EntryAt(1)->Picture, PngPicture());

    // Editing only the name in language 1 changes the alternative text alone
    // and keeps the picture.
    ASSERT_TRUE(Panel()->Select(1));
    SelectLanguage(1);
    TAddEmotionForm::SetShowHook([](TAddEmotionForm& form) {
        EXPECT_EQ(form.EdtTips()->text(), "Laugh");
        // In language 1 the edit changes only the alternative text. The main text stays "Laugh".
        form.EdtTips()->setText(QString::fromUtf16(u"笑"));
        QMetaObject::invokeMethod(form.BtnAdd(), &QPushButton::click, Qt::QueuedConnection);
    });
    ASSERT_TRUE(Panel()->RunMenuEntry("sEMOTION_EDIT"));
    SelectLanguage(0);
    TEmotionEntry edited;
    // Reads the entry back from the file, to show the edit reached the disk and not just the
    // loaded list.
    ASSERT_TRUE(TEmotionFileManager::ReadEntry(LibraryFolder() + "laugh.wav", edited));
    EXPECT_EQ(edited.Record.Tip, "Laugh");
    EXPECT_EQ(edited.Record.AltTip, QString::fromUtf16(u"笑"));
    EXPECT_EQ(edited.Picture, PngPicture());
    EXPECT_EQ(library.EntryAt(1)->Record.AltTip, QString::fromUtf16(u"笑"));
    EXPECT_EQ(LibraryFiles(), (QStringList{"first.wav", "laugh(0).wav", "laugh.wav"}));

    // Deleting asks first (Cancel keeps it), then leaves an empty cell.
    ASSERT_TRUE(Panel()->Select(0));
    AnswerDialogsWith(UiConstant::ResultCancel);
    Panel()->RunMenuEntry("sEMOTION_DELETE");
    EXPECT_TRUE(QFileInfo::exists(LibraryFolder() + "first.wav"));
    AnswerDialogsWith(UiConstant::ResultOk);
    Panel()->RunMenuEntry("sEMOTION_DELETE");
    EXPECT_FALSE(QFileInfo::exists(LibraryFolder() + "first.wav"));
    EXPECT_EQ(library.Count(), 3);
    // The deleted entry leaves an empty record in its slot, so the count stays at 3 and the grid
    // keeps the empty cell.
    EXPECT_TRUE(library.EntryAt(0)->Record.IsEmpty());
    Grid()->grab();
}

TEST_F(LibraryPageTest, DoubleClickSendsTheEntryIntoTheCallAndThePartnerHearsIt)
{
    const QString entry = AddEntry("beep.wav", 1000, "Beep", 0.6);
    QTemporaryDir audio;
    const QString mic = audio.filePath("mic.wav");
    const QString heard = audio.filePath("heard.wav");
    // The microphone file holds only zero bytes, so any tone the partner hears must come from the
    // effect.
    ASSERT_TRUE(WriteTestWav(mic, QByteArray(16000 * 2 * 4, '\0')));
    Open({"--user", "me.user", "--mic-file", mic, "--heard-file", heard});

    // Outside a call the sound is refused with its notice.
    DoubleClickCell(0);
    EXPECT_EQ(effect.PlayState(), TSoundEffect::StateNone);

    // The control reply's second word is the new call's id, used for the status changes that
    // follow.
    const int id = sim->Control("call incoming partner.bob").section(' ', 1).toInt();
    sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    ASSERT_TRUE(WaitUntil([this] { return engine.IsCallAttached(); }));
    DoubleClickCell(0);
    ASSERT_TRUE(WaitUntil([this] { return effect.PlayState() == TSoundEffect::StatePlaying; }));
    EXPECT_EQ(Panel()->SelectedPath(), QFileInfo(entry).absoluteFilePath());
    // While it plays, the menu offers to stop it and nothing else is sent.
    Panel()->PrepareMenu();
    for (QAction* action : Panel()->SoundMenu()->actions()) {
        const QString name = action->objectName();
        if (name == TEmotionLibraryPanel::kStopSend || name == TEmotionLibraryPanel::kSend) {
            EXPECT_EQ(action->isEnabled(), name == TEmotionLibraryPanel::kStopSend);
        }
    }
    ASSERT_TRUE(WaitUntil([this] { return effect.PlayState() == TSoundEffect::StateStopped; }));
    Pump(300);
    sim->Control(QStringLiteral("status %1 FINISHED").arg(id));
    ASSERT_TRUE(WaitUntil([this] { return !engine.IsCallAttached(); }));

    // The partner heard the effect's tone; the microphone itself was silent.
    const QByteArray pcm = ReadFile(heard).mid(44);
    ASSERT_GT(pcm.size(), 16000);
    const double tone = ToneLevel(pcm, 1000);
    EXPECT_GT(tone, 1000.0 * 0.6 * 0.5 / 4) << "1000 Hz level " << tone;
    // 700 Hz serves as a reference: the 1000 Hz tone must be at least 20 times stronger.
    EXPECT_GT(tone, 20 * ToneLevel(pcm, 700));
}

TEST_F(LibraryPageTest, DownloadedEntryInstallsAndShowsInTheGrid)
{
    // An existing "taken.mp3" makes the download below collide with it, so it must be renamed.
    AddEntry("taken.mp3", 500, "Taken");
    TLocalHttpServer server;
    const QString source = home.path() + "/remote.mp3";
    WriteFile(source, ToneWav(750, 1.0));
    ASSERT_TRUE(TEmotionFileManager::WriteEntry(source, {}, "Remote", "Remote"));
    TRoute good;
    good.Body = ReadFile(source);
    // Served slowly, 4000 bytes every 10 ms, so the form shows progress before it finishes.
    good.Mode = TRoute::Slow;
    good.SlowChunk = 4000;
    good.SlowDelayMs = 10;
    server.SetRoute("/sounds/taken.mp3", good);
    // The route's name encodes the slashes as %2F, so the decoded file name would climb out of the
    // folder.
    server.SetRoute("/sounds/..%2F..%2Fescape.mp3", good);
    Open();
    ASSERT_EQ(library.Count(), 1);

    // Named after the URL, made unique beside the one there.
    QPointer<TFormDownloadEmotion> form = OpenDownload(server.Url("/sounds/taken.mp3"));
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->windowTitle().endsWith(LanguageText(263)));
    // The form closes itself once the entry is installed.
    ASSERT_TRUE(WaitUntil([&] { return form.isNull(); }));
    EXPECT_EQ(library.Count(), 2);
    EXPECT_EQ(Grid()->ColumnCount(), 2);
    EXPECT_EQ(library.EntryAt(1)->Record.FilePath, QFileInfo(LibraryFolder() + "taken(0).mp3").absoluteFilePath());
    EXPECT_EQ(ReadFile(LibraryFolder() + "taken(0).mp3"), good.Body);

    // A name that tries to leave the folder stays a plain name inside it.
    form = OpenDownload(server.Url("/sounds/..%2F..%2Fescape.mp3"));
    ASSERT_TRUE(WaitUntil([&] { return form.isNull(); }));
    EXPECT_EQ(library.Count(), 3);
    const QString placed = library.EntryAt(2)->Record.FilePath;
    // The file lands directly in the library folder, with the path parts removed from its name.
    EXPECT_EQ(QFileInfo(placed).absolutePath() + "/", QFileInfo(LibraryFolder()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(placed).fileName().contains('/'));
    EXPECT_TRUE(QFileInfo(placed).fileName().endsWith("escape.mp3")) << placed.toStdString();

    // A "P1" with nothing after it opens nothing.
    EXPECT_EQ(window->HandleCopyData(0, QByteArray("P1\0", 3)), 0u);
}

TEST_F(LibraryPageTest, FailedDownloadsSayWhyOfferARetryAndLeaveNothing)
{
    TLocalHttpServer server;
    const QString source = home.path() + "/remote.wav";
    WriteFile(source, ToneWav(750, 0.5));
    ASSERT_TRUE(TEmotionFileManager::WriteEntry(source, {}, "Remote", "Remote"));
    const QByteArray entry = ReadFile(source);
    // Builds a route with a body and a serving mode. An announced length of −1 is the default when
    // none is given.
    auto answer = [](const QByteArray& body, TRoute::TMode mode, qint64 announced = -1) {
        TRoute route;
        route.Body = body;
        route.Mode = mode;
        route.AnnouncedLength = announced;
        return route;
    };
    // Sends 9000 bytes but announces the full length, so the response ends early.
    server.SetRoute("/cut.wav", answer(entry.left(9000), TRoute::Truncated, entry.size()));
    // Sends one byte and then stalls until the 1-second stall limit ends the download.
    server.SetRoute("/stalled.wav", answer(entry.left(1), TRoute::Stalled, entry.size()));
    // 300 KiB with no length header, so the 200 KiB cap can only be hit while reading.
    server.SetRoute("/huge.wav", answer(QByteArray(300 * 1024, 'x'), TRoute::NoLength));
    // Only the last 6144 bytes of the entry, served whole.
    server.SetRoute("/small.wav", answer(entry.right(6144), TRoute::Whole));
    TRoute away;
    away.Status = 302;
    // A redirect to a file URL.
    away.Location = "file:///etc/hostname";
    server.SetRoute("/away.wav", away);
    server.SetRoute("/plain.mp3", answer(ToneWav(300, 0.5), TRoute::Whole));
    Open();
    const QStringList before = LibraryFiles();

    struct TCase
    {
        const char* Path;
        quint16 Text;
    };
    // Each failing path is paired with the text the status must show. A path with no route gets
    // text 260.
    const TCase cases[] = {
        {"/cut.wav", 340},   {"/stalled.wav", 341}, {"/huge.wav", 342},
        {"/small.wav", 343}, {"/away.wav", 344},    {"/missing.wav", 260},
    };
    for (const TCase& test : cases) {
        QPointer<TFormDownloadEmotion> form = OpenDownload(server.Url(test.Path));
        ASSERT_TRUE(form) << test.Path;
        // The temporary file name is read before the download ends, so the check can confirm it
        // was removed.
        const QString temp = form->TempFile();
        ASSERT_TRUE(WaitUntil([&] { return !form->IsDownloading(); })) << test.Path;
        Settle();
        EXPECT_EQ(form->StatusControl()->Status(), LanguageText(test.Text)) << test.Path;
        EXPECT_FALSE(QFileInfo::exists(temp)) << test.Path;
        EXPECT_EQ(form->ProgressBar()->value(), 0) << test.Path;
        form->close();
    }
    // None of the failures may add or leave a file in the library folder.
    EXPECT_EQ(LibraryFiles(), before);

    // A plain sound without a record: refused with the dialog, the window closes.
    QPointer<TFormDownloadEmotion> form = OpenDownload(server.Url("/plain.mp3"));
    ASSERT_TRUE(WaitUntil([&] { return form.isNull(); }));
    EXPECT_EQ(LibraryFiles(), before);

    // Cancel, then the retry link: the same window downloads again and installs.
    TRoute slow = answer(entry, TRoute::Slow);
    slow.SlowChunk = 512;
    slow.SlowDelayMs = 40;
    server.SetRoute("/slow.wav", slow);
    form = OpenDownload(server.Url("/slow.wav"));
    ASSERT_TRUE(WaitUntil([&] { return form->Received() > 0; }));
    EXPECT_EQ(form->StatusControl()->Status(), LanguageText(261));
    EXPECT_GT(form->ProgressBar()->value(), 0);
    form->CancelDownload();
    ASSERT_TRUE(WaitUntil([&] { return !form->IsDownloading(); }));
    EXPECT_EQ(form->StatusControl()->Status(), LanguageText(339));
    // Speeds up the route so the retry finishes quickly.
    slow.SlowChunk = 8192;
    slow.SlowDelayMs = 5;
    server.SetRoute("/slow.wav", slow);
    // The retry link is handled with program trust. It starts a new download in the same form at
    // once, as the next check shows.
    links.HandleLink("kelvo?action:emotion_download", TLinkTrust::Program);
    EXPECT_TRUE(form->IsDownloading());
    ASSERT_TRUE(WaitUntil([&] { return form.isNull(); }));
    // Two requests reached the server: the cancelled one and the retry.
    EXPECT_EQ(server.Requests("/slow.wav"), 2);
    EXPECT_EQ(LibraryFiles().size(), before.size() + 1);
    EXPECT_TRUE(LibraryFiles().contains("slow.wav"));
}
