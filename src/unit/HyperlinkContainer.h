#pragma once

#include "AnimatedHyperlink.h"

#include <QPointer>
#include <QScrollBar>
#include <functional>

class THyperlinkControl;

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
