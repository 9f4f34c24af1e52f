/*
 * Builds the toolkit's fonts from a point size and style bits, shortens text to a width with a
 * trailing ellipsis, and paints such text with a one-pixel white shadow and an optional highlight
 * fill. DrawShadowedText relies on ToolkitFont and EllipsizeText, so its highlight offsets count
 * characters of the shortened text.
 */
#include "ToolkitText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

using namespace UnitConstant;

void ApplyFontStyles(QFont& font, int fontStyles)
{
    font.setBold(fontStyles & fsBold);
    font.setItalic(fontStyles & fsItalic);
    font.setUnderline(fontStyles & fsUnderline);
    font.setStrikeOut(fontStyles & fsStrikeOut);
}

QFont ToolkitFont(int size, bool exactSize, int fontStyles)
{
    QFont font(QString::fromLatin1(ToolkitFontName));
    const int iconSize = QGuiApplication::font().pointSize();
    // Unless exactSize is set, the size is raised to the application font's point size; either way
    // it is at least 1, e.g. size 0 with exactSize gives 1.
    font.setPointSize(std::max(1, exactSize ? size : std::max(size, iconSize)));
    ApplyFontStyles(font, fontStyles);
    return font;
}

QString EllipsizeText(const QFontMetrics& metrics, const QString& text, int width)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QString::fromLatin1(Ellipsis);
    const int room = width - metrics.horizontalAdvance(ellipsis);
    auto fits = [&](int length) { return metrics.horizontalAdvance(text.left(length)) <= room; };
    // Halve until a prefix fits, then grow one character at a time.
    int length = text.size();
    // When even the ellipsis is wider than the width, room is negative, length falls to 0 and only
    // the ellipsis is returned.
    while (length > 0 && !fits(length))
        length /= 2;
    while (length < text.size() && fits(length + 1))
        ++length;
    return text.left(length) + ellipsis;
}

void DrawShadowedText(QPainter& painter, const QString& text, const QRect& rect, int highlightStart,
                      int highlightLength, int fontStyles, TColour colour, int size)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setFont(ToolkitFont(size, false, fontStyles));
    const QFontMetrics metrics(painter.font());
    const QString shown = EllipsizeText(metrics, text, rect.width());
    // The height of "Mg" is centred in the rect; the baseline is that top plus the ascent.
    const int top = rect.top() + (rect.height() - metrics.boundingRect("Mg").height()) / 2;
    const int baseline = top + metrics.ascent();
    // The start is checked against the shortened text, so a highlight lying in the cut-off part is
    // not drawn.
    if (highlightLength > 0 && highlightStart >= 0 && highlightStart < shown.size()) {
        const int x = rect.left() + 1 + metrics.horizontalAdvance(shown.left(highlightStart));
        const int w = metrics.horizontalAdvance(shown.mid(highlightStart, highlightLength));
        painter.fillRect(QRect(x, top + 1, w, metrics.boundingRect("My").height()), ToQColor(HighlightColour));
    }
    painter.setPen(Qt::white);
    painter.drawText(rect.left() + 1, baseline + 1, shown);
    painter.setPen(ToQColor(colour));
    painter.drawText(rect.left(), baseline, shown);
    painter.restore();
}
