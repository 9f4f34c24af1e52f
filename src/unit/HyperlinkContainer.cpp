/*
 * Implements a container link that docks to the top, bottom or remaining middle of its parent and
 * can scroll its children vertically with a QScrollBar parented to the control. BelongsAfter sorts
 * containers by kind and then by Order. Realign computes the docked rectangle from the visible
 * sibling containers and then lays out the scroll range. Scrolling shifts the child origin.
 */
#include "HyperlinkContainer.h"

#include "HyperlinkControl.h"
#include "UnitConstants.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

using namespace UnitConstant;

namespace {

// Ranks kinds for sibling order: top before fill, fill before bottom, bottom before any other
// kind.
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
    // A container never belongs after a non-container link. Among containers, the higher rank goes
    // after; equal rank is ordered by Order, and an equal Order places the new container after the
    // existing one.
    return key != otherKey ? key > otherKey : Order >= container->Order;
}

QPoint THyperlinkContainer::GetChildOrigin() const
{
    // Scrolling moves children up: with a top of 100 and a scroll position of 30, children are
    // laid out from y 70.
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
    // The bar is a child of the control, so it is deleted on detach, and wantsBar makes
    // AttachToControl recreate it.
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
    // A docked child fills its parent's bounds, expressed from (0, 0) in the parent's child
    // coordinates.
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
        // Take an area from y 0 to bottom 300, with 40 pixels of top containers before this one
        // and 30 of bottom containers after it. A top container then starts at y 40, and a bottom
        // one of size 50 starts at 300 - 30 - 50 = 220. A fill container takes all the top and
        // bottom sizes off the height.
        QRect rect;
        if (Kind == ckTop)
            rect = QRect(area.left(), top + topBefore, area.width(), DockSize);
        else if (Kind == ckBottom)
            rect = QRect(area.left(), bottom - bottomAfter - DockSize, area.width(), DockSize);
        else
            rect = QRect(area.left(), top + topAll, area.width(), std::max(0, area.height() - topAll - bottomAll));
        // When reserveBar is set, the scroll bar's width is kept free even before the bar shows;
        // 16 pixels is used when no control is reachable.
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
    // inLayout stops the recursion through Realign, which calls back into this method.
    if (!scrollBar || inLayout)
        return;
    inLayout = true;
    const int height = std::max(0, bounds.height());
    int content = 0;
    // The content extent is the last child's bottom, or its top if it is hidden, plus padding. A
    // height of 200 and content of 350 give a maximum of 350, a page of 200 and a range of 0 to
    // 150.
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
        // Signals are blocked so that setting the value does not run ScrollBarMoved.
        const QSignalBlocker block(scrollBar);
        scrollBar->setRange(0, std::max(0, scrollMaximum - scrollPage));
        scrollBar->setPageStep(scrollPage);
        scrollBar->setValue(scrollPosition);
    }
    if (show) {
        const QRect rect = ControlRect();
        const int barWidth = scrollBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The bar sits just to the right of the container, in the width Realign kept free.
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
    // A positive wheel delta scrolls up; the move goes through the bar, so ScrollBarMoved does the
    // repainting.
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
            // The pixels are scrolled in place only with a solid background, a move shorter than
            // the height and an unchanged range; otherwise the whole visible area is repainted.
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
    // Once a move ends, a visible container is realigned to its docked rectangle.
    if (wasMoving && !IsMoving() && Visible())
        Realign();
    return result;
}

TRootContainer::TRootContainer(THyperlinkControl* control) : THyperlinkContainer(ckFill), control(control)
{
    Separator = false;
}
