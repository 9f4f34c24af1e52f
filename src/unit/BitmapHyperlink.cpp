/*
 * Draws a button image taken either from a private bitmap or from the shared image cache, and
 * sizes the link's bounds to that image. A three-state image is a horizontal strip holding three
 * frames side by side, and the frame drawn follows the link state.
 */
#include "BitmapHyperlink.h"

#include "HyperlinkControl.h"
#include "ImageCache.h"
#include "UnitConstants.h"

#include <QPainter>

using namespace UnitConstant;

TBitmapHyperlink::TBitmapHyperlink(int imageNumber, bool threeState) : imageNumber(imageNumber), threeState(threeState)
{
    SetFlags(lfHot);
    Cursor = Qt::PointingHandCursor;
    SizeToImage();
}

QSize TBitmapHyperlink::GetImageSize() const
{
    QSize size;
    // A private bitmap takes precedence over the cache; a cache image that fails to load falls
    // back to a fixed placeholder size.
    if (!privateBitmap.isNull()) {
        size = privateBitmap.size();
    } else if (TImageCache* cache = TImageCache::Instance()) {
        try {
            size = cache->ImageSize(imageNumber);
        } catch (const EImageError&) {
            size = QSize(MissingImageWidth, MissingImageHeight);
        }
    }
    // A strip 48 pixels wide gives frames 16 pixels wide.
    if (threeState)
        size.setWidth(size.width() / 3);
    if (heightOverride > 0)
        size.setHeight(heightOverride);
    return size;
}

void TBitmapHyperlink::SizeToImage()
{
    SetBounds(QRect(bounds.topLeft(), GetImageSize()));
}

void TBitmapHyperlink::SetImage(int number, bool isThreeState)
{
    imageNumber = number;
    threeState = isThreeState;
    SizeToImage();
    // SetBounds returns early when the size is unchanged, so this call still repaints a new image
    // of the same size.
    Invalidate();
}

void TBitmapHyperlink::SetPrivateBitmap(const QImage& image)
{
    privateBitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    SizeToImage();
    Invalidate();
}

void TBitmapHyperlink::SetHeightOverride(int height)
{
    heightOverride = height;
    SizeToImage();
}

void TBitmapHyperlink::PaintSelf(QPainter& painter)
{
    const int alpha = Enabled() ? 255 : DisabledImageAlpha;
    const QSize size = bounds.size();
    // The frame's source x is the frame index times the width: state value 2 with 16-pixel frames
    // reads from x 32.
    const int frame = threeState ? int(state) : 0;
    if (!privateBitmap.isNull()) {
        painter.save();
        painter.setOpacity(alpha / 255.0);
        painter.drawImage(bounds, privateBitmap, QRect(QPoint(frame * size.width(), SourceTop), size));
        painter.restore();
    } else if (TImageCache* cache = TImageCache::Instance()) {
        cache->DrawImage(painter, imageNumber, alpha, bounds.left(), bounds.top(), size.width(), size.height(),
                         frame * size.width(), SourceTop, size.width(), size.height());
    }
    THyperlinkControl* control = GetControl();
    if (TControlHyperlink::IsFocused() && control && !control->FocusHidden())
        DrawFocusRect(painter, bounds);
}
