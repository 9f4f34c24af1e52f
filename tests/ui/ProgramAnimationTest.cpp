// Two copies of the program, each with its own simulated VoIP client, on one
// virtual display: an animation sent by one copy's send-flash panel is
// received, listed and played by the other, a real program process; switching
// the feature off deletes the application on the sender's client.

#include "AnimationFixtures.h"
#include "MainWindowSupport.h"
#include "PanelTestSupport.h"
#include "SkypeTestBus.h"

#include "flash/FlashFeature.h"
#include "flash/player/AnimationPlayers.h"
#include "online/UrlHandler.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeManager.h"
#include "ui/AppMainForm.h"
#include "ui/FlashPanel.h"
#include "ui/MenuTables.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>

namespace {

const QColor kShape(0xe0, 0x30, 0x20);

// A home of its own for the receiving program.
QProcessEnvironment ReceiverEnvironment(const QString& home, const QString& busAddress)
{
    for (const char* folder : {".config", ".local/share", ".cache", "run", "Documents"})
        QDir().mkpath(home + "/" + folder);
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile userDirs(home + "/.config/user-dirs.dirs");
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", home + "/run");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // A sanitized program: Chromium in the web engine frees some objects through a base of another size.
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       (sanitizer.isEmpty() ? QString() : sanitizer + ":") + "new_delete_type_mismatch=0");
    return environment;
}

int ShapePixelsOnScreen()
{
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            count += std::abs(qRed(pixel) - kShape.red()) <= 24 && std::abs(qGreen(pixel) - kShape.green()) <= 24 &&
                             std::abs(qBlue(pixel) - kShape.blue()) <= 24
                         ? 1
                         : 0;
        }
    return count;
}

class ProgramAnimationTest : public PanelTest
{
protected:
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TSoundEffect effect;
    TCallAudioEngine engine;
    TUrlHandler links{[](const QUrl&) { return true; }};
};

TEST_F(ProgramAnimationTest, AnimationSentByOneCopyIsListedAndPlayedByTheOther)
{
    engine.SetRecorder(&recorder);
    engine.SetSoundEffect(&effect);
    TPrivateBus senderBus;
    TPrivateBus receiverBus;
    TSimulatedClient senderClient(senderBus, {"--user", "alice", "--relay-port", "0", "--focused", "bob"});
    ASSERT_NE(senderClient.RelayPort(), 0);
    TSimulatedClient receiverClient(receiverBus, {"--user", "bob", "--focused", "alice", "--peer",
                                                  QStringLiteral("alice=127.0.0.1:%1").arg(senderClient.RelayPort())});
    ASSERT_TRUE(WaitUntil([&] { return receiverClient.Control("linked alice") == "YES"; }));

    // The receiving copy: the real program, with the feature on (its default).
    const QString receiverHome = home.path() + "/receiver";
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(ReceiverEnvironment(receiverHome, receiverBus.Address()));
    program.start(QUORVIX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    const auto logged = [&](const QByteArray& text) {
        output += program.readAll();
        return output.contains(text);
    };
    const auto waitForLog = [&](const QByteArray& text, int milliseconds) {
        return WaitUntil([&] { return logged(text) || program.state() != QProcess::Running; }, milliseconds) &&
               logged(text);
    };
    ASSERT_TRUE(waitForLog("running", 30000)) << output.toStdString();
    ASSERT_TRUE(waitForLog("animations: on", 20000)) << output.toStdString();

    // The sending copy: the main window in this process, attached to its client.
    const std::unique_ptr<TCallServices> services = TestCallServices(engine, recorder, senderBus.Connect());
    TAppMainForm window(*services, false);
    services->Start();
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return services->FlashFeature()->IsStarted(); }));
    EXPECT_TRUE(window.ChangeVoicePage()->FlashPanel()->isVisible());
    TPartnerMgr* partners = services->FlashFeature()->Partners();
    ASSERT_TRUE(WaitUntil([&] { return partners->EnsureConnected("bob"); }, 30000)) << output.toStdString();

    const QString movie = home.path() + "/hello.swf";
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AnimationFixtures::Swf(QColor(0x20, 0x40, 0xc0), kShape));
    }
    const QByteArray arrived =
        (receiverHome + "/Documents/" + PartnerWire::kReceivedFolderName + "/hello.swf").toUtf8();
    const bool swfPlays =
        AnimationPlayers::HasWebEngine() && AnimationPlayers::IsRuffleFolder(QStringLiteral(QUORVIX_BUILT_RUFFLE));

    window.ChangeVoicePage()->FlashPanel()->SendFile(movie);
    EXPECT_EQ(window.ChangeVoicePage()->FlashPanel()->LastNotice(), QString());
    if (swfPlays) {
        EXPECT_TRUE(waitForLog("animations menu: SUB_0 " + arrived, 30000)) << output.toStdString();
        EXPECT_TRUE(waitForLog("animation: playing SWF " + arrived, 10000)) << output.toStdString();
        // The other copy's player window shows the movie on the shared display.
        EXPECT_TRUE(WaitUntil([] { return ShapePixelsOnScreen() > 20000; }, 60000)) << output.toStdString();
        EXPECT_TRUE(waitForLog("animation: ended", 30000)) << output.toStdString();
    } else {
        // What cannot be played here is kept, said so, and not listed.
        std::cout << "Ruffle or Qt WebEngine is missing: the receiving copy says it cannot play the movie\n";
        EXPECT_TRUE(waitForLog("animations notice:", 30000)) << output.toStdString();
        EXPECT_FALSE(output.contains("animations menu: SUB_0")) << output.toStdString();
    }
    QFile received(QString::fromUtf8(arrived));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    QFile sent(movie);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), sent.readAll());

    if (swfPlays) {
        // The same file again is listed again, above the first.
        window.ChangeVoicePage()->FlashPanel()->SendFile(movie);
        EXPECT_TRUE(waitForLog("animations menu: SUB_1 " + arrived, 30000)) << output.toStdString();
        const qsizetype newest = output.lastIndexOf("animations menu: SUB_1 ");
        EXPECT_GT(output.indexOf("animations menu: SUB_0 " + arrived, newest), newest);
    }

    // Switched off from the menu: the application is deleted on the client.
    ASSERT_TRUE(window.RunMenuEntry(MenuNames::EnableFlash));
    EXPECT_FALSE(config->EnableAppFlash());
    EXPECT_FALSE(window.ChangeVoicePage()->FlashPanel()->isVisible());
    EXPECT_TRUE(WaitUntil(
        [&] { return senderClient.Commands().contains("DELETE APPLICATION " + PartnerWire::kApplicationName); }));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

} // namespace
