#pragma once

#include "BaseHyperlink.h"

#include <QString>

class QPainter;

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

// The dotted focus rectangle of a focused link (painter coordinates).
void DrawFocusRect(QPainter& painter, const QRect& rect);
