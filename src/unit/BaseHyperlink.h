#pragma once

#include "HyperlinkTypes.h"

#include <QRect>
#include <atomic>

class QPainter;
class THyperlink;
class THyperlinkControl;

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
