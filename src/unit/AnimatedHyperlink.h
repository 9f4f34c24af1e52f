#pragma once

#include "Hyperlink.h"
#include "UnitConstants.h"

#include <QPointF>
#include <memory>

// A link with timed animation and smooth moves.
class TAnimatedHyperlink : public THyperlink
{
public:
    TAnimatedHyperlink();
    ~TAnimatedHyperlink() override;

    struct TMove
    {
        QRect Target;
        float Left, Top, Right, Bottom;
    };

    void SetBounds(const QRect& rect) override;
    void AttachToControl() override;
    void DetachFromControl() override;

    virtual bool AnimateStep() { return false; }
    // One timer step; true while anything changed or the animation goes on.
    virtual bool Step();
    virtual void StartAnimation();
    virtual void StopAnimation();
    void AnimateTo(const QRect& target);
    bool IsMoving() const { return move != nullptr; }

    // One corner of a move: the next position of (x, y) toward (targetX, targetY).
    static QPointF MoveCornerStep(QPointF current, QPointF target);

    bool Animating = false;
    int AnimationPeriod = UnitConstant::DefaultAnimationPeriod;
    int RepaintMode = 0;

protected:
    // Applies a new rectangle without cancelling the move.
    void ApplyBounds(const QRect& rect) { TBaseHyperlink::SetBounds(rect); }

    std::unique_ptr<TMove> move;
};
