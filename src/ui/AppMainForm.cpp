#include "AppMainForm.h"

#include "app/Utils.h"
#include "skype/EventManager.h"

#include <QDebug>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TAppMainForm::TAppMainForm(bool autoStart, QWidget* parent) : QMainWindow(parent)
{
    setObjectName("TMainForm.QRX");
    setWindowTitle(tUtils::GetTitle(true));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(tUtils::GetTitle(true), central);
    title->setStyleSheet("font-size: 20px; font-weight: bold;");
    statusLabel = new QLabel(tr("Ready."), central);
    layout->addWidget(title);
    layout->addWidget(statusLabel);
    layout->addStretch();
    setCentralWidget(central);
    resize(640, 420);

    if (TEventManager* hub = TEventManager::Instance())
        hub->SetMainWindowHandler([this](qintptr code, qintptr argument) { HandleCommand(code, argument); });
    if (autoStart)
        QTimer::singleShot(0, this, &TAppMainForm::HideToTray);
}

TAppMainForm::~TAppMainForm()
{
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
        statusLabel->setText(tr("Link received: %1").arg(lastLinkRequest));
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
