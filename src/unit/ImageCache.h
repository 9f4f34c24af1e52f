#pragma once

#include <QIcon>

#include "UnitConstants.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <stdexcept>

class QPainter;

// A picture that cannot be used as an interface image (a PNG without alpha).
class EImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One loaded image: premultiplied 32-bit pixels, or null when the number has no picture.
struct TCachedImage
{
    QImage Image;
    int Width = 0;
    int Height = 0;
    qint64 LastUse = 0;

    bool Exists() const { return !Image.isNull(); }
};

// The process's interface pictures by image number. Each number is loaded on its
// first use from the resource folders (a bitmap "<n>.bmp" first, then a PNG
// "<n>.png") and kept for the rest of the run.
class TImageCache
{
public:
    // roots: folders searched in order; the program's own pictures live in ":/images".
    explicit TImageCache(const QStringList& roots = {QString::fromLatin1(UnitConstant::DefaultImageRoot)});
    ~TImageCache();
    TImageCache(const TImageCache&) = delete;
    TImageCache& operator=(const TImageCache&) = delete;

    // The process's image cache: the first one created and still alive.
    static TImageCache* Instance();

    // Throws EImageError for a PNG without transparency information.
    const TCachedImage& Lookup(int number);
    int ImageWidth(int number) { return Lookup(number).Width; }
    int ImageHeight(int number) { return Lookup(number).Height; }
    // The first face of picture `number`, a strip of `states` faces one above
    // the other, as an icon; empty when there is no such picture.
    static QIcon FirstFace(int number, int states);
    QSize ImageSize(int number) { return {ImageWidth(number), ImageHeight(number)}; }

    // Draws part of the image with the constant opacity alpha (255 opaque); -1 for a
    // width or height means the image's own.
    void DrawImage(QPainter& painter, int number, int alpha, int x, int y, int width = -1, int height = -1,
                   int sourceX = 0, int sourceY = 0, int sourceWidth = -1, int sourceHeight = -1);
    void DrawImageAt(QPainter& painter, int number, int alpha, int x, int y);
    // Plain copy with stretching, no blending.
    void StretchImage(QPainter& painter, int number, const QRect& source, const QRect& destination);
    // A new image holding that part of the picture (empty when there is none).
    QImage ImageToBitmap(int number, const QRect& part);
    // Repeats the source part over the destination, cutting the last copies.
    void TileImage(QPainter& painter, int number, const QRect& destination, const QRect& source, int alpha, bool blend);
    // Nine-part frame from the rows sourceTop .. sourceTop + sourceHeight of the image.
    // centre: ColourNone tiles the centre, ColourDefault leaves it, any other colour
    // fills it (opaque unless blend).
    void DrawFrame(QPainter& painter, const QRect& destination, int alpha, bool blend, TColour centre, int sourceTop,
                   int sourceHeight, int left, int top, int right, int bottom, int number);

    // A decimal number gives that number; other names look in the named-image
    // table, which the program leaves empty.
    static int ImageByName(const QString& name);

    // 32-bit premultiplied copy: below alpha 255 each channel becomes channel * a / 255
    // (truncated); alpha 0 gives an all-zero pixel.
    static QImage Premultiply(const QImage& image);
    // The hatched stand-in for a number without a picture.
    static void DrawMissingImage(QPainter& painter, const QRect& area, int number);

private:
    TCachedImage Load(int number) const;
    // Draws an existing image part, or the stand-in, catching load errors.
    const TCachedImage* Usable(QPainter& painter, int number, const QRect& area);

    QStringList roots;
    QHash<int, TCachedImage> images;
};
