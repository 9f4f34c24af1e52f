#pragma once

#include "UnitConstants.h"

#include <QFont>
#include <QString>

class QFontMetrics;
class QPainter;
class QRect;

// Font styles as the toolkit's style records keep them.
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The panels' font: "Tahoma" at size points (exactly, or at least the system's icon font size).
QFont ToolkitFont(int size, bool exactSize, int fontStyles);
// Applies the style bits to a font.
void ApplyFontStyles(QFont& font, int fontStyles);

// The text, or its longest prefix that fits with "..." appended.
QString EllipsizeText(const QFontMetrics& metrics, const QString& text, int width);

// White text one pixel right and down, then the text in colour; the highlighted
// characters get a light-blue fill behind them.
void DrawShadowedText(QPainter& painter, const QString& text, const QRect& rect, int highlightStart,
                      int highlightLength, int fontStyles, TColour colour, int size);
