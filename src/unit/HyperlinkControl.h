#pragma once

#include "DragDropControl.h"
#include "HyperlinkContainer.h"
#include "UnitConstants.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <functional>
#include <vector>

class TLinkFreeThread;

enum TBackgroundStyle { bsSolidColor, bsOwner, bsSmallWatermark, bsLargeWatermark, bsSharedBackground, bsGradient };
enum TBackgroundTranslucency { bt100Percent, bt65Percent, bt20Percent };
enum TEdgeBorder : int { ebLeft = 1, ebTop = 2, ebRight = 4, ebBottom = 8 };

// Sets the colour of every control drawn with bsSharedBackground and repaints them.
void SetSharedColor(TColour colour);
TColour SharedColor();

// The windowed control that hosts a tree of links and paints it double-buffered.
class THyperlinkControl : public TDragDropControl
{
    Q_OBJECT
public:
    explicit THyperlinkControl(QWidget* parent = nullptr);
    ~THyperlinkControl() override;

    using TLinkClickEvent = std::function<void(THyperlinkControl* sender, THyperlink* link)>;
    TLinkClickEvent OnLinkClick;

    TRootContainer* Root() const { return root; }
    // Not loading or being destroyed, and the window exists.
    bool IsLive() const;
    bool IsDestroying() const { return destroying; }

    virtual void UpdateHover(const QPoint& point);
    virtual void PaintBackground(QPainter& painter, const QRect& rect);
    virtual void DoLinkClick(THyperlink* link);
    // Paints the rectangle (control coordinates) through an off-screen image.
    virtual void BufferedPaint(const QRect& rect, QPainter& target);
    virtual void ArrangeLinks();
    virtual void ApplyTexts();
    // A client rectangle the toolkit must not paint (empty: none).
    virtual QRect ExcludedClientRect() const { return {}; }

    // Coalesced: runs UpdateHover once at the last mouse point from the event loop.
    void RequestHoverUpdate();
    // Destroys the control now, or later when called from inside its own link click.
    void Release();

    // Links of the animation list.
    void RegisterAnimated(TAnimatedHyperlink* link);
    void UnregisterAnimated(TAnimatedHyperlink* link);
    int AnimationTick() const { return animationTick; }
    // Runs one timer tick as the timer would (for deterministic callers).
    void AnimationTimerFired();
    // The greatest multiple of 10 from 10 to 1000 dividing every period (10 when none).
    static int ComputeAnimationTick(const std::vector<int>& periods);

    // Hands a detached chain to the free thread.
    void FreeChainInBackground(TBaseHyperlink* chain);
    void LinkForgotten(TBaseHyperlink* link);
    void ClickedLinkDestroyed(TBaseHyperlink* link);

    THyperlink* HotLink() const { return hotLink; }
    TBaseHyperlink* LinkUnderMouse() const { return linkUnderMouse; }
    QString CurrentHint() const { return currentHint; }
    bool FocusHidden() const { return hideFocus; }

    TBackgroundStyle BackgroundStyle() const { return backgroundStyle; }
    void SetBackgroundStyle(TBackgroundStyle style);
    TBackgroundTranslucency BackgroundTranslucency() const { return translucency; }
    void SetBackgroundTranslucency(TBackgroundTranslucency value);
    TColour Color() const { return colour; }
    void SetColor(TColour value);
    TColour BorderColor() const { return borderColour; }
    void SetBorderColor(TColour value);
    int EdgeBorders() const { return edgeBorders; }
    void SetEdgeBorders(int borders);
    int TopMargin() const { return topMargin; }
    void SetTopMargin(int margin);
    int BottomMargin() const { return bottomMargin; }
    void SetBottomMargin(int margin);
    Qt::CursorShape DefaultCursor = Qt::ArrowCursor;
    bool ReverseGradient = false;

    // bsSharedBackground's colour for a translucency: mixed with white.
    static TColour TranslucentColour(TColour colour, TBackgroundTranslucency translucency);
    // The area the root container is laid out in.
    QRect RootArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

    void PressAt(const QPoint& point);
    void RecomputeTick();
    void FreeThreadDone(TLinkFreeThread* thread);
    void PaintSeparators(QPainter& painter);

    TRootContainer* root = nullptr;
    THyperlink* hotLink = nullptr;
    TBaseHyperlink* linkUnderMouse = nullptr;
    THyperlink* lastClickedLink = nullptr;
    QElapsedTimer lastClickTime;
    QPoint pressOrigin{-1, -1};
    QPoint lastMousePoint{-1, -1};
    QPoint lastMovePoint{-1, -1};
    qint64 lastMoveTick = 0;
    bool mouseInside = false;
    bool leftButtonDown = false;
    QString currentHint;
    bool hoverPending = false;
    bool destroying = false;
    bool hideFocus = true;
    int clickDepth = 0;
    bool releaseRequested = false;
    TBaseHyperlink* clickingLink = nullptr;
    bool clickingLinkGone = false;

    std::vector<TAnimatedHyperlink*> animated;
    QRecursiveMutex animationLock;
    int animationTick = 0;
    qint64 tickCounter = 0;
    QBasicTimer animationTimer;

    TLinkFreeThread* freeThread = nullptr;

    TBackgroundStyle backgroundStyle = bsSolidColor;
    TBackgroundTranslucency translucency = bt100Percent;
    TColour colour = UnitConstant::Rgb(255, 255, 255);
    TColour borderColour = UnitConstant::DefaultBorderColour;
    int edgeBorders = 0;
    int topMargin = 0;
    int bottomMargin = 0;

    friend class TLinkFreeThread;
};
