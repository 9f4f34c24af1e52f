/*
 * Paints the two panel button kinds from the image cache. The simple one draws one picture, inset
 * by its padding, over a face shown on hover or press. The three-state one cuts its frame out of a
 * picture strip and writes the caption below it. Captions are language strings, reloaded in
 * ApplyTexts before the base class's own text work.
 */
#include "ShrSimpleButton.h"

#include "app/LanguageManager.h"
#include "unit/ImageCache.h"
#include "unit/ToolkitText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using namespace UnitConstant;

namespace {

constexpr double kSmallestCaptionPoints = 6.5;

// The soft face behind a hovered or pressed picture.
void PaintStateFace(QPainter& painter, const QRect& area, TLinkState state)
{
    if (state == lsNormal)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = state == lsPressed;
    painter.setPen(QPen(pressed ? QColor(0x5a, 0x94, 0xea) : QColor(0x8f, 0xb6, 0xf0), 1));
    painter.setBrush(pressed ? QColor(0xcf, 0xe0, 0xfa, 200) : QColor(0xf4, 0xf9, 0xff, 200));
    // The half-pixel inset puts the one-pixel antialiased pen on pixel centres, so the border
    // stays inside the area and sharp.
    painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

} // namespace

TShrSimpleButton::TShrSimpleButton(int imageNumber, int captionNumber, int padding)
    : TBitmapHyperlink(imageNumber, false), captionNumber(captionNumber), padding(padding)
{
    // The base sized the link before the padding was known.
    SetImage(imageNumber, false);
}

QSize TShrSimpleButton::GetImageSize() const
{
    // The reacting area grows by the padding on both sides: a 24×24 picture with padding 4 gives
    // 32×32.
    return TBitmapHyperlink::GetImageSize() + QSize(2 * padding, 2 * padding);
}

void TShrSimpleButton::PaintSelf(QPainter& painter)
{
    if (Enabled())
        PaintStateFace(painter, bounds, state);
    TImageCache* cache = TImageCache::Instance();
    if (!cache)
        return;
    // A pressed button draws its picture one pixel right and down, at the padded area's size minus
    // the padding.
    const int shift = state == lsPressed ? 1 : 0;
    cache->DrawImage(painter, imageNumber, Enabled() ? 255 : DisabledImageAlpha, bounds.left() + padding + shift,
                     bounds.top() + padding + shift, bounds.width() - 2 * padding, bounds.height() - 2 * padding);
}

void TShrSimpleButton::ApplyTexts()
{
    SetHint(LanguageText(quint16(captionNumber)));
    TBitmapHyperlink::ApplyTexts();
}

TShrStatic3BitmapButton::TShrStatic3BitmapButton(int imageNumber, int captionNumber, int captionWidth)
    : TBitmapHyperlink(imageNumber, true), captionNumber(captionNumber), captionWidth(captionWidth)
{
    SetImage(imageNumber, true);
}

QSize TShrStatic3BitmapButton::GetImageSize() const
{
    const QSize picture = TBitmapHyperlink::GetImageSize();
    // The width is the wider of picture and caption line, and the height adds the caption line: a
    // 32×32 picture with captionWidth 60 gives 60×48.
    return {std::max(picture.width(), captionWidth), picture.height() + CaptionLineHeight};
}

QRect TShrStatic3BitmapButton::PictureRect() const
{
    const QSize picture = TBitmapHyperlink::GetImageSize();
    return {bounds.left() + (bounds.width() - picture.width()) / 2, bounds.top(), picture.width(), picture.height()};
}

void TShrStatic3BitmapButton::PaintSelf(QPainter& painter)
{
    const QRect picture = PictureRect();
    // The source's left edge is int(state) times the picture width, so each state takes its own
    // frame from the strip.
    if (TImageCache* cache = TImageCache::Instance())
        cache->DrawImage(painter, imageNumber, Enabled() ? 255 : DisabledImageAlpha, picture.left(), picture.top(),
                         picture.width(), picture.height(), int(state) * picture.width(), SourceTop, picture.width(),
                         picture.height());
    const QRect line(bounds.left(), picture.bottom() + 1, bounds.width(), CaptionLineHeight);
    painter.save();
    // A long word gets a slightly smaller font before it is cut short.
    QFont font = ToolkitFont(8, false, state == lsNormal ? 0 : fsBold);
    // Starting at 8 points, the font drops by half a point while the caption is too wide, stopping
    // at 6.5: 8, 7.5, 7, 6.5. EllipsizeText then cuts what still does not fit.
    while (QFontMetrics(font).horizontalAdvance(caption) > line.width() && font.pointSizeF() > kSmallestCaptionPoints)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    const QString shown = EllipsizeText(QFontMetrics(font), caption, line.width());
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

void TShrStatic3BitmapButton::ApplyTexts()
{
    caption = LanguageText(quint16(captionNumber));
    SetHint(caption);
    Invalidate();
    TBitmapHyperlink::ApplyTexts();
}
