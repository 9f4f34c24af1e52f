#pragma once

#include <QRect>

// The panels follow the reading direction of the current language: Arabic
// runs from right to left, and so do the panels' layouts and texts.

// Whether the language manager's current language reads from right to left.
bool LanguageIsRightToLeft();
// Gives the application the current language's direction; the widgets follow,
// and the rich texts fill their lines from the right (a repeated call changes nothing).
void ApplyLanguageDirection();
// The rectangle mirrored inside a width when mirror is set, else as it is.
QRect MirroredRect(const QRect& rect, int width, bool mirror);

class TRichText;
// Moves a rich text whose height follows its content: the rectangle's height
// is ignored, so a text placed again keeps the height its layout gave it.
void PlaceRichText(TRichText* text, const QRect& rect);
