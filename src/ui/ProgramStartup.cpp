#include "ProgramStartup.h"

#include "AppMainForm.h"
#include "ChangeVoicePage.h"
#include "DesktopOpener.h"
#include "MessageBox.h"
#include "PlayerForm.h"
#include "QuorvixApplication.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/StartupOptions.h"
#include "app/Utils.h"
#include "audio/QtAudioDevice.h"
#include "call/CallAudioFormat.h"
#include "flash/player/AnimationPlayers.h"
#include "hub/EventManager.h"
#include "library/EmotionFileManager.h"
#include "library/StarterLibrary.h"
#include "online/OnlineServices.h"
#include "online/UrlHandler.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationWatcher.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "record/RecordingRecovery.h"
#include "services/CallServices.h"
#include "skype/PartnerMgr.h"
#include "unit/ImageCache.h"
#include "unit/LinkCallback.h"
#include "voice/CallAudioEngine.h"
#include "voice/EffectLocalPlayback.h"
#include "voice/SoundEffect.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <csignal>
#include <cstdio>

namespace {

const char* const kMutexName = "Kelvo.Quorvix.Mutex";
const char* const kSiblingMutexName = "KelvoMutex";
// "%d recordings cut short when Quorvix last ended were saved in the recording folder."
constexpr quint16 kRecoveredText = 331;
// "This operation is not available: the VoIP client's interface offers no command for it."
constexpr quint16 kUnavailableText = 292;
const char* const kAdministratorHint = "If you are using vistar or Higher,Please make sure run as Administrator !";

bool RegisterProtocol(bool remove)
{
    const QString appName = TUtils::GetAppName();
    try {
        if (remove)
            TUrlHandler::UnregisterProtocol(appName);
        else
            TUrlHandler::RegisterProtocol(appName, QCoreApplication::applicationFilePath());
    } catch (...) {
        ShowMessageBox(QMessageBox::Critical, appName,
                       QString(remove ? "UnRegistration failed!" : "Registration failed!") + '\n' + kAdministratorHint);
        return false;
    }
    ShowMessageBox(QMessageBox::Information, appName,
                   remove ? "UnRegistration successfully !" : "Registration successfully !");
    return true;
}

// Hands the link or the restore request to the copy that runs already.
void HandOverToRunningCopy(const StartupOptions& options)
{
    bool found = false;
    if (!options.LinkPayload.isEmpty())
        found = TSingleInstance::SendCopyData(kMutexName, 0, options.HandOverData());
    else
        found = TSingleInstance::SendMessage(kMutexName, TAppMainForm::kRestoreMessage, TAppMainForm::kRestoreWParam,
                                             TAppMainForm::kRestoreLParam);
    if (!found)
        ShowMessageBox(QMessageBox::Information, TUtils::GetTitle(true), LanguageText(144) + '\n' + LanguageText(145));
}

// Prints the usage or the version when the first argument asks for it and
// returns the exit code; -1 when the program is to start.
int AnswerInformationRequest(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    const StartupOptions options = StartupOptions::ParseCommandLine({QString(), QString::fromLocal8Bit(argv[1])});
    if (!options.ShowHelp && !options.ShowVersion)
        return -1;
    const QByteArray text =
        (options.ShowHelp ? StartupOptions::UsageText() : StartupOptions::VersionText()).toLocal8Bit();
    return std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) == std::size_t(text.size()) &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    // "--help" and "--version" answer on the terminal and need no display.
    if (const int answered = AnswerInformationRequest(argc, argv); answered >= 0)
        return answered;
    // The web engine that plays SWF animations is set up before the application object.
    AnimationPlayers::PrepareApplication();
    TQuorvixApplication application(argc, argv);
    // A write beyond the file size limit fails like a full disk, and is
    // reported as one, instead of ending the program in the middle of a call.
    std::signal(SIGXFSZ, SIG_IGN);
    // The process's single service objects, before the entry sequence.
    TEventManager hub;
    TImageCache images;
    TPartnerMgr partners(nullptr, hub);
    TEmotionFileManager soundLibrary;
    TUrlHandler linkHandler(DesktopUrlOpener());
    QPointer<TAppMainForm> window;
    // Clicked toolkit links go to the link handler while it exists; a VoIP
    // client operation its interface does not offer is said to be unavailable.
    SetGlobalLinkHandler([&linkHandler, &window](const QString& target, TLinkTrust trust) {
        if (linkHandler.HandleLink(target, trust) == TUrlHandler::TOutcome::Unavailable && window)
            window->ShowTrayWarning(LanguageText(kUnavailableText), true, 3);
    });
    const auto linkHandlerGuard = qScopeGuard([] { SetGlobalLinkHandler(nullptr); });
    const TAudioDeviceFactory audioDevices = QtAudioDevices::SystemDevices();
    TDataMemoryPool recordPool;
    TRecordWriter recordWriter(recordPool);
    TCallRecorder callRecorder(recordWriter);
    TSoundEffect soundEffect;
    // Library entries are sent as their plain sound.
    soundEffect.SetPlayableCopyProvider(
        [&soundLibrary](const QString& entry) { return soundLibrary.GetPlayableCopy(entry); });
    TEffectLocalPlayback effectPlayback(soundEffect);
    effectPlayback.SetDeviceFactory(
        [&audioDevices] { return AudioDevices::CreateOutput(audioDevices, CallAudio::kSampleRate); });
    TCallAudioEngine callEngine;
    callEngine.SetSoundEffect(&soundEffect);
    callEngine.SetRecorder(&callRecorder);
    TLanguageManager languages;
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    const StartupOptions options = StartupOptions::ParseCommandLine(QCoreApplication::arguments());
    application.SetShowExceptions(options.ShowExceptions);

    if (options.RegisterProtocol)
        return RegisterProtocol(false) ? 0 : 1;
    if (options.UnregisterProtocol)
        return RegisterProtocol(true) ? 0 : 1;

    TGlobalConfig config(options.ClearSettings);

    if (TSingleInstance::IsLockHeld(kSiblingMutexName)) {
        ShowMessageBox(QMessageBox::Information, TUtils::GetTitle(true), LanguageText(146) + '\n' + LanguageText(147));
        return 0;
    }
    TSingleInstance singleInstance(kMutexName);
    if (singleInstance.IsAnotherCopyRunning()) {
        HandOverToRunningCopy(options);
        return 0;
    }

    // The vendor's web server: version checks, the installer download, messages.
    TOnlineServices online(&hub);
    // A new user's library starts with a few sounds.
    TStarterLibrary::InstallIfEmpty(TEmotionFileManager::LibraryFolder(), config.Language());
    // The calls: the VoIP client's, the virtual microphone's, their recordings
    // and the animations; the window shows them.
    TCallServices callServices({.Engine = callEngine,
                                .Recorder = callRecorder,
                                .Settings = &config,
                                .Hub = &hub,
                                .SoundEffect = &soundEffect,
                                .Links = &linkHandler,
                                .SoundLibrary = &soundLibrary,
                                .Online = &online,
                                .Partners = &partners});
    TAppMainForm mainForm(callServices, options.AutoStart);
    window = &mainForm;
    callServices.Start();
    mainForm.ChangeVoicePage()->SetAudioDevices(audioDevices);
    // The hidden player of recordings and sound previews.
    TPlayerForm player([&audioDevices] { return AudioDevices::CreateOutput(audioDevices, CallAudio::kSampleRate); });
    mainForm.ChangeVoicePage()->LibraryPanel()->SetPlayer(&player);
    singleInstance.Listen(
        [&mainForm](quint32 dwData, const QByteArray& data) { return mainForm.HandleCopyData(dwData, data); },
        [&mainForm](quint32 message, quint32 wParam, quint32 lParam) {
            return mainForm.HandleMessage(message, wParam, lParam);
        });
    if (!options.AutoStart)
        mainForm.show();
    // Captures a crash or a killed process left behind become recordings now,
    // before any call of this run is recorded.
    if (const int recovered = callRecorder.RecoverInterrupted(TGlobalConfig::CurrentRecordFolder()))
        mainForm.ShowTrayInfo(LanguageText(kRecoveredText).replace(QStringLiteral("%d"), QString::number(recovered)),
                              false, 3);
    // A link given to the first copy is handled like one handed over later.
    if (!options.LinkPayload.isEmpty())
        mainForm.HandleCopyData(0, options.HandOverData());
    TTerminationWatcher terminationWatcher([&mainForm](int) { mainForm.QuitInOrder(); });
    qInfo().noquote() << "running";
    return application.exec();
}
