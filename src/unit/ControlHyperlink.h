/*
 * Declares a link standing for a QWidget child of the control: link geometry and state drive the
 * widget, focus is read back from it, and the QPointer turns null if the widget is destroyed.
 */
#pragma once

#include "AnimatedHyperlink.h"

#include <QPointer>
#include <QWidget>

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
