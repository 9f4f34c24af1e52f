#pragma once

#include <QColor>

// The board colour is stored as a Windows colour value: red in the low byte.
inline QColor BgrColour(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

inline int BgrValue(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}
