#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class QLabel;
class TEventSource;

// The program's main window. It receives what a second copy hands over (a link
// to open, or the request to come back from the tray) and the messages the hub
// passes on to it.
class TAppMainForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr quint32 kRestoreMessage = 4025;
    static constexpr quint32 kRestoreWParam = 4;
    static constexpr quint32 kRestoreLParam = 5;

    explicit TAppMainForm(bool autoStart, QWidget* parent = nullptr);
    ~TAppMainForm() override;

    // A copy-data record: cbData bytes, the last one the terminating zero.
    quint32 HandleCopyData(quint32 dwData, const QByteArray& data);
    // A window message addressed to the main window by another copy.
    quint32 HandleMessage(quint32 message, quint32 wParam, quint32 lParam);
    // Message 4024 with its code, passed on by the hub.
    void HandleCommand(qintptr code, qintptr argument);

    void RestoreFromTray();
    // Leaves only the tray icon when there is a tray, else a minimised window.
    void HideToTray();

    QString LastLinkRequest() const { return lastLinkRequest; }

signals:
    // A "P1" link handed over, to be opened by the sound download window.
    void soundDownloadRequested(const QString& request);

private:
    QString lastLinkRequest;
    QLabel* statusLabel = nullptr;
};
