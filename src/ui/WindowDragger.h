#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

// Moves the window of a control while the user drags the control's background
// with the left button, as if the window's caption were dragged. The desktop's
// own move is asked for first; where it offers none (offscreen, some
// compositors) the window follows the mouse.
class TWindowDragger
{
public:
    explicit TWindowDragger(QWidget* control) : control(control) {}

    // The left button went down on the background (screen coordinates).
    void Press(const QPoint& globalPoint);
    // Returns true while the press has become a window drag.
    bool Move(const QPoint& globalPoint);
    void Release();
    bool Dragging() const { return moving; }

private:
    QPointer<QWidget> control;
    QPoint pressPoint;
    QPoint windowStart;
    bool pressed = false;
    bool moving = false;
};
