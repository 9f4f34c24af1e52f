/*
 * Tracks one left-button press. Press records the press point and the window's position. Move
 * turns the press into a drag once the mouse has travelled the platform's drag distance, first
 * handing the move to the system and otherwise moving the window by the offset itself. Release
 * ends the press.
 */
#include "WindowDragger.h"

#include <QApplication>
#include <QWindow>

void TWindowDragger::Press(const QPoint& globalPoint)
{
    if (!control)
        return;
    pressed = true;
    moving = false;
    pressPoint = globalPoint;
    windowStart = control->window()->pos();
}

bool TWindowDragger::Move(const QPoint& globalPoint)
{
    if (!control || !pressed)
        return false;
    QWidget* window = control->window();
    if (!moving) {
        // A press that stays put is a click, not a drag.
        if ((globalPoint - pressPoint).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Once the system takes over, pressed is cleared, so later moves of this press return
        // false and the widget leaves the window alone.
        if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove()) {
            pressed = false;
            return true;
        }
        moving = true;
    }
    // Example: pressed at (100,100) with the window at (50,50); the mouse at (130,90) puts the
    // window at (80,40).
    window->move(windowStart + (globalPoint - pressPoint));
    return true;
}

void TWindowDragger::Release()
{
    pressed = false;
    moving = false;
}
