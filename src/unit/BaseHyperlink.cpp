/*
 * Implements the part of a link that needs no children: bounds, visibility, coordinate conversion
 * up the parent chain, and repaint requests sent to the owning control. Coordinates are resolved
 * by walking fParent. GetControlOrigin sums child origins upward, ControlRect shifts bounds by the
 * parent's origin, and VisibleControlRect also intersects the result with each ancestor.
 * Invalidate and RepaintNow do nothing when no live control is reachable.
 */
#include "BaseHyperlink.h"

#include "Hyperlink.h"
#include "HyperlinkControl.h"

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

// Both the old and the new area are invalidated so the vacated pixels are repainted too; the hover
// update follows because the link under the mouse may have changed.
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
    // Invalidate does nothing while the link is not showing, so the call before the flag change
    // covers hiding and the call after it covers showing.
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

// Walks to the topmost ancestor and asks that link through its own, possibly overridden,
// GetControl; a link without a parent gets null here.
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
