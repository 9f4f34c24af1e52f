/*
 * Loads numbered images from an ordered list of root directories into a per-instance cache,
 * premultiplying alpha on load, and draws them with opacity, stretched, tiled or as nine-part
 * frames. Lookup loads an image on first use and stamps its LastUse time; Usable wraps Lookup for
 * the drawing methods so that a missing or unloadable image is drawn as a crosshatched placeholder
 * carrying its number instead of throwing. The first cache constructed becomes the process
 * instance that Instance and FirstFace use. The embedded image resources are registered once per
 * process, before any cache is built.
 */
#include "ImageCache.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <mutex>

// Outside any namespace: the resource's initialiser is a global function.
static void InitImageResourcesOnce()
{
    Q_INIT_RESOURCE(quorvix_images);
}

namespace {

TImageCache* processImageCache = nullptr;

void InitImageResources()
{
    // call_once registers the resources a single time, however many caches are made and from
    // whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { InitImageResourcesOnce(); });
}

} // namespace

TImageCache::TImageCache(const QStringList& roots) : roots(roots)
{
    InitImageResources();
    // The first cache made stays the instance; later ones never replace it, and it is cleared only
    // when that cache is destroyed.
    if (!processImageCache)
        processImageCache = this;
}

TImageCache::~TImageCache()
{
    if (processImageCache == this)
        processImageCache = nullptr;
}

TImageCache* TImageCache::Instance()
{
    return processImageCache;
}

QImage TImageCache::Premultiply(const QImage& image)
{
    // After the conversion every pixel is a 32-bit QRgb, so scan lines can be read as QRgb arrays.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const uint alpha = qAlpha(pixel);
            // Opaque pixels are already premultiplied; fully transparent ones are zeroed so their
            // hidden colour cannot show.
            if (alpha == 255)
                continue;
            if (alpha == 0) {
                line[x] = 0;
                continue;
            }
            // Example: (200, 100, 50) at alpha 128 becomes (100, 50, 25).
            line[x] = qRgba(int(qRed(pixel) * alpha / 255), int(qGreen(pixel) * alpha / 255),
                            int(qBlue(pixel) * alpha / 255), int(alpha));
        }
    }
    // The pixels are premultiplied now; relabel them without converting again.
    return QImage(result.constBits(), result.width(), result.height(), result.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

TCachedImage TImageCache::Load(int number) const
{
    TCachedImage entry;
    // Roots are searched in order, and in each one .bmp before .png; the first image that loads
    // wins.
    for (const QString& root : roots) {
        const QString base = root + '/' + QString::number(number);
        if (QFile::exists(base + ".bmp")) {
            QImage bitmap(base + ".bmp", "BMP");
            if (!bitmap.isNull()) {
                entry.Image = Premultiply(bitmap);
                break;
            }
        }
        if (QFile::exists(base + ".png")) {
            QImageReader reader(base + ".png", "PNG");
            QImage png = reader.read();
            // An unreadable PNG moves on to the next root.
            if (png.isNull())
                continue;
            // A PNG without an alpha channel ends the search with EImageError instead of trying
            // later roots.
            if (!png.hasAlphaChannel())
                throw EImageError(UnitConstant::NoTransparencyMessage);
            entry.Image = Premultiply(png);
            break;
        }
    }
    // When no root holds the image, Image stays null and Width and Height are 0.
    entry.Width = entry.Image.width();
    entry.Height = entry.Image.height();
    return entry;
}

const TCachedImage& TImageCache::Lookup(int number)
{
    auto found = images.find(number);
    // A failed load is cached as an empty entry too, so later lookups of that number do not touch
    // the disk again.
    if (found == images.end())
        found = images.insert(number, Load(number));
    found->LastUse = QDateTime::currentMSecsSinceEpoch();
    return *found;
}

int TImageCache::ImageByName(const QString& name)
{
    bool isNumber = false;
    // Numeric names such as " 12 " are taken as the number after trimming, in base 10.
    const int number = name.trimmed().toInt(&isNumber, 10);
    if (isNumber)
        return number;
    // The table of named images: the program names none.
    static const QHash<QString, int> namedImages;
    // Any other name is looked up in lower case, and an unknown name gives 0.
    return namedImages.value(name.toLower(), 0);
}

void TImageCache::DrawMissingImage(QPainter& painter, const QRect& area, int number)
{
    // save and restore keep the caller's pen, brush and font.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(area);
    painter.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
    painter.drawRect(area);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop,
                     QString::fromLatin1(UnitConstant::MissingImageText).arg(number));
    painter.restore();
}

const TCachedImage* TImageCache::Usable(QPainter& painter, int number, const QRect& area)
{
    const TCachedImage* entry = nullptr;
    // Only EImageError is caught; other exceptions pass through.
    try {
        entry = &Lookup(number);
    } catch (const EImageError&) {
        // Painting never throws: an unusable picture shows as missing.
    }
    if (entry && entry->Exists())
        return entry;
    // An area without a positive size, as in a natural-size draw with width -1, gets the default
    // placeholder size so the placeholder still shows.
    const QRect box(area.topLeft(), QSize(area.width() > 0 ? area.width() : UnitConstant::MissingImageWidth,
                                          area.height() > 0 ? area.height() : UnitConstant::MissingImageHeight));
    DrawMissingImage(painter, box, number);
    return nullptr;
}

void TImageCache::DrawImage(QPainter& painter, int number, int alpha, int x, int y, int width, int height, int sourceX,
                            int sourceY, int sourceWidth, int sourceHeight)
{
    const TCachedImage* entry = Usable(painter, number, QRect(x, y, width, height));
    if (!entry)
        return;
    // Negative sizes mean defaults: width -1 on a 32x16 image gives 32, and sourceWidth -1 then
    // takes 32 too, so the image is drawn unscaled.
    const int w = width < 0 ? entry->Width : width;
    const int h = height < 0 ? entry->Height : height;
    const int sw = sourceWidth < 0 ? w : sourceWidth;
    const int sh = sourceHeight < 0 ? h : sourceHeight;
    if (w <= 0 || h <= 0 || alpha <= 0)
        return;
    painter.save();
    // Alpha 0 to 255 maps to opacity 0.0 to 1.0.
    painter.setOpacity(qBound(0, alpha, 255) / 255.0);
    painter.drawImage(QRect(x, y, w, h), entry->Image, QRect(sourceX, sourceY, sw, sh));
    painter.restore();
}

void TImageCache::DrawImageAt(QPainter& painter, int number, int alpha, int x, int y)
{
    DrawImage(painter, number, alpha, x, y);
}

void TImageCache::StretchImage(QPainter& painter, int number, const QRect& source, const QRect& destination)
{
    const TCachedImage* entry = Usable(painter, number, destination);
    if (!entry)
        return;
    painter.save();
    // Source mode replaces the destination pixels, alpha included, instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(destination, entry->Image, source);
    painter.restore();
}

QImage TImageCache::ImageToBitmap(int number, const QRect& part)
{
    const TCachedImage& entry = Lookup(number);
    if (!entry.Exists())
        return {};
    QImage result(part.size(), QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps any part of the rectangle lying outside the image transparent.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), entry.Image, part);
    return result;
}

void TImageCache::TileImage(QPainter& painter, int number, const QRect& destination, const QRect& source, int alpha,
                            bool blend)
{
    if (destination.isEmpty() || source.isEmpty())
        return;
    const TCachedImage* entry = Usable(painter, number, destination);
    if (!entry)
        return;
    painter.save();
    // Blending draws with opacity; otherwise the pixels are copied as they are and alpha is not
    // used.
    if (blend)
        painter.setOpacity(qBound(0, alpha, 255) / 255.0);
    else
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Tiles start at the destination's top-left and the last row and column are cut: width 50 with
    // a 20-wide source gives tiles of 20, 20 and 10, each taken from the source's top-left corner,
    // never scaled.
    for (int y = destination.top(); y <= destination.bottom(); y += source.height()) {
        const int h = std::min(source.height(), destination.bottom() + 1 - y);
        for (int x = destination.left(); x <= destination.right(); x += source.width()) {
            const int w = std::min(source.width(), destination.right() + 1 - x);
            painter.drawImage(QRect(x, y, w, h), entry->Image, QRect(source.left(), source.top(), w, h));
        }
    }
    painter.restore();
}

void TImageCache::DrawFrame(QPainter& painter, const QRect& destination, int alpha, bool blend, TColour centre,
                            int sourceTop, int sourceHeight, int left, int top, int right, int bottom, int number)
{
    const TCachedImage* entry = Usable(painter, number, destination);
    if (!entry || destination.isEmpty())
        return;
    const int sw = entry->Width;
    // A sourceHeight of zero or less takes everything from sourceTop down, so one image can hold
    // several frames stacked vertically.
    const int sh = sourceHeight > 0 ? sourceHeight : entry->Height - sourceTop;
    const int st = sourceTop;
    const QRect d = destination;
    // left, top, right and bottom are border sizes in both source and destination: a 30x30 source
    // with borders of 10 drawn at 100x50 gives 10x10 corners, 80-wide top and bottom edges tiled
    // from 10-wide strips, and an 80x30 centre.
    const int innerSourceWidth = sw - left - right;
    const int innerSourceHeight = sh - top - bottom;
    const int innerWidth = d.width() - left - right;
    const int innerHeight = d.height() - top - bottom;
    auto blit = [&](const QRect& to, const QRect& from) {
        // Empty pieces are skipped, as when a border is 0 or the destination is smaller than the
        // borders.
        if (!to.isEmpty() && !from.isEmpty())
            TileImage(painter, number, to, from, alpha, blend);
    };
    // Corners at their own size.
    blit(QRect(d.left(), d.top(), left, top), QRect(0, st, left, top));
    blit(QRect(d.right() + 1 - right, d.top(), right, top), QRect(sw - right, st, right, top));
    blit(QRect(d.left(), d.bottom() + 1 - bottom, left, bottom), QRect(0, st + sh - bottom, left, bottom));
    blit(QRect(d.right() + 1 - right, d.bottom() + 1 - bottom, right, bottom),
         QRect(sw - right, st + sh - bottom, right, bottom));
    // Edges tiled along the sides.
    blit(QRect(d.left() + left, d.top(), innerWidth, top), QRect(left, st, innerSourceWidth, top));
    blit(QRect(d.left() + left, d.bottom() + 1 - bottom, innerWidth, bottom),
         QRect(left, st + sh - bottom, innerSourceWidth, bottom));
    blit(QRect(d.left(), d.top() + top, left, innerHeight), QRect(0, st + top, left, innerSourceHeight));
    blit(QRect(d.right() + 1 - right, d.top() + top, right, innerHeight),
         QRect(sw - right, st + top, right, innerSourceHeight));
    // Centre.
    const QRect inner(d.left() + left, d.top() + top, innerWidth, innerHeight);
    if (inner.isEmpty())
        return;
    // ColourNone tiles the image's own centre, ColourDefault leaves the centre unpainted, and any
    // other colour fills it, with alpha applied only when blending.
    if (centre == UnitConstant::ColourNone) {
        blit(inner, QRect(left, st + top, innerSourceWidth, innerSourceHeight));
    } else if (centre != UnitConstant::ColourDefault) {
        QColor fill = UnitConstant::ToQColor(centre);
        if (blend)
            fill.setAlpha(qBound(0, alpha, 255));
        painter.fillRect(inner, fill);
    }
}

QIcon TImageCache::FirstFace(int number, int states)
{
    TImageCache* cache = Instance();
    // No instance or no positive state count gives an empty icon.
    if (!cache || states <= 0)
        return {};
    const QImage& strip = cache->Lookup(number).Image;
    if (strip.isNull())
        return {};
    // The strip stacks the faces vertically, so the first face is the top height / states rows: a
    // 16x64 strip with 4 states gives its top 16x16.
    return QIcon(QPixmap::fromImage(strip.copy(0, 0, strip.width(), strip.height() / states)));
}
