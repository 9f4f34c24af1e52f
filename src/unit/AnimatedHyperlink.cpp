/*
 * Lets a link glide to new bounds and run its own frame animation, registered with its control's
 * animation list while either is active. AnimateTo records a target and float corner positions.
 * Each Step moves both corners toward the target, applies the rounded rectangle and drops the move
 * once a step no longer changes it, then calls AnimateStep while Animating. SetBounds cancels any
 * move in progress.
 */
#include "AnimatedHyperlink.h"

#include "HyperlinkControl.h"

#include <algorithm>
#include <cmath>

TAnimatedHyperlink::TAnimatedHyperlink() = default;

TAnimatedHyperlink::~TAnimatedHyperlink()
{
    if (THyperlinkControl* control = GetControl())
        control->UnregisterAnimated(this);
}

// Setting bounds directly cancels a move, so later steps do not pull the link back toward the old
// target.
void TAnimatedHyperlink::SetBounds(const QRect& rect)
{
    move.reset();
    TBaseHyperlink::SetBounds(rect);
}

void TAnimatedHyperlink::AttachToControl()
{
    THyperlink::AttachToControl();
    // On attach the link registers again if it is still animating or moving, so detaching and
    // re-attaching keeps it stepping.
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
    // The registration stays while a move is in progress, even when the frame animation has
    // stopped.
    if (!move)
        if (THyperlinkControl* control = GetControl())
            control->UnregisterAnimated(this);
}

void TAnimatedHyperlink::AnimateTo(const QRect& target)
{
    // Right and bottom are stored as exclusive edges (right() + 1), so width and height come out
    // exact after rounding.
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
    // The speed is a fifth of the remaining distance, and 2 per step below 10 pixels, so the
    // motion eases out: at distance 50 a corner moves 10, then 8, then 6.4.
    const double speed = distance >= 10 ? distance / 5 : 2;
    double stepX = 0, stepY = 0;
    // The step is split along the direction of travel: dx 30, dy 40, distance 50 and speed 10 give
    // stepX 6 and stepY 8.
    if (dx >= 1) {
        const double ratio = dy / dx;
        stepX = speed / std::sqrt(ratio * ratio + 1);
        stepY = ratio * stepX;
    } else if (dy >= 1) {
        stepX = dx;
        stepY = speed;
    } else {
        // When both gaps are under one pixel, the corner snaps onto the target.
        return target;
    }
    // Clamping keeps a corner from overshooting the target.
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
        // One is subtracted to turn the exclusive right and bottom edges back into QRect's
        // inclusive ones.
        const QRect next(QPoint(int(std::lround(move->Left)), int(std::lround(move->Top))),
                         QPoint(int(std::lround(move->Right)) - 1, int(std::lround(move->Bottom)) - 1));
        // A step that leaves the rounded rectangle unchanged ends the move; this also happens once
        // both corners sit on the target.
        if (next == bounds) {
            move.reset();
        } else {
            ApplyBounds(next);
            changed = true;
        }
    }
    if (Animating && !AnimateStep())
        Animating = false;
    // Tells the caller whether the bounds changed in this step or the frame animation goes on.
    return changed || Animating;
}
