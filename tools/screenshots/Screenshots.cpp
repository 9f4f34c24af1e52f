// Draws the main window on each of its pages in every language into PNG files:
// the pictures a new user sees first.
//
//   quorvix-screenshots <output folder>
//
// Runs on any Qt platform (QT_QPA_PLATFORM=offscreen needs no display). The
// window attaches to a VoIP client on the session bus when one answers, so
// the header shows a signed-in user; scripts/screenshots.sh starts the
// simulated one. Settings and files go to a private temporary home.

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "library/EmotionFileManager.h"
#include "library/StarterLibrary.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "services/CallServices.h"
#include "ui/AppMainForm.h"
#include "ui/LanguageDirection.h"
#include "unit/ImageCache.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdlib>

namespace {

void Settle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toLocal8Bit() + (std::string_view(name) == "HOME" ? "" : "/" + QByteArray(name)));
    QDir(home.path()).mkpath("Documents");
    qputenv("QUORVIX_NO_MODAL", "1");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: quorvix-screenshots <output folder>\n";
        return 1;
    }
    const QString folder = arguments.at(1);
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot create " << folder << "\n";
        return 1;
    }

    TEventManager hub;
    TImageCache images;
    TLanguageManager languages;
    TGlobalConfig config;
    TDataMemoryPool pool;
    TRecordWriter writer(pool);
    TCallRecorder recorder(writer);
    TSoundEffect effect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&effect);
    engine.SetRecorder(&recorder);
    // The sound library a new user starts with.
    TEmotionFileManager library;
    TStarterLibrary::InstallIfEmpty(TEmotionFileManager::LibraryFolder(), 0);
    TCallServices services({.Engine = engine,
                            .Recorder = recorder,
                            .Settings = &config,
                            .Hub = &hub,
                            .SoundEffect = &effect,
                            .SoundLibrary = &library});
    TAppMainForm window(services, false);
    services.Start();
    window.show();
    Settle(1500);

    int failures = 0;
    for (int language = 0; language < 6; ++language) {
        config.SetLanguage(language);
        languages.SelectLanguage(TGlobalConfig::LanguageCode(language));
        ApplyLanguageDirection();
        Settle(200);
        for (int page = 0; page < TAppMainForm::kPageCount; ++page) {
            window.ShowPage(page);
            Settle(150);
            const QString path = QStringLiteral("%1/main-%2-page%3.png")
                                     .arg(folder, QString::fromLatin1(TGlobalConfig::LanguageCode(language)))
                                     .arg(page);
            if (window.grab().save(path, "PNG")) {
                QTextStream(stdout) << path << "\n";
            } else {
                QTextStream(stderr) << "cannot write " << path << "\n";
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 2;
}
