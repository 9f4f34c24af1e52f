/*
 * Implements the container side of the link tree. Children form a doubly linked list between
 * FirstChild and LastChild; they are painted in list order and hit-tested in reverse, so the last
 * painted child wins. Insert and the removal methods run on the main thread only and set
 * lfInTreeChange to refuse re-entrant changes. They attach or detach links unless the control is
 * being destroyed. The insertion position comes from each link's BelongsAfter, so subclasses can
 * sort themselves.
 */
#include "Hyperlink.h"

#include "HyperlinkControl.h"
#include "ToolkitAssertion.h"
#include "UnitConstants.h"

#include <QPainter>
#include <vector>

using namespace UnitConstant;

void DrawFocusRect(QPainter& painter, const QRect& rect)
{
    // A solid white outline under a black dotted one keeps the dots visible on any background; the
    // rectangle is shrunk by one because a one-pixel pen draws past the right and bottom edges.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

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

// The list heads are cleared and each child's fParent is nulled before it is deleted, so the
// child's destructor does not call RemoveChild back on this link.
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
    // Children are drawn after the link itself and are shifted to the child origin, so their
    // bounds, which are in child coordinates, line up.
    painter.translate(GetChildOrigin());
    PaintChildren(painter);
    painter.restore();
}

void THyperlink::PaintChildren(QPainter& painter, TBaseHyperlink* from, TBaseHyperlink* to)
{
    // The clip is read after the translation, so it is in child coordinates like the children's
    // bounds; with no clipping, every visible child is painted.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : QRect();
    for (TBaseHyperlink* link = from ? from : FirstChild; link; link = link->NextSibling) {
        if (link->Visible() && (clip.isNull() || clip.intersects(link->Bounds()))) {
            link->Paint(painter);
            THyperlinkControl* control = GetControl();
            if (link->IsFocused() && control && !control->FocusHidden())
                DrawFocusRect(painter, link->Bounds());
        }
        // The to link is painted before the loop stops, so the range is inclusive.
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
    // A hidden link is not left hovered or pressed.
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
    // Only a change to the hint of the link under the mouse needs the hover to be refreshed.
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
    // Forwards to the parent until an override handles the click; at the root nothing happens.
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
    // A negative index gives null, and an index past the end gives null because the walk stops at
    // the end of the list.
    return index >= 0 ? link : nullptr;
}

void THyperlink::PlaceChild(TBaseHyperlink* link)
{
    TBaseHyperlink* after = nullptr; // null: before the first child
    // There are three cases. The link is appended when the list is empty or when it belongs after
    // the last child. Otherwise the walk runs from the first child to the last one it belongs
    // after. If it does not belong even after the first child, it goes to the front. For a plain
    // link whose PrevSibling is null, BelongsAfter is always true, so the link is appended.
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
    // The chain is copied first because PlaceChild overwrites each link's NextSibling.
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
    // The area is invalidated while the link is still in the tree; afterwards it has no control,
    // and Invalidate would do nothing.
    link->Invalidate();
    THyperlinkControl* control = GetControl();
    if (control && !control->IsDestroying())
        link->DetachFromControl();
    Unlink(link, link);
    link->fParent = nullptr;
    // A removed link returns to the normal state so it is not left hot or pressed.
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
    // toLink must follow fromLink through NextSibling; reaching the end of the list first fails
    // the check.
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
    // After unlinking, the range is a chain from fromLink that ends at toLink with a null
    // NextSibling, which ends the free loop below.
    Unlink(fromLink, toLink);
    ClearFlags(lfInTreeChange);
    if (!freeThem)
        return;
    // Long ranges are handed to the control to be freed in the background, unless the control is
    // being destroyed.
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
    // The search runs from the last child, the one painted on top.
    for (TBaseHyperlink* link = LastChild; link; link = link->PrevSibling)
        if (link->Visible() && link->HitTest(local))
            return link;
    return nullptr;
}
