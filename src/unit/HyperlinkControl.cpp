/*
 * Hosts a tree of links under a TRootContainer, lays it out again on show, resize and margin or
 * border changes, and routes mouse, wheel, key and tooltip events to the links. UpdateHover finds
 * the deepest link under the pointer and makes it the hot link; PressAt, mouseReleaseEvent and
 * DoLinkClick then carry a press through to a click, tracking clickingLink and clickingLinkGone so
 * a link removed during its own click is not touched again, and counting clickDepth so Release
 * waits for the outermost click to end. Painting goes through BufferedPaint, which draws
 * background, borders, separators and the whole root into an off-screen image. Animated links sit
 * in a list sorted by pointer and guarded by a recursive mutex; one timer ticks at a period
 * dividing all their periods, steps the links that are due and repaints what they covered.
 * Detached link chains are freed on a background thread, one thread at a time.
 */
#include "HyperlinkControl.h"

#include "LinkFreeThread.h"
#include "ToolkitAssertion.h"

#include <QApplication>
#include <QDateTime>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace UnitConstant;

namespace {

// Process-wide, and read by every control whose style is bsSharedBackground.
TColour sharedColour = Rgb(255, 255, 255);

} // namespace

void SetSharedColor(TColour colour)
{
    sharedColour = colour;
    // Walks every widget of the application; only the controls that paint with the shared colour
    // need repainting.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* control = qobject_cast<THyperlinkControl*>(widget))
            if (control->BackgroundStyle() == bsSharedBackground)
                control->update();
}

TColour SharedColor()
{
    return sharedColour;
}

THyperlinkControl::THyperlinkControl(QWidget* parent) : TDragDropControl(parent)
{
    // Without mouse tracking Qt sends move events only while a button is down, and hover could not
    // follow the pointer.
    setMouseTracking(true);
    // BufferedPaint fills every pixel it paints, so Qt need not clear the area before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The root is owned by the control and deleted in the destructor.
    root = new TRootContainer(this);
    // Starts at the current widget rectangle; ArrangeLinks lays it out again once the control is
    // shown or resized.
    root->SetBounds(rect());
}

THyperlinkControl::~THyperlinkControl()
{
    // Set first: IsLive turns false, RecomputeTick and RegisterAnimated stop restarting the timer,
    // and LinkForgotten skips cursor changes while the tree goes down.
    destroying = true;
    // The free thread may still be deleting a detached chain, so it is joined before anything else
    // is torn down.
    if (freeThread) {
        freeThread->wait();
        delete freeThread;
        freeThread = nullptr;
    }
    animationTimer.stop();
    {
        QMutexLocker locker(&animationLock);
        // The list holds raw pointers into the tree deleted below, so it is emptied under the same
        // lock the timer tick uses.
        animated.clear();
    }
    // Both point into the tree that is deleted next.
    hotLink = nullptr;
    linkUnderMouse = nullptr;
    delete root;
    root = nullptr;
}

bool THyperlinkControl::IsLive() const
{
    // WA_WState_Created is set once the native window exists, so layout and painting wait for it.
    return !destroying && root && testAttribute(Qt::WA_WState_Created);
}

QRect THyperlinkControl::RootArea() const
{
    // Example: a 100x50 control with topMargin 4, bottomMargin 2 and ebLeft|ebTop gives left 1,
    // top 5, right 99, bottom 47, i.e. 99x43; each border flag keeps its one-pixel line free of
    // links.
    QRect area = rect().adjusted(0, topMargin, 0, -bottomMargin);
    if (edgeBorders & ebLeft)
        area.setLeft(area.left() + 1);
    if (edgeBorders & ebTop)
        area.setTop(area.top() + 1);
    if (edgeBorders & ebRight)
        area.setRight(area.right() - 1);
    if (edgeBorders & ebBottom)
        area.setBottom(area.bottom() - 1);
    return area;
}

void THyperlinkControl::ArrangeLinks()
{
    ToolkitCheckMainThread();
    if (!IsLive())
        return;
    // The links may move under a pointer that stays still, so hover is checked again after every
    // layout.
    root->Realign();
    RequestHoverUpdate();
}

void THyperlinkControl::ApplyTexts()
{
    // root is null only after the destructor has begun; ArrangeLinks also checks IsLive itself.
    if (root)
        root->ApplyTexts();
    ArrangeLinks();
}

void THyperlinkControl::resizeEvent(QResizeEvent*)
{
    ArrangeLinks();
}

void THyperlinkControl::showEvent(QShowEvent*)
{
    ArrangeLinks();
}

void THyperlinkControl::RequestHoverUpdate()
{
    // At most one queued update is pending; further requests before it runs are dropped, and the
    // one that runs reads lastMousePoint only then, so it sees the latest position.
    if (hoverPending || destroying)
        return;
    hoverPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before UpdateHover so anything it triggers can queue a fresh request.
            hoverPending = false;
            // (-1, -1) lies outside rect(), so no link is found and the hot link is cleared.
            UpdateHover(mouseInside ? lastMousePoint : QPoint(-1, -1));
        },
        Qt::QueuedConnection);
}

void THyperlinkControl::UpdateHover(const QPoint& point)
{
    if (!IsLive())
        return;
    TBaseHyperlink* found = nullptr;
    // A child widget covering the point hides the links below it, so no link is found there.
    if (rect().contains(point) && childAt(point) == nullptr) {
        QPoint local = point;
        // The point is in control coordinates and becomes the root's child coordinates through
        // GetChildOrigin.
        if (root->fParent == nullptr && root->Bounds().contains(point)) {
            local = point - root->GetChildOrigin();
            found = root->ChildAt(local, false);
        }
        // Each pass moves local into the current link's child coordinates and stops at a link with
        // no children or when no child covers the point, so found ends as the deepest link.
        while (found) {
            auto* withChildren = dynamic_cast<THyperlink*>(found);
            if (!withChildren || !withChildren->FirstChild)
                break;
            TBaseHyperlink* deeper = withChildren->ChildAt(local - withChildren->GetChildOrigin(), false);
            if (!deeper)
                break;
            local -= withChildren->GetChildOrigin();
            found = deeper;
        }
    }
    linkUnderMouse = found;
    auto* candidate = dynamic_cast<THyperlink*>(found);
    // Only hot and enabled THyperlinks become the hot link; any other link is still kept as
    // linkUnderMouse, which PressAt uses for MouseDownAt.
    if (candidate && !(candidate->HasFlags(lfHot) && candidate->HasFlags(lfEnabled)))
        candidate = nullptr;

    // A pressed draggable link stays hot while the button is down.
    const bool dragging = hotLink && hotLink->State() == lsPressed && hotLink->HasFlags(lfDraggable) && leftButtonDown;
    if (dragging)
        candidate = hotLink;

    QString hintText;
    // No hint while dragging; a link without its own hint falls back to the control's toolTip.
    if (!dragging) {
        auto* hinted = dynamic_cast<THyperlink*>(found);
        hintText = hinted ? hinted->GetHint() : QString();
        if (hintText.isEmpty())
            hintText = toolTip();
    }
    // Hiding the old tooltip on a change lets the next ToolTip event in event() show the new text.
    if (hintText != currentHint) {
        currentHint = hintText;
        QToolTip::hideText();
    }

    // State and cursor change only on a switch: the old link goes back to normal, the new one gets
    // hover and its own Cursor.
    if (candidate != hotLink) {
        if (hotLink)
            hotLink->SetState(lsNormal);
        hotLink = candidate;
        if (hotLink) {
            hotLink->SetState(lsHover);
            setCursor(hotLink->Cursor);
        } else {
            setCursor(DefaultCursor);
        }
    }
}

void THyperlinkControl::LinkForgotten(TBaseHyperlink* link)
{
    // A link taken out of the tree during its own click may be freed with it.
    if (link == clickingLink)
        clickingLinkGone = true;
    // Clears every pointer the control keeps to the link, so none is left dangling once it leaves
    // the tree.
    if (link == hotLink) {
        hotLink = nullptr;
        // While destroying, the widget is being torn down and its cursor is left alone.
        if (!destroying)
            setCursor(DefaultCursor);
    }
    if (link == linkUnderMouse)
        linkUnderMouse = nullptr;
    if (link == lastClickedLink)
        lastClickedLink = nullptr;
}

void THyperlinkControl::ClickedLinkDestroyed(TBaseHyperlink* link)
{
    // LinkForgotten checks the same condition; the flag is set before any other pointer is
    // cleared.
    if (link == clickingLink)
        clickingLinkGone = true;
    LinkForgotten(link);
}

void THyperlinkControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    mouseInside = true;
    lastMousePoint = point;
    const QPoint moved = point - lastMovePoint;
    // The move point and time are only refreshed after a move longer than MouseMoveSlop in
    // straight-line distance: a step of (3, 4) counts as 5 pixels.
    if (std::hypot(moved.x(), moved.y()) > MouseMoveSlop) {
        lastMovePoint = point;
        lastMoveTick = QDateTime::currentMSecsSinceEpoch();
    }
    // pressOrigin.x() >= 0 means no leaveEvent since the press. DragBy gets the point in the
    // parent's child coordinates and the offset since the last accepted step; pressOrigin only
    // moves when DragBy returns true, so refused small steps add up.
    if (hotLink && hotLink->State() == lsPressed && hotLink->HasFlags(lfDraggable) && pressOrigin.x() >= 0) {
        const QPoint parentOrigin = hotLink->fParent ? hotLink->fParent->GetControlOrigin() : QPoint();
        const QPoint delta = point - pressOrigin;
        try {
            // An exception from DragBy is logged here instead of leaving the Qt event handler.
            if (hotLink->DragBy(point - parentOrigin, delta.x(), delta.y()))
                pressOrigin = point;
        } catch (const std::exception& error) {
            qWarning("THyperlinkControl: drag failed: %s", error.what());
        }
    }
    UpdateHover(point);
}

void THyperlinkControl::PressAt(const QPoint& point)
{
    mouseInside = true;
    leftButtonDown = true;
    lastMousePoint = point;
    // Hover is resolved at the press point first, so hotLink is the link under this press before
    // it is marked pressed.
    UpdateHover(point);
    pressOrigin = point;
    if (hotLink)
        hotLink->SetState(lsPressed);
    if (linkUnderMouse) {
        // MouseDownAt gets coordinates in its parent's child space; the link need not be hot.
        const QPoint parentOrigin = linkUnderMouse->fParent ? linkUnderMouse->fParent->GetControlOrigin() : QPoint();
        if (auto* link = dynamic_cast<THyperlink*>(linkUnderMouse))
            link->MouseDownAt(point.x() - parentOrigin.x(), point.y() - parentOrigin.y());
    }
}

void THyperlinkControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PressAt(event->position().toPoint());
}

void THyperlinkControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives here and is treated as a plain press;
    // mouseReleaseEvent then swallows its release.
    if (event->button() == Qt::LeftButton)
        PressAt(event->position().toPoint());
}

void THyperlinkControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    leftButtonDown = false;
    THyperlink* link = hotLink;
    // Only a hot link still pressed is clicked, so releasing after moving off a link does nothing.
    if (!link || link->State() != lsPressed)
        return;
    link->SetState(lsHover);
    // Example: with a 500 ms interval, a second release on the same link after 300 ms is dropped
    // and the timer invalidated, so a third click counts again.
    if (link == lastClickedLink && lastClickTime.isValid() &&
        lastClickTime.elapsed() < QApplication::doubleClickInterval()) {
        // The second click of a double click is swallowed.
        lastClickTime.invalidate();
        return;
    }
    lastClickedLink = link;
    lastClickTime.start();
    // The click handlers may delete the control; self turns null then and no member is touched.
    const QPointer<THyperlinkControl> self(this);
    try {
        if (link->fParent) {
            // The parent's handler may replace the clicked link (a rich text
            // given a new text): a link gone there is not touched again.
            clickingLink = link;
            clickingLinkGone = false;
            link->SetFlags(lfInClick);
            link->fParent->ChildClicked(link);
            if (!self)
                return;
            // Read before clickingLink is cleared, since the parent handler may have removed or
            // freed the link.
            const bool gone = clickingLinkGone;
            clickingLink = nullptr;
            if (gone) {
                UpdateHover(event->position().toPoint());
                return;
            }
            link->ClearFlags(lfInClick);
        }
        // DoLinkClick sets clickingLink and lfInClick again for the OnLinkClick handler.
        DoLinkClick(link);
    } catch (const std::exception& error) {
        // The event loop drops a failing click handler's exception.
        qWarning("THyperlinkControl: link click failed: %s", error.what());
    }
    if (self)
        UpdateHover(event->position().toPoint());
}

void THyperlinkControl::DoLinkClick(THyperlink* link)
{
    clickingLink = link;
    clickingLinkGone = false;
    // clickDepth counts nested clicks so Release can wait for the outermost one.
    ++clickDepth;
    link->SetFlags(lfInClick);
    // The guard's destructor runs on a normal return and when OnLinkClick throws, so the flag,
    // clickingLink and the depth are always restored.
    struct ClearOnExit
    {
        THyperlinkControl* control;
        THyperlink* link;
        ~ClearOnExit()
        {
            // A link gone during the handler is not touched.
            if (!control->clickingLinkGone)
                link->ClearFlags(lfInClick);
            control->clickingLink = nullptr;
            // Deletion is queued only when the outermost click ends after a Release request, so
            // the control outlives every click handler still on the stack.
            if (--control->clickDepth == 0 && control->releaseRequested)
                control->deleteLater();
        }
    } clear{this, link};
    if (OnLinkClick)
        OnLinkClick(this, link);
}

void THyperlinkControl::Release()
{
    // Called inside a click, the deletion is left to the guard in DoLinkClick.
    if (clickDepth > 0) {
        releaseRequested = true;
        return;
    }
    deleteLater();
}

void THyperlinkControl::leaveEvent(QEvent*)
{
    // A negative pressOrigin stops mouseMoveEvent from dragging until the next press.
    pressOrigin = QPoint(-1, -1);
    mouseInside = false;
    UpdateHover(QPoint(-1, -1));
}

void THyperlinkControl::wheelEvent(QWheelEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Only the root's direct child containers are tried, in sibling order; the first one under the
    // point whose bar moves takes the event.
    for (TBaseHyperlink* link = root->FirstChild; link; link = link->NextSibling) {
        auto* container = dynamic_cast<THyperlinkContainer*>(link);
        if (!container || !container->Visible() || !container->ControlRect().contains(point))
            continue;
        // WheelBy scrolls by delta / 4: one notch of 120 moves 30 pixels.
        if (container->WheelBy(event->angleDelta().y())) {
            event->accept();
            return;
        }
    }
    // Ignored, the wheel event goes on to the parent widget.
    event->ignore();
}

void THyperlinkControl::keyPressEvent(QKeyEvent* event)
{
    // Focus rectangles show once the keyboard is used, as the desktop does.
    if (hideFocus) {
        hideFocus = false;
        update();
    }
    TDragDropControl::keyPressEvent(event);
}

bool THyperlinkControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The control shows its own currentHint instead of the widget tooltip; returning true
        // keeps the base class from showing another.
        auto* help = static_cast<QHelpEvent*>(event);
        if (currentHint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), currentHint, this);
        return true;
    }
    return TDragDropControl::event(event);
}

void THyperlinkControl::paintEvent(QPaintEvent* event)
{
    QRegion region = event->region();
    const QRect excluded = ExcludedClientRect();
    // ExcludedClientRect is never painted by the control.
    if (!excluded.isEmpty())
        region -= excluded;
    if (region.isEmpty())
        return;
    QPainter painter(this);
    const QRect whole = region.boundingRect();
    const qint64 wholeArea = qint64(whole.width()) * whole.height();
    qint64 partsArea = 0;
    for (const QRect& part : region)
        partsArea += qint64(part.width()) * part.height();
    // Parts are painted one by one only when the bounding box is large, there are between 2 and
    // SplitPaintMaxRects rectangles, and the parts cover less than 1 / SplitPaintAreaFactor of the
    // box, e.g. two thin strips at opposite edges; otherwise one buffer for the box is cheaper.
    if (wholeArea > SplitPaintMinArea && region.rectCount() > 1 && region.rectCount() < SplitPaintMaxRects &&
        partsArea * SplitPaintAreaFactor < wholeArea) {
        for (const QRect& part : region)
            BufferedPaint(part, painter);
    } else {
        BufferedPaint(whole, painter);
    }
}

void THyperlinkControl::BufferedPaint(const QRect& rect, QPainter& target)
{
    if (!IsLive())
        return;
    // A hidden ancestor means nothing is visible, so nothing is painted.
    for (const QWidget* widget = this; widget; widget = widget->parentWidget())
        if (widget->isHidden())
            return;
    // Width or height below zero means the rectangle's corners are swapped.
    if (rect.width() < 0 || rect.height() < 0)
        throw std::runtime_error("THyperlinkControl.BufferedPaint: called with inverted coordinates");
    const QRect area = rect & this->rect();
    if (area.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // The buffer is in device pixels: a 100x40 area at ratio 1.5 gives a 150x60 image.
    QImage buffer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter painter(&buffer);
        // The translation lets the background and every link paint in control coordinates.
        painter.translate(-area.topLeft());
        painter.setClipRect(area);
        PaintBackground(painter, area);
        root->Paint(painter);
    }
    target.drawImage(area.topLeft(), buffer);
}

TColour THyperlinkControl::TranslucentColour(TColour colour, TBackgroundTranslucency value)
{
    // Each channel is mixed toward white as ((255 - alpha) * channel + 255 * alpha) >> 8; with
    // alpha 128, channel 0 gives 127 and channel 255 gives 254.
    int alpha = 0;
    switch (value) {
    case bt100Percent:
        return colour;
    case bt65Percent:
        alpha = Translucency65Alpha;
        break;
    case bt20Percent:
        alpha = Translucency20Alpha;
        break;
    default:
        ToolkitCheck(false, "Unexpected value for BackgroundTranslucency property");
    }
    auto mix = [alpha](int channel) { return ((255 - alpha) * channel + 255 * alpha) >> 8; };
    // TColour holds red in the low byte, then green, then blue.
    return Rgb(mix(colour & 0xFF), mix((colour >> 8) & 0xFF), mix((colour >> 16) & 0xFF));
}

void THyperlinkControl::PaintBackground(QPainter& painter, const QRect& rect)
{
    switch (backgroundStyle) {
    case bsSolidColor:
        painter.fillRect(rect, ToQColor(colour));
        break;
    case bsSharedBackground:
        painter.fillRect(rect, ToQColor(TranslucentColour(sharedColour, translucency)));
        break;
    case bsSmallWatermark:
        painter.fillRect(rect, Qt::white);
        break;
    case bsGradient: {
        // The gradient spans the whole control height, not just the painted rectangle, so parts
        // painted separately line up.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(ReverseGradient ? 1 : 0, Qt::white);
        gradient.setColorAt(ReverseGradient ? 0 : 1, ToQColor(colour));
        painter.fillRect(rect, gradient);
        break;
    }
    case bsOwner:
    case bsLargeWatermark:
        break;
    }
    // Borders sit on the control's outer pixels, which RootArea keeps free of links.
    painter.setPen(ToQColor(borderColour));
    const int right = width() - 1, bottom = height() - 1;
    if (edgeBorders & ebTop)
        painter.drawLine(0, 0, right, 0);
    if (edgeBorders & ebRight)
        painter.drawLine(right, 0, right, bottom);
    if (edgeBorders & ebBottom)
        painter.drawLine(0, bottom, right, bottom);
    if (edgeBorders & ebLeft)
        painter.drawLine(0, 0, 0, bottom);
    PaintSeparators(painter);
}

void THyperlinkControl::PaintSeparators(QPainter& painter)
{
    for (TBaseHyperlink* link = root->FirstChild; link; link = link->NextSibling) {
        auto* container = dynamic_cast<THyperlinkContainer*>(link);
        if (!container || !container->Visible() || !container->Separator)
            continue;
        const QRect box = container->ControlRect();
        // A top container gets a line along its bottom edge and a bottom container along its top
        // edge; fill containers get none.
        if (container->Kind == THyperlinkContainer::ckTop)
            painter.drawLine(0, box.bottom(), width() - 1, box.bottom());
        else if (container->Kind == THyperlinkContainer::ckBottom)
            painter.drawLine(0, box.top(), width() - 1, box.top());
    }
}

int THyperlinkControl::ComputeAnimationTick(const std::vector<int>& periods)
{
    // Multiples of MinAnimationTick are tried from MaxAnimationTick down: periods 40 and 60 give
    // 20. A period of zero or less, or no periods, leaves only the MinAnimationTick fallback.
    for (int tick = MaxAnimationTick; tick >= MinAnimationTick; tick -= MinAnimationTick) {
        bool dividesAll = true;
        for (int period : periods)
            dividesAll = dividesAll && period > 0 && period % tick == 0;
        if (dividesAll && !periods.empty())
            return tick;
    }
    return MinAnimationTick;
}

void THyperlinkControl::RecomputeTick()
{
    QMutexLocker locker(&animationLock);
    std::vector<int> periods;
    for (TAnimatedHyperlink* link : animated)
        periods.push_back(link->AnimationPeriod);
    const int tick = ComputeAnimationTick(periods);
    // The counter is rescaled to keep elapsed time: going from tick 20 to 10 turns counter 7 into
    // 14.
    if (animationTick > 0 && tick != animationTick)
        tickCounter = std::llround(double(animationTick) / tick * tickCounter);
    animationTick = tick;
    if (animated.empty())
        animationTimer.stop();
    else if (!destroying)
        animationTimer.start(animationTick, this);
}

void THyperlinkControl::RegisterAnimated(TAnimatedHyperlink* link)
{
    // Links with no positive period are never animated.
    if (link->AnimationPeriod <= 0 || destroying)
        return;
    bool recompute = false;
    {
        QMutexLocker locker(&animationLock);
        // The list is sorted by pointer value, so lower_bound both finds a duplicate and gives the
        // insertion point.
        auto place = std::lower_bound(animated.begin(), animated.end(), link);
        if (place != animated.end() && *place == link)
            return;
        animated.insert(place, link);
        // Only a period the current tick cannot serve forces a recompute: with tick 20, a period
        // of 60 keeps it and 30 does not.
        recompute = animated.size() == 1 || animationTick == 0 || link->AnimationPeriod < animationTick ||
                    link->AnimationPeriod % animationTick != 0;
    }
    if (recompute)
        RecomputeTick();
}

void THyperlinkControl::UnregisterAnimated(TAnimatedHyperlink* link)
{
    // The tick is not recomputed on removal; the timer only stops when the list is empty.
    QMutexLocker locker(&animationLock);
    auto place = std::lower_bound(animated.begin(), animated.end(), link);
    if (place != animated.end() && *place == link)
        animated.erase(place);
    if (animated.empty())
        animationTimer.stop();
}

void THyperlinkControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == animationTimer.timerId())
        AnimationTimerFired();
    else
        TDragDropControl::timerEvent(event);
}

void THyperlinkControl::AnimationTimerFired()
{
    // Stopped here and restarted at the end, so the next tick is timed from the end of this one.
    animationTimer.stop();
    ++tickCounter;
    QRect dirty;
    bool repaintAtOnce = false;
    size_t sizeBefore = 0;
    {
        QMutexLocker locker(&animationLock);
        sizeBefore = animated.size();
        // Steps may register or drop links; walk a copy and check membership.
        const std::vector<TAnimatedHyperlink*> snapshot = animated;
        for (TAnimatedHyperlink* link : snapshot) {
            if (!std::binary_search(animated.begin(), animated.end(), link))
                continue;
            // A link is stepped every period / tick ticks, at least every tick: period 60 at tick
            // 20 steps every third tick.
            const int every = std::max(1, link->AnimationPeriod / std::max(1, animationTick));
            if (tickCounter % every != 0)
                continue;
            // A link now in another control is dropped without being stepped.
            if (link->GetControl() != this) {
                animated.erase(std::lower_bound(animated.begin(), animated.end(), link));
                continue;
            }
            if (!link->IsShowing())
                continue;
            // For tracked links the rectangle is taken before and after the step, so both the old
            // and the new area are repainted.
            const bool tracked = link->IsMoving() || link->RepaintMode < 2;
            if (tracked)
                dirty |= link->VisibleControlRect();
            bool goesOn = false;
            try {
                goesOn = link->Step();
            } catch (const std::exception& error) {
                qWarning("THyperlinkControl: animation step failed: %s", error.what());
            }
            if (tracked)
                dirty |= link->VisibleControlRect();
            // One link with RepaintMode 0 makes the whole dirty area repaint synchronously.
            if (link->RepaintMode == 0)
                repaintAtOnce = true;
            // A step returning false, or throwing, ends the link's animation.
            if (!goesOn) {
                auto place = std::lower_bound(animated.begin(), animated.end(), link);
                if (place != animated.end() && *place == link)
                    animated.erase(place);
            }
        }
    }
    if (!dirty.isEmpty() && IsLive()) {
        if (repaintAtOnce)
            repaint(dirty);
        else
            update(dirty);
    }
    bool empty = false;
    size_t sizeAfter = 0;
    {
        QMutexLocker locker(&animationLock);
        empty = animated.empty();
        sizeAfter = animated.size();
    }
    // The tick only needs recomputing when links joined or left during the steps.
    if (sizeAfter != sizeBefore)
        RecomputeTick();
    if (!empty && !destroying)
        animationTimer.start(std::max(animationTick, MinAnimationTick), this);
}

void THyperlinkControl::FreeChainInBackground(TBaseHyperlink* chain)
{
    // Only one free thread runs at a time; the control waits for the previous one before starting
    // another.
    if (freeThread) {
        freeThread->wait();
        delete freeThread;
    }
    freeThread = new TLinkFreeThread(chain);
    // Queued, so FreeThreadDone runs on the control's thread; the identity check there ignores a
    // signal from a thread already replaced.
    connect(freeThread, &TLinkFreeThread::ChainFreed, this, &THyperlinkControl::FreeThreadDone, Qt::QueuedConnection);
    freeThread->start(QThread::LowestPriority);
}

void THyperlinkControl::FreeThreadDone(TLinkFreeThread* thread)
{
    if (thread != freeThread)
        return;
    freeThread->wait();
    delete freeThread;
    freeThread = nullptr;
}

void THyperlinkControl::SetBackgroundStyle(TBackgroundStyle style)
{
    backgroundStyle = style;
    update();
}

void THyperlinkControl::SetBackgroundTranslucency(TBackgroundTranslucency value)
{
    translucency = value;
    update();
}

void THyperlinkControl::SetColor(TColour value)
{
    colour = value;
    update();
}

void THyperlinkControl::SetBorderColor(TColour value)
{
    borderColour = value;
    update();
}

void THyperlinkControl::SetEdgeBorders(int borders)
{
    // Borders change RootArea, so the links are laid out again as well as repainted.
    edgeBorders = borders;
    ArrangeLinks();
    update();
}

void THyperlinkControl::SetTopMargin(int margin)
{
    topMargin = margin;
    ArrangeLinks();
}

void THyperlinkControl::SetBottomMargin(int margin)
{
    bottomMargin = margin;
    ArrangeLinks();
}
