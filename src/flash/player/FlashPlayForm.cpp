/*
 * Hosts one animation view in a frameless, translucent, always-on-top tool window of the player's
 * fixed size, and ends it in one place, CloseMovie. The view's ready signal starts a periodic end
 * check that polls QueryState; failed logs, emits playFailed and closes. Mouse and keys go through
 * an application-wide event filter that reacts only to widgets inside this window. The closing
 * flag idles CloseMovie, the end check and the filter once closing has begun.
 */
#include "FlashPlayForm.h"

#include "AnimationView.h"
#include "flash/FlashConstants.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtDebug>

// No parent widget: the window is top-level and is not freed with the owner, which is kept only as
// a guarded pointer for centring.
TFlashPlayForm::TFlashPlayForm(TAnimationView* view, QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), view(view), owner(owner)
{
    setObjectName(QStringLiteral("PlayerFlashFormX"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(FlashConstant::kPlayerWidth, FlashConstant::kPlayerHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reparenting makes the window own the view, so the view is deleted with it.
    view->setParent(this);
    layout->addWidget(view);

    popupMenu = new QMenu(this);
    popupMenu->addAction(QStringLiteral("Close"), this, &TFlashPlayForm::CloseMovie)->setObjectName("Close");

    endCheck.setInterval(FlashConstant::kEndCheckMs);
    connect(&endCheck, &QTimer::timeout, this, &TFlashPlayForm::CheckEnd);
    // The end check starts only once the view plays, so no check polls a view that is still
    // loading.
    connect(view, &TAnimationView::ready, this, [this] { endCheck.start(); });
    connect(view, &TAnimationView::failed, this, [this](const QString& reason) {
        qWarning().noquote() << "animation: cannot be played:" << reason;
        emit playFailed(reason);
        CloseMovie();
    });
    // The animation's own widgets get the mouse and the keys first (a web
    // view's inner widget above all): the window watches them all.
    qApp->installEventFilter(this);
}

TFlashPlayForm::~TFlashPlayForm()
{
    qApp->removeEventFilter(this);
}

void TFlashPlayForm::Play()
{
    // An owner that is hidden or already gone counts as none; the window is then centred on its
    // screen's available area.
    const QWidget* centre = owner && owner->isVisible() ? owner.data() : nullptr;
    const QRect area = centre ? centre->frameGeometry() : screen()->availableGeometry();
    // For a window 400 by 300 and an owner whose frame centre is (1000, 600), the window's corner
    // goes to (800, 450).
    move(area.center() - QPoint(width() / 2, height() / 2));
    view->Play();
    show();
    raise();
    activateWindow();
}

void TFlashPlayForm::CheckEnd()
{
    if (closing)
        return;
    // The answer may come after the window is freed, since a web page answers later, so the
    // callback holds a guarded pointer instead of this.
    QPointer<TFlashPlayForm> self(this);
    view->QueryState([self](const TAnimationState& state) {
        if (!self || self->closing || state.Playing)
            return;
        // With a margin of 2 and 100 frames, frame 98 or later counts as the end; while Playing is
        // true nothing closes, whatever the frame.
        if (state.CurrentFrame >= state.TotalFrames - FlashConstant::kEndFrameMargin) {
            qInfo().noquote() << "animation: ended at frame" << state.CurrentFrame << "of" << state.TotalFrames;
            self->CloseMovie();
        }
    });
}

void TFlashPlayForm::CloseMovie()
{
    // Guards re-entry: failure, the timer, Esc, a double-click and the menu can each call this,
    // and close() raises further events.
    if (closing)
        return;
    closing = true;
    endCheck.stop();
    view->Stop();
    // With WA_DeleteOnClose the window is then freed, and its destructor takes the filter off.
    close();
}

// The web engine's inner widgets are built without type information, so the
// sanitizer's dynamic type check cannot tell them from broken objects: it is
// left out of the two functions that look at every object of the application.
__attribute__((no_sanitize("vptr"))) bool TFlashPlayForm::IsMine(QObject* object) const
{
    return object && object->isWidgetType() && static_cast<QWidget*>(object)->window() == this;
}

__attribute__((no_sanitize("vptr"))) bool TFlashPlayForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets every event the window does not claim go on to its target.
    if (closing || !IsMine(watched))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            CloseMovie();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        CloseMovie();
        return true;
    case QEvent::MouseMove:
        // A left-button move hands the drag to the window system; windowHandle() is null until the
        // native window exists.
        if ((static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
        break;
    case QEvent::ContextMenu:
        // The event is consumed, so the view's own menu does not open as well.
        popupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        break;
    }
    return false;
}
