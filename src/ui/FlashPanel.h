#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QMenu;
class QToolButton;
class TFlashFeature;
class TFlashPlayForm;

// The send-flash panel beside the recording bar: a button that sends an
// animation to the focused contact and a button with the animations menu
// (the feature's switch and every animation received, newest first). It also
// opens a player window for each animation a partner sends.
class TFlashPanel : public QWidget
{
    Q_OBJECT
public:
    TFlashPanel(TFlashFeature& feature, QWidget* parent = nullptr);
    ~TFlashPanel() override;

    // The send button: the tip (while "showappflashtip" is on), the file
    // dialog, then SendFile.
    void SendClick();
    // Sends a chosen file to the focused contact and tells the user what went wrong.
    void SendFile(const QString& path);
    // The animations menu as the menu button shows it; the caller owns it.
    QMenu* BuildMenu();
    // Runs an entry of the animations menu by its name.
    void RunMenuEntry(const QString& name);
    // A file a partner sent: listed and shown when it is an animation this
    // machine plays; otherwise the user is told and the file stays where it is.
    void PlayReceived(const QString& path);
    // Shows animation n of the list in a new player window; false when it is
    // not shown (no such entry, not playable, too many windows open).
    bool ShowAnimation(int index);

    QList<TFlashPlayForm*> Players() const;
    // Where Ruffle's files are; the ones installed beside the program unless set.
    void SetRuffleFolder(const QString& folder) { ruffleFolder = folder; }
    QString RuffleFolder() const { return ruffleFolder; }
    QToolButton* SendButton() const { return sendButton; }
    QToolButton* MenuButton() const { return menuButton; }
    // The last notice shown to the user, for the log and the tests.
    QString LastNotice() const { return lastNotice; }

    // The menu's switch entry: the main window inverts the setting and starts
    // or stops the feature.
    std::function<void()> OnToggleFeature;
    // A notice when the main window is not in front: a tray warning.
    std::function<void(const QString& text)> OnTrayNotice;

    void ApplyTexts();

private:
    // A balloon titled with the program's name above the panel (at the send
    // button's right edge when atSendButton), or a tray notice when the main
    // window is not in front.
    void Notice(quint16 text, bool atSendButton);

    TFlashFeature& feature;
    QToolButton* sendButton = nullptr;
    QToolButton* menuButton = nullptr;
    QString ruffleFolder;
    QString lastNotice;
    QList<QPointer<TFlashPlayForm>> players;
};
