#include "HyperlinkControl.h"

#include "ImageCache.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numeric>

using namespace UnitConstant;

void ToolkitCheck(bool condition, const char* text)
{
    if (!condition)
        throw EToolkitAssertion(text);
}

void ToolkitCheckMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    ToolkitCheck(!application || QThread::currentThread() == application->thread(), "main thread");
}

namespace {

TColour sharedColour = Rgb(255, 255, 255);

void DrawFocusRect(QPainter& painter, const QRect& rect)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------- TBaseHyperlink

TBaseHyperlink::TBaseHyperlink() = default;

TBaseHyperlink::~TBaseHyperlink()
{
    if (HasFlags(lfInClick)) {
        // Destroyed inside its own click: the control must not touch it afterwards.
        if (THyperlinkControl* control = GetControl())
            control->ClickedLinkDestroyed(this);
    }
    if (fParent)
        fParent->RemoveChild(this);
}

void TBaseHyperlink::SetBounds(const QRect& rect)
{
    if (rect == bounds)
        return;
    Invalidate();
    bounds = rect;
    Invalidate();
    if (THyperlinkControl* control = GetControl())
        control->RequestHoverUpdate();
}

void TBaseHyperlink::SetVisible(bool visible)
{
    if (visible == Visible())
        return;
    Invalidate();
    if (visible)
        SetFlags(lfVisible);
    else
        ClearFlags(lfVisible);
    if (visible)
        Realign();
    Invalidate();
    VisibleChanged();
    if (THyperlinkControl* control = GetControl())
        control->RequestHoverUpdate();
}

bool TBaseHyperlink::HitTest(const QPoint& point) const
{
    return Visible() && bounds.contains(point);
}

THyperlinkControl* TBaseHyperlink::GetControl() const
{
    const TBaseHyperlink* link = this;
    while (link->fParent)
        link = link->fParent;
    return link == this ? nullptr : link->GetControl();
}

void TBaseHyperlink::DetachFromControl()
{
    if (THyperlinkControl* control = GetControl())
        control->LinkForgotten(this);
}

void TBaseHyperlink::Paint(QPainter&) {}

bool TBaseHyperlink::BelongsAfter(const TBaseHyperlink* other) const
{
    return PrevSibling == nullptr || PrevSibling == other;
}

QPoint TBaseHyperlink::GetControlOrigin() const
{
    return fParent ? fParent->GetControlOrigin() + GetChildOrigin() : GetChildOrigin();
}

QRect TBaseHyperlink::ControlRect() const
{
    return fParent ? bounds.translated(fParent->GetControlOrigin()) : bounds;
}

QRect TBaseHyperlink::VisibleControlRect() const
{
    QRect rect = ControlRect();
    for (const THyperlink* ancestor = fParent; ancestor && !rect.isEmpty(); ancestor = ancestor->fParent)
        rect &= ancestor->ControlRect();
    return rect.isValid() ? rect : QRect();
}

bool TBaseHyperlink::IsShowing() const
{
    for (const TBaseHyperlink* link = this; link; link = link->fParent)
        if (!link->Visible())
            return false;
    return true;
}

void TBaseHyperlink::Invalidate()
{
    THyperlinkControl* control = GetControl();
    if (!control || !control->IsLive() || !IsShowing())
        return;
    const QRect rect = VisibleControlRect();
    if (!rect.isEmpty())
        control->update(rect);
}

void TBaseHyperlink::RepaintNow(const QRect* rect)
{
    THyperlinkControl* control = GetControl();
    if (!control || !control->IsLive())
        return;
    QRect area = rect ? *rect : ControlRect();
    for (const THyperlink* ancestor = fParent; ancestor && !area.isEmpty(); ancestor = ancestor->fParent)
        area &= ancestor->ControlRect();
    if (!area.isEmpty())
        control->repaint(area);
}

// ---------------------------------------------------------------- THyperlink

THyperlink::THyperlink() = default;

THyperlink::~THyperlink()
{
    // Leave the tree while the subtree can still detach (animations, hot link).
    if (HasFlags(lfInClick))
        if (THyperlinkControl* control = GetControl())
            control->ClickedLinkDestroyed(this);
    if (fParent)
        fParent->RemoveChild(this);
    FreeChildren();
}

void THyperlink::FreeChildren()
{
    TBaseHyperlink* link = FirstChild;
    FirstChild = LastChild = nullptr;
    while (link) {
        TBaseHyperlink* next = link->NextSibling;
        link->fParent = nullptr;
        link->NextSibling = link->PrevSibling = nullptr;
        delete link;
        link = next;
    }
}

void THyperlink::Paint(QPainter& painter)
{
    PaintSelf(painter);
    if (!FirstChild)
        return;
    painter.save();
    if (HasFlags(lfClipChildren))
        painter.setClipRect(bounds, Qt::IntersectClip);
    painter.translate(GetChildOrigin());
    PaintChildren(painter);
    painter.restore();
}

void THyperlink::PaintChildren(QPainter& painter, TBaseHyperlink* from, TBaseHyperlink* to)
{
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : QRect();
    for (TBaseHyperlink* link = from ? from : FirstChild; link; link = link->NextSibling) {
        if (link->Visible() && (clip.isNull() || clip.intersects(link->Bounds()))) {
            link->Paint(painter);
            THyperlinkControl* control = GetControl();
            if (link->IsFocused() && control && !control->FocusHidden())
                DrawFocusRect(painter, link->Bounds());
        }
        if (link == to)
            break;
    }
}

void THyperlink::Realign()
{
    for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling)
        if (link->Visible())
            link->Realign();
}

void THyperlink::AttachToControl()
{
    for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling)
        link->AttachToControl();
}

void THyperlink::DetachFromControl()
{
    for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling)
        link->DetachFromControl();
    TBaseHyperlink::DetachFromControl();
}

void THyperlink::SetVisible(bool visible)
{
    TBaseHyperlink::SetVisible(visible);
    if (!visible && state != lsNormal)
        SetState(lsNormal);
}

void THyperlink::SetEnabled(bool enabled)
{
    if (enabled == Enabled())
        return;
    if (enabled)
        SetFlags(lfEnabled);
    else
        ClearFlags(lfEnabled);
    Invalidate();
    if (THyperlinkControl* control = GetControl())
        control->RequestHoverUpdate();
}

void THyperlink::StateChanged()
{
    Invalidate();
}

void THyperlink::SetState(TLinkState newState)
{
    if (newState == state)
        return;
    state = newState;
    StateChanged();
}

void THyperlink::SetHint(const QString& text)
{
    if (text == hint)
        return;
    hint = text;
    THyperlinkControl* control = GetControl();
    if (control && control->LinkUnderMouse() == this)
        control->RequestHoverUpdate();
}

void THyperlink::SetHot(bool hot)
{
    if (hot)
        SetFlags(lfHot);
    else
        ClearFlags(lfHot);
    if (THyperlinkControl* control = GetControl())
        control->RequestHoverUpdate();
}

void THyperlink::ApplyTexts()
{
    for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling)
        if (auto* hyperlink = dynamic_cast<THyperlink*>(link))
            hyperlink->ApplyTexts();
}

void THyperlink::ChildClicked(THyperlink* link)
{
    if (fParent)
        fParent->ChildClicked(link);
}

int THyperlink::ChildCount() const
{
    int count = 0;
    for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling)
        ++count;
    return count;
}

TBaseHyperlink* THyperlink::LinkByIndex(int index) const
{
    TBaseHyperlink* link = FirstChild;
    for (int i = 0; link && i < index; ++i)
        link = link->NextSibling;
    return index >= 0 ? link : nullptr;
}

void THyperlink::PlaceChild(TBaseHyperlink* link)
{
    TBaseHyperlink* after = nullptr; // null: before the first child
    if (!LastChild || link->BelongsAfter(LastChild)) {
        after = LastChild;
    } else if (link->BelongsAfter(FirstChild)) {
        // Sorted children: the last one the new link belongs after.
        after = FirstChild;
        for (TBaseHyperlink* next = after->NextSibling; next && link->BelongsAfter(next); next = next->NextSibling)
            after = next;
    }
    link->fParent = this;
    link->PrevSibling = after;
    link->NextSibling = after ? after->NextSibling : FirstChild;
    if (link->NextSibling)
        link->NextSibling->PrevSibling = link;
    else
        LastChild = link;
    if (after)
        after->NextSibling = link;
    else
        FirstChild = link;
}

void THyperlink::Insert(TBaseHyperlink* link)
{
    ToolkitCheckMainThread();
    ToolkitCheck(!HasFlags(lfInTreeChange), "Illegal recursive insertion");
    std::vector<TBaseHyperlink*> chain;
    for (TBaseHyperlink* item = link; item; item = item->NextSibling) {
        if (item->fParent == this)
            break; // already our child: nothing to do for it or what follows
        ToolkitCheck(item->fParent == nullptr, "NewLink.fParent = nil");
        chain.push_back(item);
    }
    if (chain.empty())
        return;
    SetFlags(lfInTreeChange);
    THyperlinkControl* control = GetControl();
    for (TBaseHyperlink* item : chain) {
        // PrevSibling still names the chain predecessor, which the default order uses.
        PlaceChild(item);
        if (control && !control->IsDestroying())
            item->AttachToControl();
        item->Invalidate();
    }
    ClearFlags(lfInTreeChange);
    if (control)
        control->RequestHoverUpdate();
}

void THyperlink::Unlink(TBaseHyperlink* first, TBaseHyperlink* last)
{
    if (first->PrevSibling)
        first->PrevSibling->NextSibling = last->NextSibling;
    else
        FirstChild = last->NextSibling;
    if (last->NextSibling)
        last->NextSibling->PrevSibling = first->PrevSibling;
    else
        LastChild = first->PrevSibling;
    first->PrevSibling = nullptr;
    last->NextSibling = nullptr;
}

void THyperlink::RemoveChild(TBaseHyperlink* link)
{
    ToolkitCheckMainThread();
    ToolkitCheck(!HasFlags(lfInTreeChange), "Illegal recursive removal");
    ToolkitCheck(link && link->fParent == this, "Link.fParent = Self");
    SetFlags(lfInTreeChange);
    link->Invalidate();
    THyperlinkControl* control = GetControl();
    if (control && !control->IsDestroying())
        link->DetachFromControl();
    Unlink(link, link);
    link->fParent = nullptr;
    if (auto* hyperlink = dynamic_cast<THyperlink*>(link))
        hyperlink->state = lsNormal;
    ClearFlags(lfInTreeChange);
}

void THyperlink::RemoveRange(TBaseHyperlink* fromLink, TBaseHyperlink* toLink, bool freeThem)
{
    ToolkitCheckMainThread();
    ToolkitCheck(fromLink && toLink, "(FromLink <> nil) and (ToLink <> nil)");
    ToolkitCheck(fromLink->fParent == this, "FromLink.fParent = Self");
    ToolkitCheck(toLink->fParent == this, "ToLink.fParent = Self");
    ToolkitCheck(!HasFlags(lfInTreeChange), "Illegal recursive removal");
    SetFlags(lfInTreeChange);
    THyperlinkControl* control = GetControl();
    const bool detach = control && !control->IsDestroying();
    int count = 0;
    TBaseHyperlink* link = fromLink;
    for (;; link = link->NextSibling) {
        ToolkitCheck(link != nullptr, "L = ToLink");
        link->Invalidate();
        if (detach)
            link->DetachFromControl();
        link->fParent = nullptr;
        if (auto* hyperlink = dynamic_cast<THyperlink*>(link))
            hyperlink->state = lsNormal;
        ++count;
        if (link == toLink)
            break;
    }
    Unlink(fromLink, toLink);
    ClearFlags(lfInTreeChange);
    if (!freeThem)
        return;
    if (count > DirectFreeLimit && control && !control->IsDestroying()) {
        control->FreeChainInBackground(fromLink);
        return;
    }
    while (fromLink) {
        TBaseHyperlink* next = fromLink->NextSibling;
        fromLink->NextSibling = fromLink->PrevSibling = nullptr;
        delete fromLink;
        fromLink = next;
    }
}

void THyperlink::Clear()
{
    if (FirstChild)
        RemoveRange(FirstChild, LastChild, true);
}

TBaseHyperlink* THyperlink::ChildAt(const QPoint& point, bool checkOwnRect)
{
    QPoint local = point;
    if (checkOwnRect) {
        if (!bounds.contains(point))
            return nullptr;
        local = point - GetChildOrigin();
    }
    for (TBaseHyperlink* link = LastChild; link; link = link->PrevSibling)
        if (link->Visible() && link->HitTest(local))
            return link;
    return nullptr;
}

// ---------------------------------------------------------------- TAnimatedHyperlink

TAnimatedHyperlink::TAnimatedHyperlink() = default;

TAnimatedHyperlink::~TAnimatedHyperlink()
{
    if (THyperlinkControl* control = GetControl())
        control->UnregisterAnimated(this);
}

void TAnimatedHyperlink::SetBounds(const QRect& rect)
{
    move.reset();
    TBaseHyperlink::SetBounds(rect);
}

void TAnimatedHyperlink::AttachToControl()
{
    THyperlink::AttachToControl();
    if (Animating || move)
        if (THyperlinkControl* control = GetControl())
            control->RegisterAnimated(this);
}

void TAnimatedHyperlink::DetachFromControl()
{
    if (THyperlinkControl* control = GetControl())
        control->UnregisterAnimated(this);
    THyperlink::DetachFromControl();
}

void TAnimatedHyperlink::StartAnimation()
{
    Animating = true;
    if (THyperlinkControl* control = GetControl())
        control->RegisterAnimated(this);
}

void TAnimatedHyperlink::StopAnimation()
{
    Animating = false;
    if (!move)
        if (THyperlinkControl* control = GetControl())
            control->UnregisterAnimated(this);
}

void TAnimatedHyperlink::AnimateTo(const QRect& target)
{
    move = std::make_unique<TMove>(TMove{target, float(bounds.left()), float(bounds.top()), float(bounds.right() + 1),
                                         float(bounds.bottom() + 1)});
    if (THyperlinkControl* control = GetControl())
        control->RegisterAnimated(this);
}

QPointF TAnimatedHyperlink::MoveCornerStep(QPointF current, QPointF target)
{
    const double dx = std::fabs(target.x() - current.x());
    const double dy = std::fabs(target.y() - current.y());
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double speed = distance >= 10 ? distance / 5 : 2;
    double stepX = 0, stepY = 0;
    if (dx >= 1) {
        const double ratio = dy / dx;
        stepX = speed / std::sqrt(ratio * ratio + 1);
        stepY = ratio * stepX;
    } else if (dy >= 1) {
        stepX = dx;
        stepY = speed;
    } else {
        return target;
    }
    stepX = std::min(stepX, dx);
    stepY = std::min(stepY, dy);
    return {current.x() + (target.x() > current.x() ? stepX : -stepX),
            current.y() + (target.y() > current.y() ? stepY : -stepY)};
}

bool TAnimatedHyperlink::Step()
{
    bool changed = false;
    if (move) {
        const QPointF topLeft = MoveCornerStep({move->Left, move->Top}, QPointF(move->Target.topLeft()));
        const QPointF bottomRight = MoveCornerStep({move->Right, move->Bottom},
                                                   QPointF(move->Target.right() + 1.0, move->Target.bottom() + 1.0));
        move->Left = float(topLeft.x());
        move->Top = float(topLeft.y());
        move->Right = float(bottomRight.x());
        move->Bottom = float(bottomRight.y());
        const QRect next(QPoint(int(std::lround(move->Left)), int(std::lround(move->Top))),
                         QPoint(int(std::lround(move->Right)) - 1, int(std::lround(move->Bottom)) - 1));
        if (next == bounds) {
            move.reset();
        } else {
            ApplyBounds(next);
            changed = true;
        }
    }
    if (Animating && !AnimateStep())
        Animating = false;
    return changed || Animating;
}

// ---------------------------------------------------------------- THyperlinkContainer

namespace {

int KindKey(int kind)
{
    switch (kind) {
    case THyperlinkContainer::ckTop:
        return 1;
    case THyperlinkContainer::ckFill:
        return 2;
    case THyperlinkContainer::ckBottom:
        return 3;
    default:
        return 4;
    }
}

} // namespace

THyperlinkContainer::THyperlinkContainer(int kind) : Kind(kind) {}

THyperlinkContainer::~THyperlinkContainer()
{
    delete scrollBar.data();
}

bool THyperlinkContainer::BelongsAfter(const TBaseHyperlink* other) const
{
    const auto* container = dynamic_cast<const THyperlinkContainer*>(other);
    if (!container)
        return false;
    const int key = KindKey(Kind), otherKey = KindKey(container->Kind);
    return key != otherKey ? key > otherKey : Order >= container->Order;
}

QPoint THyperlinkContainer::GetChildOrigin() const
{
    return bounds.topLeft() - QPoint(0, scrollPosition);
}

void THyperlinkContainer::EnableScrollBar(bool reserve)
{
    reserveBar = reserve;
    if (scrollBar)
        return;
    THyperlinkControl* control = GetControl();
    if (!control) {
        wantsBar = true; // created when the container is attached
        return;
    }
    scrollBar = new QScrollBar(Qt::Vertical, control);
    scrollBar->hide();
    scrollBar->setFocusPolicy(Qt::NoFocus);
    scrollBar->setSingleStep(ScrollSmallChange);
    QObject::connect(scrollBar, &QScrollBar::valueChanged, [this](int value) { ScrollBarMoved(value); });
    QObject::connect(scrollBar, &QScrollBar::sliderPressed, [control] {
        if (!control->hasFocus() && !control->isAncestorOf(QApplication::focusWidget()))
            control->setFocus(Qt::MouseFocusReason);
    });
}

void THyperlinkContainer::AttachToControl()
{
    TAnimatedHyperlink::AttachToControl();
    if (wantsBar && !scrollBar)
        EnableScrollBar(reserveBar);
}

void THyperlinkContainer::DetachFromControl()
{
    TAnimatedHyperlink::DetachFromControl();
    if (scrollBar) {
        wantsBar = true;
        delete scrollBar.data();
    }
}

void THyperlinkContainer::SetVisible(bool visible)
{
    TAnimatedHyperlink::SetVisible(visible);
    if (scrollBar)
        scrollBar->setVisible(visible && scrollBarShown);
    if (fParent)
        fParent->Realign();
}

void THyperlinkContainer::SetSize(int size)
{
    if (size == DockSize)
        return;
    DockSize = size;
    if (fParent)
        fParent->Realign();
}

QRect THyperlinkContainer::AvailableArea() const
{
    if (fParent)
        return QRect(QPoint(0, 0), fParent->Bounds().size());
    if (THyperlinkControl* control = GetControl())
        return control->RootArea();
    return bounds;
}

void THyperlinkContainer::Realign()
{
    if (Kind == ckTop || Kind == ckBottom || Kind == ckFill) {
        const QRect area = AvailableArea();
        const int top = area.top(), bottom = area.bottom() + 1;
        // Visible docked siblings: top ones before this, bottom ones after this, all of both.
        int topBefore = 0, bottomAfter = 0, topAll = 0, bottomAll = 0;
        bool seenSelf = false;
        for (TBaseHyperlink* link = fParent ? fParent->FirstChild : nullptr; link; link = link->NextSibling) {
            if (link == this) {
                seenSelf = true;
                continue;
            }
            const auto* sibling = dynamic_cast<const THyperlinkContainer*>(link);
            if (!sibling || !sibling->Visible())
                continue;
            if (sibling->Kind == ckTop) {
                topAll += sibling->DockSize;
                if (!seenSelf)
                    topBefore += sibling->DockSize;
            } else if (sibling->Kind == ckBottom) {
                bottomAll += sibling->DockSize;
                if (seenSelf)
                    bottomAfter += sibling->DockSize;
            }
        }
        QRect rect;
        if (Kind == ckTop)
            rect = QRect(area.left(), top + topBefore, area.width(), DockSize);
        else if (Kind == ckBottom)
            rect = QRect(area.left(), bottom - bottomAfter - DockSize, area.width(), DockSize);
        else
            rect = QRect(area.left(), top + topAll, area.width(), std::max(0, area.height() - topAll - bottomAll));
        if (scrollBarShown || reserveBar) {
            int barWidth = 16;
            if (THyperlinkControl* control = GetControl())
                barWidth = control->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            rect.setWidth(std::max(0, rect.width() - barWidth));
        }
        TBaseHyperlink::SetBounds(rect);
    }
    LayoutScrollRange();
    TAnimatedHyperlink::Realign();
}

void THyperlinkContainer::LayoutScrollRange()
{
    if (!scrollBar || inLayout)
        return;
    inLayout = true;
    const int height = std::max(0, bounds.height());
    int content = 0;
    if (LastChild)
        content = (LastChild->Visible() ? LastChild->Bounds().bottom() + 1 : LastChild->Bounds().top());
    content += BottomPadding;
    scrollMaximum = std::max(height, content);
    scrollPage = std::max(1, height);
    const bool show = height < scrollMaximum;
    if (show != scrollBarShown) {
        scrollBarShown = show;
        scrollBar->setVisible(show && IsShowing());
        inLayout = false;
        Realign(); // the width changed with the bar
        return;
    }
    if (!show)
        scrollPosition = 0;
    scrollPosition = std::clamp(scrollPosition, 0, std::max(0, scrollMaximum - scrollPage));
    {
        const QSignalBlocker block(scrollBar);
        scrollBar->setRange(0, std::max(0, scrollMaximum - scrollPage));
        scrollBar->setPageStep(scrollPage);
        scrollBar->setValue(scrollPosition);
    }
    if (show) {
        const QRect rect = ControlRect();
        const int barWidth = scrollBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        scrollBar->setGeometry(rect.right() + 1, rect.top(), barWidth, rect.height());
    }
    lastPosition = scrollPosition;
    lastMaximum = scrollMaximum;
    inLayout = false;
}

int THyperlinkContainer::ScrollPosition() const
{
    return scrollPosition;
}

void THyperlinkContainer::ScrollTo(int position)
{
    if (scrollBar)
        scrollBar->setValue(std::clamp(position, 0, std::max(0, scrollMaximum - scrollPage)));
}

bool THyperlinkContainer::WheelBy(int delta)
{
    if (!scrollBar || !scrollBarShown || scrollMaximum == 0)
        return false;
    ScrollTo(scrollPosition - delta / WheelDivisor);
    return true;
}

void THyperlinkContainer::ScrollBarMoved(int value)
{
    const int position = std::clamp(value, 0, std::max(0, scrollMaximum - scrollPage));
    BeforeScroll();
    if (position != scrollPosition) {
        const int difference = scrollPosition - position;
        scrollPosition = position;
        THyperlinkControl* control = GetControl();
        if (control && control->IsLive()) {
            const QRect rect = VisibleControlRect();
            if (control->BackgroundStyle() != bsSolidColor || std::abs(difference) >= bounds.height() ||
                scrollMaximum != lastMaximum)
                control->update(rect);
            else
                control->scroll(0, difference, rect);
        }
        lastPosition = scrollPosition;
        lastMaximum = scrollMaximum;
        if (control)
            control->RequestHoverUpdate();
        DoScroll();
    }
}

void THyperlinkContainer::DoScroll()
{
    if (OnScroll)
        OnScroll(this);
}

bool THyperlinkContainer::Step()
{
    const bool wasMoving = IsMoving();
    const bool result = TAnimatedHyperlink::Step();
    if (wasMoving && !IsMoving() && Visible())
        Realign();
    return result;
}

// ---------------------------------------------------------------- TRootContainer

TRootContainer::TRootContainer(THyperlinkControl* control) : THyperlinkContainer(ckFill), control(control)
{
    Separator = false;
}

// ---------------------------------------------------------------- TControlHyperlink

TControlHyperlink::TControlHyperlink(QWidget* child) : child(child) {}

TControlHyperlink::~TControlHyperlink() = default;

void TControlHyperlink::SetChildControl(QWidget* widget)
{
    child = widget;
    PlaceChild();
}

void TControlHyperlink::PlaceChild()
{
    if (!child)
        return;
    THyperlinkControl* control = GetControl();
    if (!control)
        return;
    if (child->parentWidget() != control)
        child->setParent(control);
    child->setGeometry(ControlRect());
    child->setVisible(IsShowing());
}

void TControlHyperlink::SetBounds(const QRect& rect)
{
    TAnimatedHyperlink::SetBounds(rect);
    PlaceChild();
}

void TControlHyperlink::SetVisible(bool visible)
{
    TAnimatedHyperlink::SetVisible(visible);
    PlaceChild();
}

void TControlHyperlink::AttachToControl()
{
    TAnimatedHyperlink::AttachToControl();
    PlaceChild();
}

void TControlHyperlink::Realign()
{
    TAnimatedHyperlink::Realign();
    PlaceChild();
}

bool TControlHyperlink::IsFocused() const
{
    return child && child->hasFocus();
}

void TControlHyperlink::StateChanged()
{
    TAnimatedHyperlink::StateChanged();
    if (state != lsPressed || !child)
        return;
    if (child->isEnabled() && child->focusPolicy() != Qt::NoFocus)
        child->setFocus(Qt::MouseFocusReason);
    if (auto* checkBox = qobject_cast<QCheckBox*>(child.data()))
        checkBox->toggle();
}

// ---------------------------------------------------------------- TBitmapHyperlink

TBitmapHyperlink::TBitmapHyperlink(int imageNumber, bool threeState) : imageNumber(imageNumber), threeState(threeState)
{
    SetFlags(lfHot);
    Cursor = Qt::PointingHandCursor;
    SizeToImage();
}

QSize TBitmapHyperlink::GetImageSize() const
{
    QSize size;
    if (!privateBitmap.isNull()) {
        size = privateBitmap.size();
    } else if (TImageCache* cache = TImageCache::Instance()) {
        try {
            size = cache->ImageSize(imageNumber);
        } catch (const EImageError&) {
            size = QSize(MissingImageWidth, MissingImageHeight);
        }
    }
    if (threeState)
        size.setWidth(size.width() / 3);
    if (heightOverride > 0)
        size.setHeight(heightOverride);
    return size;
}

void TBitmapHyperlink::SizeToImage()
{
    SetBounds(QRect(bounds.topLeft(), GetImageSize()));
}

void TBitmapHyperlink::SetImage(int number, bool isThreeState)
{
    imageNumber = number;
    threeState = isThreeState;
    SizeToImage();
    Invalidate();
}

void TBitmapHyperlink::SetPrivateBitmap(const QImage& image)
{
    privateBitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    SizeToImage();
    Invalidate();
}

void TBitmapHyperlink::SetHeightOverride(int height)
{
    heightOverride = height;
    SizeToImage();
}

void TBitmapHyperlink::PaintSelf(QPainter& painter)
{
    const int alpha = Enabled() ? 255 : DisabledImageAlpha;
    const QSize size = bounds.size();
    const int frame = threeState ? int(state) : 0;
    if (!privateBitmap.isNull()) {
        painter.save();
        painter.setOpacity(alpha / 255.0);
        painter.drawImage(bounds, privateBitmap, QRect(QPoint(frame * size.width(), SourceTop), size));
        painter.restore();
    } else if (TImageCache* cache = TImageCache::Instance()) {
        cache->DrawImage(painter, imageNumber, alpha, bounds.left(), bounds.top(), size.width(), size.height(),
                         frame * size.width(), SourceTop, size.width(), size.height());
    }
    THyperlinkControl* control = GetControl();
    if (TControlHyperlink::IsFocused() && control && !control->FocusHidden())
        DrawFocusRect(painter, bounds);
}

// ---------------------------------------------------------------- TLinkFreeThread

TLinkFreeThread::TLinkFreeThread(THyperlinkControl* control, TBaseHyperlink* chain) : control(control), chain(chain) {}

TLinkFreeThread::~TLinkFreeThread()
{
    wait();
}

void TLinkFreeThread::run()
{
    while (chain) {
        TBaseHyperlink* next = chain->NextSibling;
        chain->NextSibling = chain->PrevSibling = nullptr;
        delete chain;
        chain = next;
    }
    // The control's destructor waits for us, so the pointer is good while we post.
    if (THyperlinkControl* owner = control.data()) {
        TLinkFreeThread* self = this;
        QMetaObject::invokeMethod(
            owner, [owner, self] { owner->FreeThreadDone(self); }, Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------- TDragDropControl

TDragDropControl::TDragDropControl(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void TDragDropControl::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TDragDropControl::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (OnDropFiles && !files.isEmpty()) {
        OnDropFiles(files);
        event->acceptProposedAction();
    }
}

// ---------------------------------------------------------------- THyperlinkControl

void SetSharedColor(TColour colour)
{
    sharedColour = colour;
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
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    root = new TRootContainer(this);
    root->SetBounds(rect());
}

THyperlinkControl::~THyperlinkControl()
{
    destroying = true;
    if (freeThread) {
        freeThread->wait();
        delete freeThread;
        freeThread = nullptr;
    }
    animationTimer.stop();
    {
        QMutexLocker locker(&animationLock);
        animated.clear();
    }
    hotLink = nullptr;
    linkUnderMouse = nullptr;
    delete root;
    root = nullptr;
}

bool THyperlinkControl::IsLive() const
{
    return !destroying && root && testAttribute(Qt::WA_WState_Created);
}

QRect THyperlinkControl::RootArea() const
{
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
    root->Realign();
    RequestHoverUpdate();
}

void THyperlinkControl::ApplyTexts()
{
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
    if (hoverPending || destroying)
        return;
    hoverPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            hoverPending = false;
            UpdateHover(mouseInside ? lastMousePoint : QPoint(-1, -1));
        },
        Qt::QueuedConnection);
}

void THyperlinkControl::UpdateHover(const QPoint& point)
{
    if (!IsLive())
        return;
    TBaseHyperlink* found = nullptr;
    if (rect().contains(point) && childAt(point) == nullptr) {
        QPoint local = point;
        if (root->fParent == nullptr && root->Bounds().contains(point)) {
            local = point - root->GetChildOrigin();
            found = root->ChildAt(local, false);
        }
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
    if (candidate && !(candidate->HasFlags(lfHot) && candidate->HasFlags(lfEnabled)))
        candidate = nullptr;

    // A pressed draggable link stays hot while the button is down.
    const bool dragging = hotLink && hotLink->State() == lsPressed && hotLink->HasFlags(lfDraggable) && leftButtonDown;
    if (dragging)
        candidate = hotLink;

    QString hintText;
    if (!dragging) {
        auto* hinted = dynamic_cast<THyperlink*>(found);
        hintText = hinted ? hinted->GetHint() : QString();
        if (hintText.isEmpty())
            hintText = toolTip();
    }
    if (hintText != currentHint) {
        currentHint = hintText;
        QToolTip::hideText();
    }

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
    if (link == hotLink) {
        hotLink = nullptr;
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
    if (std::hypot(moved.x(), moved.y()) > MouseMoveSlop) {
        lastMovePoint = point;
        lastMoveTick = QDateTime::currentMSecsSinceEpoch();
    }
    if (hotLink && hotLink->State() == lsPressed && hotLink->HasFlags(lfDraggable) && pressOrigin.x() >= 0) {
        const QPoint parentOrigin = hotLink->fParent ? hotLink->fParent->GetControlOrigin() : QPoint();
        const QPoint delta = point - pressOrigin;
        try {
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
    UpdateHover(point);
    pressOrigin = point;
    if (hotLink)
        hotLink->SetState(lsPressed);
    if (linkUnderMouse) {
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
    if (event->button() == Qt::LeftButton)
        PressAt(event->position().toPoint());
}

void THyperlinkControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    leftButtonDown = false;
    THyperlink* link = hotLink;
    if (!link || link->State() != lsPressed)
        return;
    link->SetState(lsHover);
    if (link == lastClickedLink && lastClickTime.isValid() &&
        lastClickTime.elapsed() < QApplication::doubleClickInterval()) {
        // The second click of a double click is swallowed.
        lastClickTime.invalidate();
        return;
    }
    lastClickedLink = link;
    lastClickTime.start();
    const QPointer<THyperlinkControl> self(this);
    try {
        if (link->fParent)
            link->fParent->ChildClicked(link);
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
    ++clickDepth;
    link->SetFlags(lfInClick);
    struct ClearOnExit
    {
        THyperlinkControl* control;
        THyperlink* link;
        ~ClearOnExit()
        {
            if (!control->clickingLinkGone)
                link->ClearFlags(lfInClick);
            control->clickingLink = nullptr;
            if (--control->clickDepth == 0 && control->releaseRequested)
                control->deleteLater();
        }
    } clear{this, link};
    if (OnLinkClick)
        OnLinkClick(this, link);
}

void THyperlinkControl::Release()
{
    if (clickDepth > 0) {
        releaseRequested = true;
        return;
    }
    deleteLater();
}

void THyperlinkControl::leaveEvent(QEvent*)
{
    pressOrigin = QPoint(-1, -1);
    mouseInside = false;
    UpdateHover(QPoint(-1, -1));
}

void THyperlinkControl::wheelEvent(QWheelEvent* event)
{
    const QPoint point = event->position().toPoint();
    for (TBaseHyperlink* link = root->FirstChild; link; link = link->NextSibling) {
        auto* container = dynamic_cast<THyperlinkContainer*>(link);
        if (!container || !container->Visible() || !container->ControlRect().contains(point))
            continue;
        if (container->WheelBy(event->angleDelta().y())) {
            event->accept();
            return;
        }
    }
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
    for (const QWidget* widget = this; widget; widget = widget->parentWidget())
        if (widget->isHidden())
            return;
    if (rect.width() < 0 || rect.height() < 0)
        throw std::runtime_error("THyperlinkControl.BufferedPaint: called with inverted coordinates");
    const QRect area = rect & this->rect();
    if (area.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage buffer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter painter(&buffer);
        painter.translate(-area.topLeft());
        painter.setClipRect(area);
        PaintBackground(painter, area);
        root->Paint(painter);
    }
    target.drawImage(area.topLeft(), buffer);
}

TColour THyperlinkControl::TranslucentColour(TColour colour, TBackgroundTranslucency value)
{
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
        if (container->Kind == THyperlinkContainer::ckTop)
            painter.drawLine(0, box.bottom(), width() - 1, box.bottom());
        else if (container->Kind == THyperlinkContainer::ckBottom)
            painter.drawLine(0, box.top(), width() - 1, box.top());
    }
}

int THyperlinkControl::ComputeAnimationTick(const std::vector<int>& periods)
{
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
    if (link->AnimationPeriod <= 0 || destroying)
        return;
    bool recompute = false;
    {
        QMutexLocker locker(&animationLock);
        auto place = std::lower_bound(animated.begin(), animated.end(), link);
        if (place != animated.end() && *place == link)
            return;
        animated.insert(place, link);
        recompute = animated.size() == 1 || animationTick == 0 || link->AnimationPeriod < animationTick ||
                    link->AnimationPeriod % animationTick != 0;
    }
    if (recompute)
        RecomputeTick();
}

void THyperlinkControl::UnregisterAnimated(TAnimatedHyperlink* link)
{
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
            const int every = std::max(1, link->AnimationPeriod / std::max(1, animationTick));
            if (tickCounter % every != 0)
                continue;
            if (link->GetControl() != this) {
                animated.erase(std::lower_bound(animated.begin(), animated.end(), link));
                continue;
            }
            if (!link->IsShowing())
                continue;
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
            if (link->RepaintMode == 0)
                repaintAtOnce = true;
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
    if (sizeAfter != sizeBefore)
        RecomputeTick();
    if (!empty && !destroying)
        animationTimer.start(std::max(animationTick, MinAnimationTick), this);
}

void THyperlinkControl::FreeChainInBackground(TBaseHyperlink* chain)
{
    if (freeThread) {
        freeThread->wait();
        delete freeThread;
    }
    freeThread = new TLinkFreeThread(this, chain);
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
