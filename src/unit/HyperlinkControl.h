#pragma once

#include "UnitConstants.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class THyperlink;
class THyperlinkContainer;
class THyperlinkControl;
class TRootContainer;

// An internal check of the toolkit failed; the text names the check.
class EToolkitAssertion : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Throws EToolkitAssertion with the text when the condition does not hold.
void ToolkitCheck(bool condition, const char* text);
// The tree, layout, painting and mouse work belongs to the main thread.
void ToolkitCheckMainThread();

enum TLinkFlag : quint32 {
    lfVisible = 1u << 0,
    lfEnabled = 1u << 1,
    lfHot = 1u << 2,
    lfDraggable = 1u << 4,
    lfClipChildren = 1u << 5,
    lfInTreeChange = 1u << 7,
    lfInClick = 1u << 8,
};

enum TLinkState : quint8 { lsNormal = 0, lsHover = 1, lsPressed = 2 };

// A light-weight item drawn and hit-tested by its control; not a window and not a
// QObject. Bounds are in the coordinates of the parent's child origin.
class TBaseHyperlink
{
public:
    TBaseHyperlink();
    virtual ~TBaseHyperlink();
    TBaseHyperlink(const TBaseHyperlink&) = delete;
    TBaseHyperlink& operator=(const TBaseHyperlink&) = delete;

    QRect Bounds() const { return bounds; }
    virtual void SetBounds(const QRect& rect);
    bool Visible() const { return HasFlags(lfVisible); }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return HasFlags(lfEnabled); }
    virtual QSize GetExtent() const { return bounds.size(); }
    // Visible and inside Bounds (point in the parent's child coordinates).
    virtual bool HitTest(const QPoint& point) const;
    virtual void VisibleChanged() {}
    virtual THyperlinkControl* GetControl() const;
    virtual void AttachToControl() {}
    virtual void DetachFromControl();
    // Painter coordinates are the parent's child coordinates.
    virtual void Paint(QPainter& painter);
    virtual bool BelongsAfter(const TBaseHyperlink* other) const;
    virtual void Realign() {}
    virtual void Invalidate();
    virtual QPoint GetControlOrigin() const;
    virtual QPoint GetChildOrigin() const { return bounds.topLeft(); }
    virtual bool IsContainer() const { return false; }
    virtual bool CanFocus() const { return false; }
    virtual bool IsFocused() const { return false; }

    // Atomic changes of LinkFlags.
    quint32 LinkFlags() const { return flags.load(); }
    bool HasFlags(quint32 mask) const { return (flags.load() & mask) == mask; }
    void SetFlags(quint32 mask) { flags.fetch_or(mask); }
    void ClearFlags(quint32 mask) { flags.fetch_and(~mask); }

    // The rectangle in control coordinates, clipped by every ancestor.
    QRect VisibleControlRect() const;
    // The rectangle in control coordinates, unclipped.
    QRect ControlRect() const;
    // Visible itself and below visible ancestors.
    bool IsShowing() const;
    // Paints the rectangle (control coordinates) or the link's own at once.
    void RepaintNow(const QRect* rect = nullptr);

    TBaseHyperlink* NextSibling = nullptr;
    TBaseHyperlink* PrevSibling = nullptr;
    THyperlink* fParent = nullptr;

protected:
    QRect bounds;
    std::atomic<quint32> flags{lfVisible | lfEnabled};
};

// A link that can have children, hover and press state, a hint and a cursor.
class THyperlink : public TBaseHyperlink
{
public:
    THyperlink();
    ~THyperlink() override;

    void Paint(QPainter& painter) override;
    void Realign() override;
    void AttachToControl() override;
    void DetachFromControl() override;
    void SetVisible(bool visible) override;

    // From and To limit the painted children (null: from the first, to the last).
    virtual void PaintChildren(QPainter& painter, TBaseHyperlink* from = nullptr, TBaseHyperlink* to = nullptr);
    // Paints the link itself, below its children.
    virtual void PaintSelf(QPainter&) {}
    virtual void SetEnabled(bool enabled);
    virtual bool DragBy(const QPoint&, int, int) { return true; }
    virtual void StateChanged();
    virtual void MouseDownAt(int, int) {}
    virtual QString GetHint() const { return hint; }
    virtual void SetHot(bool hot);
    virtual void ApplyTexts();
    virtual void RemoveChild(TBaseHyperlink* link);
    virtual void RemoveRange(TBaseHyperlink* fromLink, TBaseHyperlink* toLink, bool freeThem);
    // The visible child (point in this link's parent coordinates when checkOwnRect,
    // else in its child coordinates) under the point, or null.
    virtual TBaseHyperlink* ChildAt(const QPoint& point, bool checkOwnRect);
    virtual void ChildClicked(THyperlink* link);

    // Inserts link and every link chained behind it through NextSibling.
    void Insert(TBaseHyperlink* link);
    void Clear();
    int ChildCount() const;
    TBaseHyperlink* LinkByIndex(int index) const;

    TLinkState State() const { return state; }
    void SetState(TLinkState newState);
    QString Hint() const { return hint; }
    void SetHint(const QString& text);
    Qt::CursorShape Cursor = Qt::ArrowCursor;

    TBaseHyperlink* FirstChild = nullptr;
    TBaseHyperlink* LastChild = nullptr;

protected:
    void PlaceChild(TBaseHyperlink* link);
    void Unlink(TBaseHyperlink* first, TBaseHyperlink* last);
    // Frees the children without the tree checks (destruction path).
    void FreeChildren();

    TLinkState state = lsNormal;
    QString hint;
};

// A link with timed animation and smooth moves.
class TAnimatedHyperlink : public THyperlink
{
public:
    TAnimatedHyperlink();
    ~TAnimatedHyperlink() override;

    struct TMove
    {
        QRect Target;
        float Left, Top, Right, Bottom;
    };

    void SetBounds(const QRect& rect) override;
    void AttachToControl() override;
    void DetachFromControl() override;

    virtual bool AnimateStep() { return false; }
    // One timer step; true while anything changed or the animation goes on.
    virtual bool Step();
    virtual void StartAnimation();
    virtual void StopAnimation();
    void AnimateTo(const QRect& target);
    bool IsMoving() const { return move != nullptr; }

    // One corner of a move: the next position of (x, y) toward (targetX, targetY).
    static QPointF MoveCornerStep(QPointF current, QPointF target);

    bool Animating = false;
    int AnimationPeriod = UnitConstant::DefaultAnimationPeriod;
    int RepaintMode = 0;

protected:
    // Applies a new rectangle without cancelling the move.
    void ApplyBounds(const QRect& rect) { TBaseHyperlink::SetBounds(rect); }

    std::unique_ptr<TMove> move;
};

// A docked area of its parent with an optional vertical scroll bar.
class THyperlinkContainer : public TAnimatedHyperlink
{
public:
    enum TKind { ckTop = 1, ckBottom = 2, ckFill = 5 };

    explicit THyperlinkContainer(int kind = ckFill);
    ~THyperlinkContainer() override;

    bool IsContainer() const override { return true; }
    bool BelongsAfter(const TBaseHyperlink* other) const override;
    void Realign() override;
    QPoint GetChildOrigin() const override;
    void AttachToControl() override;
    void DetachFromControl() override;
    void SetVisible(bool visible) override;
    bool Step() override;

    virtual void BeforeScroll() {}
    virtual void DoScroll();
    // The dock size of a docked container.
    virtual void SetSize(int size);

    // Creates the (hidden) scroll bar; reserve keeps its width free while hidden.
    void EnableScrollBar(bool reserve = false);
    QScrollBar* ScrollBar() const { return scrollBar; }
    int ScrollPosition() const;
    int ScrollMaximum() const { return scrollMaximum; }
    int ScrollPage() const { return scrollPage; }
    bool ScrollBarShown() const { return scrollBarShown; }
    // Moves to the position, clamped to 0 .. maximum - page.
    void ScrollTo(int position);
    // A wheel turn: position - delta / 4, clamped. False when the bar cannot move.
    bool WheelBy(int delta);

    int Kind;
    int DockSize = 0;
    int Order = 0;
    bool Separator = true;
    int BottomPadding = 0;
    std::function<void(THyperlinkContainer*)> OnScroll;

protected:
    // The area this container is laid out in, in its parent's child coordinates.
    QRect AvailableArea() const;
    void LayoutScrollRange();
    void ScrollBarMoved(int value);

    QPointer<QScrollBar> scrollBar;
    bool reserveBar = false;
    bool wantsBar = false;
    bool scrollBarShown = false;
    int scrollPosition = 0;
    int scrollMaximum = 0;
    int scrollPage = 0;
    int lastPosition = 0;
    int lastMaximum = 0;
    bool inLayout = false;
};

// The control's top link.
class TRootContainer : public THyperlinkContainer
{
public:
    explicit TRootContainer(THyperlinkControl* control);
    THyperlinkControl* GetControl() const override { return control; }

private:
    THyperlinkControl* control;
};

// A link standing for a real child widget of the panel.
class TControlHyperlink : public TAnimatedHyperlink
{
public:
    explicit TControlHyperlink(QWidget* child = nullptr);
    ~TControlHyperlink() override;

    QWidget* ChildControl() const { return child; }
    void SetChildControl(QWidget* widget);
    void SetBounds(const QRect& rect) override;
    void SetVisible(bool visible) override;
    void AttachToControl() override;
    void Realign() override;
    bool CanFocus() const override { return true; }
    bool IsFocused() const override;
    void StateChanged() override;

protected:
    void PlaceChild();

    QPointer<QWidget> child;
};

// An image button from the image cache; a three-state strip shows frame 0, 1 or 2 by state.
class TBitmapHyperlink : public TControlHyperlink
{
public:
    explicit TBitmapHyperlink(int imageNumber = 0, bool threeState = false);

    virtual QSize GetImageSize() const;
    void SetImage(int number, bool threeState);
    void SetPrivateBitmap(const QImage& image);
    void SetHeightOverride(int height);
    void PaintSelf(QPainter& painter) override;
    bool CanFocus() const override { return false; }

    int ImageNumber() const { return imageNumber; }
    bool ThreeState() const { return threeState; }
    int SourceTop = 0;

protected:
    void SizeToImage();

    int imageNumber;
    bool threeState;
    int heightOverride = 0;
    QImage privateBitmap;
};

// Frees a detached chain of links away from the main thread.
class TLinkFreeThread : public QThread
{
    Q_OBJECT
public:
    TLinkFreeThread(THyperlinkControl* control, TBaseHyperlink* chain);
    ~TLinkFreeThread() override;

protected:
    void run() override;

private:
    QPointer<THyperlinkControl> control;
    TBaseHyperlink* chain;
};

// The base of windowed controls that accept dropped files.
class TDragDropControl : public QWidget
{
    Q_OBJECT
public:
    explicit TDragDropControl(QWidget* parent = nullptr);

    // Set to receive dropped local files.
    std::function<void(const QStringList& files)> OnDropFiles;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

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
