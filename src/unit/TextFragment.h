#pragma once

#include <QString>

class TTextRichTextItem;

// The part of a text run laid out on one line. Shown() is defined with the
// text items (RichTextItems.cpp).
struct TTextFragment
{
    TTextRichTextItem* Item = nullptr;
    int Start = 0;
    int Length = 0;
    bool Truncated = false; // ends with "..."
    int Ascent = 0;

    QString Shown() const;
};
