/*
 * Keeps a real child widget in step with its link. Every change to bounds, visibility, attachment
 * or alignment ends in PlaceChild, which reparents the widget to the control and copies the link's
 * control rectangle and showing state onto it.
 */
#include "ControlHyperlink.h"

#include "HyperlinkControl.h"

#include <QCheckBox>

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
    // Without a control there is nothing to place the widget in; AttachToControl calls this again
    // later.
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
    // Only a press moves focus to the widget and toggles a check box.
    if (state != lsPressed || !child)
        return;
    if (child->isEnabled() && child->focusPolicy() != Qt::NoFocus)
        child->setFocus(Qt::MouseFocusReason);
    if (auto* checkBox = qobject_cast<QCheckBox*>(child.data()))
        checkBox->toggle();
}
