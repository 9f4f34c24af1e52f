#include "AppMainForm.h"

#include "MessageBox.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "online/UrlHandler.h"
#include "record/SaveRecordThread.h"
#include "record/SkypeRecordLink.h"
#include "skype/SkypeManager.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TAppMainForm::TAppMainForm(TCallAudioEngine& callEngine, TCallRecorder& callRecorder, bool autoStart, QWidget* parent)
    : QMainWindow(parent), engine(callEngine), recorder(callRecorder)
{
    setObjectName("TMainForm.QRX");
    setWindowTitle(TUtils::GetTitle(true));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(TUtils::GetTitle(true), central);
    title->setStyleSheet("font-size: 20px; font-weight: bold;");
    statusLabel = new QLabel(central);
    callLabel = new QLabel(central);
    layout->addWidget(title);
    layout->addWidget(statusLabel);
    layout->addWidget(callLabel);
    layout->addStretch();
    setCentralWidget(central);
    resize(640, 420);

    TEventManager* hub = TEventManager::Instance();
    if (hub)
        hub->SetMainWindowHandler([this](qintptr code, qintptr argument) { HandleCommand(code, argument); });
    events = std::make_unique<TEventSource>("TAppMainForm", hub);
    events->OnVoiceEngineState = [this](TEventSource&, int state) {
        if (state == 2)
            StopSoundEffect();
        RefreshControls();
    };
    events->OnRecordState = [this](TEventSource&, int code, int callId) {
        if (RecordState(code) == RecordState::Failed) {
            if (callId == quitRecordingCallId)
                quitRecordingFailed = true;
            // The capture files stay in the record folder's temporary folder.
            ShowStatus(LanguageText(kRecordFailedText));
            ShowTrayError(LanguageText(kRecordFailedText), 3);
        }
        RefreshControls();
    };
    events->OnRecordFileSaved = [](TEventSource&, int, const QString& path) {
        qInfo().noquote() << "recording saved:" << path;
        // The program's own recordings may be opened from its links.
        if (TUrlHandler* links = TUrlHandler::Instance())
            links->AddCreatedFile(path);
    };

    callController = std::make_unique<TCallController>(engine, *this, hub);
    if (callController->CreateSkypeManager(QDBusConnection::sessionBus())) {
        TSkypeManager* manager = callController->SkypeManager();
        engine.SetCallLookup([manager](int callId) { return manager->GetCall(callId); });
        recordLink = std::make_unique<TSkypeRecordLink>(manager->Skype());
        recorder.SetClientLink(recordLink.get());
    }
    RefreshControls();
    if (autoStart)
        QTimer::singleShot(0, this, &TAppMainForm::HideToTray);
}

TAppMainForm::~TAppMainForm()
{
    recorder.SetClientLink(nullptr);
    engine.SetCallLookup({});
    callController.reset();
    if (TEventManager* hub = TEventManager::Instance())
        hub->SetMainWindowHandler({});
}

quint32 TAppMainForm::HandleCopyData(quint32 dwData, const QByteArray& data)
{
    Q_UNUSED(dwData);
    const QByteArray text = data.left(data.size() - 1);
    qInfo().noquote() << "hand-over received:" << QString::fromUtf8(text);
    if (text.startsWith("P1") && text.size() > 2) {
        lastLinkRequest = QString::fromUtf8(text.mid(2));
        emit soundDownloadRequested(lastLinkRequest);
        return 1;
    }
    return 0;
}

quint32 TAppMainForm::HandleMessage(quint32 message, quint32 wParam, quint32 lParam)
{
    if (message == kRestoreMessage && wParam == kRestoreWParam && lParam == kRestoreLParam) {
        RestoreFromTray();
        return 1;
    }
    return 0;
}

void TAppMainForm::HandleCommand(qintptr code, qintptr argument)
{
    qInfo().noquote() << "main window command:" << code << argument;
    if (code == kAttachFailedCode || code == kDetachFailedCode)
        ShowTrayError(LanguageText(105), 3);
    else if (code == kCloseProgramCode)
        QTimer::singleShot(kCloseDelayMs, qApp, &QCoreApplication::quit);
}

void TAppMainForm::QuitInOrder()
{
    if (quitting) {
        qInfo().noquote() << "quit: asked again, leaving now";
        QCoreApplication::exit(1);
        return;
    }
    quitting = true;
    qInfo().noquote() << "quit: ending in order";
    if (callController)
        callController->StopTracking();
    if (engine.IsCallAttached()) {
        if (engine.RecordState() == RecordState::Recording)
            quitRecordingCallId = engine.AttachedCallId();
        try {
            engine.DetachCall();
        } catch (...) {
        }
        StopSoundEffect();
    }
    auto* poll = new QTimer(this);
    auto* clock = new QElapsedTimer;
    clock->start();
    connect(poll, &QTimer::timeout, this, [this, poll, clock] {
        const bool finalising = TSaveRecordThread::Running() > 0;
        const bool timedOut = clock->elapsed() > kQuitTimeoutMs;
        if (finalising && !timedOut)
            return;
        poll->stop();
        delete clock;
        const int exitCode = timedOut || quitRecordingFailed ? 1 : 0;
        if (timedOut)
            qWarning().noquote() << "quit: a recording is still being finalised; leaving without it";
        qInfo().noquote() << "quit: done, exit code" << exitCode;
        QCoreApplication::exit(exitCode);
    });
    poll->start(kQuitPollMs);
}

void TAppMainForm::RestoreFromTray()
{
    qInfo().noquote() << "restore requested";
    showNormal();
    raise();
    activateWindow();
}

void TAppMainForm::HideToTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

bool TAppMainForm::IsWindowInFront()
{
    return isVisible() && !isMinimized() && isActiveWindow();
}

void TAppMainForm::ShowStatus(const QString& text)
{
    qInfo().noquote() << "status:" << text;
    statusLabel->setText(text);
}

void TAppMainForm::ShowTrayInfo(const QString& text, bool force, int units)
{
    Q_UNUSED(force);
    Q_UNUSED(units);
    qInfo().noquote() << "notice:" << text;
}

void TAppMainForm::ShowTrayError(const QString& text, int units)
{
    Q_UNUSED(units);
    qInfo().noquote() << "error notice:" << text;
    statusLabel->setText(text);
}

void TAppMainForm::ShowSwitchBalloon(const QString& text)
{
    qInfo().noquote() << "hint:" << text;
}

void TAppMainForm::ShowFatalError(const QString& message, const QString& detail)
{
    ShowMessageBox(QMessageBox::Critical, TUtils::GetTitle(false), message, detail);
}

void TAppMainForm::SetLevelIndicator(bool on)
{
    Q_UNUSED(on);
}

void TAppMainForm::StopSoundEffect()
{
    if (TSoundEffect* effect = TSoundEffect::Instance())
        effect->Stop();
}

void TAppMainForm::StartFlashFeature() {}

void TAppMainForm::RefreshControls()
{
    QString text;
    if (engine.IsCallAttached())
        text = tr("Call %1 with %2: voice change %3, %4")
                   .arg(engine.CallId())
                   .arg(engine.PartnerHandle(), engine.VoiceChangeOn() ? tr("on") : tr("off"),
                        engine.RecordState() == RecordState::Recording ? tr("recording") : tr("not recording"));
    else
        text = tr("No call");
    if (callLabel->text() != text) {
        callLabel->setText(text);
        qInfo().noquote() << "call:" << text;
    }
}

void TAppMainForm::UpdateTrayTip() {}
