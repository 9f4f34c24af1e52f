#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMenu;
class TAnimationView;

// One window that plays one animation: borderless, see-through where the
// animation draws nothing, above other windows, centred on its owner. Every
// 3 seconds after the animation is ready it checks whether it has ended and
// then closes itself. A drag with the left button moves it; a double-click,
// Esc and the popup entry "Close" stop the animation and close it.
class TFlashPlayForm : public QWidget
{
    Q_OBJECT
public:
    // view: what plays, taken over. owner: the window it is centred on, or none.
    explicit TFlashPlayForm(TAnimationView* view, QWidget* owner = nullptr);
    ~TFlashPlayForm() override;

    // Starts the animation and shows the window.
    void Play();
    // Stops the animation and closes (frees) the window.
    void CloseMovie();
    TAnimationView* View() const { return view; }
    bool EndCheckRunning() const { return endCheck.isActive(); }
    QMenu* PopupMenu() const { return popupMenu; }
    // One end check now, as the timer does it.
    void CheckEnd();

signals:
    // The animation could not be played; the window closes.
    void playFailed(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsMine(QObject* object) const;

    TAnimationView* view = nullptr;
    QPointer<QWidget> owner;
    QMenu* popupMenu = nullptr;
    QTimer endCheck;
    bool closing = false;
};
