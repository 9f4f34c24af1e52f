/*
 * Draws one centred bold line of text over a hyperlink control with a shared, fully translucent
 * background. SetText stores the line and schedules a repaint, and paintEvent paints the base
 * control first, then the text on top.
 */
#include "EmptyControl.h"

#include "unit/ToolkitText.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

TEmptyControl::TEmptyControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
}

void TEmptyControl::SetText(const QString& value)
{
    text = value;
    update();
}

void TEmptyControl::paintEvent(QPaintEvent* event)
{
    THyperlinkControl::paintEvent(event);
    if (text.isEmpty())
        return;
    QPainter painter(this);
    // The size follows the application font but never drops below kMinimumPointSize, so an 8-point
    // application font gives 9.
    const int size = std::max(kMinimumPointSize, QApplication::font().pointSize());
    QFont font = painter.font();
    font.setPointSize(size);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QSize extent(metrics.horizontalAdvance(text), metrics.height());
    // A 200-pixel control with a 120-pixel text puts the text at x = 40; text wider than the
    // control gets a negative left and spills over both sides.
    QRect place(QPoint((width() - extent.width()) / 2, (height() - extent.height()) / 2), extent);
    DrawShadowedText(painter, text, place, 0, 0, fsBold, kTextColour, size);
}
