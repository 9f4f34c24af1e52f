/*
 * Tests TImageCache: each numbered program picture loads at its listed size in premultiplied
 * format with visible pixels, and names parse only as decimal numbers. Pictures written into
 * temporary folders check that a bitmap is preferred over a PNG, that a PNG without alpha is
 * refused, and how premultiplying truncates. Pictures that are missing are drawn as a hatched box.
 * Frame, tile, copy and stretch drawing are checked pixel by pixel against a 9 x 9 picture of
 * coloured zones, whose colour at each pixel is known.
 */
#include "unit/ImageCache.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An inclusive range of picture numbers, first to last, that all have the same size.
struct ImageSize
{
    int first;
    int last;
    int width;
    int height;
};

// Every picture of the program, as the panels that cut them expect them.
const ImageSize kProgramImages[] = {
    {100, 100, 16, 16},    {101, 101, 319, 200},  {1001, 1001, 100, 200}, {1002, 1002, 50, 135}, {1003, 1003, 100, 300},
    {1005, 1005, 336, 16}, {1006, 1006, 504, 24}, {1007, 1007, 672, 32},  {1008, 1008, 80, 240}, {1009, 1009, 64, 16},
    {1010, 1011, 16, 80},  {1012, 1012, 17, 75},  {1013, 1013, 16, 16},   {1014, 1016, 48, 48},  {1017, 1017, 28, 75},
    {1018, 1018, 50, 135}, {1019, 1021, 16, 16},  {1022, 1027, 48, 48},   {1028, 1028, 11, 14},  {1029, 1029, 16, 16},
    {1030, 1031, 32, 32},  {1032, 1032, 16, 16},  {1033, 1033, 419, 28},  {1034, 1035, 32, 32},  {1036, 1036, 24, 24},
    {1037, 1037, 32, 32},  {1038, 1038, 14, 70},  {1039, 1040, 64, 64},   {1041, 1041, 32, 32},  {1042, 1042, 64, 64},
    {1043, 1044, 13, 13},  {1045, 1046, 10, 50},  {1047, 1047, 67, 11},   {1048, 1048, 130, 11}, {1049, 1051, 16, 80},
    {1052, 1053, 7, 13},   {1054, 1054, 11, 10},  {1055, 1059, 192, 64},  {1060, 1061, 16, 16},  {1062, 1063, 50, 125},
    {1064, 1064, 13, 11},  {1065, 1067, 40, 40},  {1070, 1070, 32, 32},
};

QImage Canvas(int width, int height, QColor fill = Qt::white)
{
    // The same premultiplied format the cache gives its images, so pixel reads compare like with
    // like.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

TEST(ImageCache, EveryProgramPictureExistsAtItsSizeWithAlpha)
{
    TImageCache cache;
    for (const ImageSize& entry : kProgramImages) {
        for (int number = entry.first; number <= entry.last; ++number) {
            // Names the failing picture number in any failure message.
            SCOPED_TRACE(number);
            const TCachedImage& image = cache.Lookup(number);
            ASSERT_TRUE(image.Exists());
            EXPECT_EQ(image.Width, entry.width);
            EXPECT_EQ(image.Height, entry.height);
            EXPECT_EQ(image.Image.format(), QImage::Format_ARGB32_Premultiplied);
            // A picture drawn with something on it, not an empty canvas.
            bool anyInk = false;
            for (int y = 0; y < image.Height && !anyInk; ++y)
                for (int x = 0; x < image.Width && !anyInk; ++x)
                    anyInk = qAlpha(image.Image.pixel(x, y)) > 0;
            EXPECT_TRUE(anyInk);
        }
    }
    // Numbers between the program's pictures have none.
    EXPECT_EQ(cache.ImageSize(1004), QSize(0, 0));
    EXPECT_EQ(cache.ImageSize(1068), QSize(0, 0));
    EXPECT_EQ(cache.ImageWidth(1055), 192);
    EXPECT_EQ(cache.ImageHeight(1055), 64);
}

TEST(ImageCache, ImageByNameReadsDecimalNumbersOnly)
{
    EXPECT_EQ(TImageCache::ImageByName("1030"), 1030);
    // Anything that is not a plain decimal number, including an empty or hex string, gives 0.
    EXPECT_EQ(TImageCache::ImageByName("logo"), 0);
    EXPECT_EQ(TImageCache::ImageByName(""), 0);
    EXPECT_EQ(TImageCache::ImageByName("0x10"), 0);
}

TEST(ImageCache, PremultiplyTruncatesAndClearsTransparentPixels)
{
    struct Case
    {
        QRgb in;
        QRgb out;
    } cases[] = {
        {qRgba(200, 100, 0, 128), qRgba(100, 50, 0, 128)},  {qRgba(255, 255, 255, 1), qRgba(1, 1, 1, 1)},
        {qRgba(255, 254, 3, 254), qRgba(254, 253, 2, 254)}, {qRgba(90, 80, 70, 255), qRgba(90, 80, 70, 255)},
        {qRgba(90, 80, 70, 0), qRgba(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        QImage source(1, 1, QImage::Format_ARGB32);
        source.setPixel(0, 0, c.in);
        const QImage result = TImageCache::Premultiply(source);
        EXPECT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
        // The stored 32-bit word is read straight from the scan line, so the check sees the
        // premultiplied values as they are kept.
        EXPECT_EQ(reinterpret_cast<const QRgb*>(result.constScanLine(0))[0], c.out) << std::hex << c.in;
    }
}

// A 32-bit bitmap with an alpha mask (BITMAPV4HEADER), one row of equal pixels.
void WriteBitmapWithAlpha(const QString& path, int width, QRgb pixel)
{
    QByteArray data;
    // The helpers write little-endian values, the byte order of the bitmap format.
    auto put16 = [&](quint16 v) { data.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xFFFF)), put16(quint16(v >> 16)); };
    const quint32 pixels = quint32(width) * 4;
    data.append("BM");
    // File size: 14-byte file header, 108-byte info header, then the pixel data.
    put32(14 + 108 + pixels);
    put32(0);
    // The pixel data starts right after both headers.
    put32(14 + 108);
    put32(108);
    put32(quint32(width));
    // A height of 1 gives a single pixel row.
    put32(1);
    put16(1);
    put16(32);
    // 3 means the channel masks below describe each pixel's bits.
    put32(3); // bit fields
    put32(pixels);
    put32(2835);
    put32(2835);
    // Zero palette counts: 32-bit pixels use no palette.
    put32(0);
    put32(0);
    // Masks for red, green, blue and alpha; a QRgb written little-endian lands in exactly these
    // bits.
    put32(0x00FF0000);
    put32(0x0000FF00);
    put32(0x000000FF);
    put32(0xFF000000);
    put32(0x73524742); // sRGB
    // Colour endpoints (36 bytes) and gamma (12 bytes), unused with sRGB, complete the 108-byte
    // header.
    data.append(QByteArray(36 + 12, '\0'));
    for (int x = 0; x < width; ++x)
        put32(pixel);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST(ImageCache, FilesLoadBitmapFirstAndRefusePngWithoutAlpha)
{
    QTemporaryDir folder;
    QImage translucent(2, 2, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 100, 0, 128));
    ASSERT_TRUE(translucent.save(folder.filePath("7.png")));
    WriteBitmapWithAlpha(folder.filePath("7.bmp"), 3, qRgba(200, 100, 0, 128));
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::red);
    ASSERT_TRUE(opaque.save(folder.filePath("8.png")));

    TImageCache cache({folder.path()});
    const TCachedImage& seven = cache.Lookup(7);
    // The PNG is 2 wide and the bitmap 3, so the width shows which file was loaded.
    EXPECT_EQ(seven.Width, 3) << "the bitmap wins over the PNG";
    // The bitmap's pixel comes back premultiplied: 200 and 100 at alpha 128 become 100 and 50.
    EXPECT_EQ(reinterpret_cast<const QRgb*>(seven.Image.constScanLine(0))[0], qRgba(100, 50, 0, 128));

    try {
        cache.Lookup(8);
        FAIL() << "a PNG without alpha must be refused";
    } catch (const EImageError& error) {
        EXPECT_STREQ(error.what(), "LoadTranslucentPng: image has no transparency information");
    }
    // Drawing it does not throw: it shows as missing.
    QImage canvas = Canvas(120, 30);
    QPainter painter(&canvas);
    // DrawImageAt draws picture 8 as missing instead of passing on the load error.
    EXPECT_NO_THROW(cache.DrawImageAt(painter, 8, 255, 0, 0));
}

int CountPixels(const QImage& image, const QRect& area, QRgb colour)
{
    int count = 0;
    // bottom() and right() are inclusive, so every row and column of the area is counted.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

TEST(ImageCache, MissingPictureIsHatchedAtTheAskedOrDefaultSize)
{
    // An empty folder list, so no picture can load and every number counts as missing.
    TImageCache cache(QStringList{});
    QImage canvas = Canvas(200, 100, Qt::green);
    {
        QPainter painter(&canvas);
        cache.DrawImageAt(painter, 4242, 255, 10, 10);
        cache.DrawImage(painter, 4243, 255, 10, 50, 40, 30);
    }
    const QRgb black = qRgb(0, 0, 0), green = QColor(Qt::green).rgb();
    // Default 100 x 20 at (10, 10): inside hatched, right and below untouched.
    EXPECT_GT(CountPixels(canvas, QRect(10, 10, 100, 20), black), 100);
    // The hatched box fills its whole area, so no green is left inside.
    EXPECT_EQ(CountPixels(canvas, QRect(10, 10, 100, 20), green), 0);
    // The 5-pixel strip right of the 100 x 20 box, and the rows below it, stay untouched.
    EXPECT_EQ(CountPixels(canvas, QRect(110, 10, 5, 20), green), 5 * 20);
    EXPECT_EQ(CountPixels(canvas, QRect(10, 31, 100, 10), green), 100 * 10);
    // Asked size 40 x 30 at (10, 50).
    EXPECT_EQ(CountPixels(canvas, QRect(10, 50, 40, 30), green), 0);
    // At (10, 50) the box takes the asked 40 x 30: x 50 onward stays green.
    EXPECT_EQ(CountPixels(canvas, QRect(50, 50, 10, 30), green), 10 * 30);
}

// A 9 x 9 picture of nine 3 x 3 zones with distinct colours.
QString WriteZones(const QTemporaryDir& folder, int number)
{
    QImage zones(9, 9, QImage::Format_ARGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            zones.setPixel(x, y, qRgba(20 + (x / 3) * 100, 20 + (y / 3) * 100, 7, 255));
    const QString path = folder.filePath(QString::number(number) + ".png");
    zones.save(path);
    return path;
}

TEST(ImageCache, DrawFrameKeepsCornersTilesEdgesAndHandlesTheCentre)
{
    QTemporaryDir folder;
    WriteZones(folder, 5);
    TImageCache cache({folder.path()});
    auto zone = [](int column, int row) { return qRgb(20 + column * 100, 20 + row * 100, 7); };

    struct Case
    {
        TColour centre;
        QRgb expectedCentre;
    } cases[] = {
        {UnitConstant::ColourNone, zone(1, 1)},
        {UnitConstant::ColourDefault, qRgb(255, 255, 255)},
        {UnitConstant::Rgb(1, 2, 3), qRgb(1, 2, 3)},
    };
    for (const Case& c : cases) {
        QImage canvas = Canvas(40, 20);
        {
            QPainter painter(&canvas);
            cache.DrawFrame(painter, QRect(0, 0, 40, 20), 255, false, c.centre, 0, 9, 3, 3, 3, 3, 5);
        }
        // Each canvas corner shows the matching corner zone of the picture, at a size different
        // from the picture's.
        EXPECT_EQ(canvas.pixel(0, 0), zone(0, 0));
        EXPECT_EQ(canvas.pixel(39, 0), zone(2, 0));
        EXPECT_EQ(canvas.pixel(0, 19), zone(0, 2));
        EXPECT_EQ(canvas.pixel(39, 19), zone(2, 2));
        EXPECT_EQ(canvas.pixel(20, 1), zone(1, 0)) << "top edge tiled";
        EXPECT_EQ(canvas.pixel(1, 10), zone(0, 1)) << "left edge tiled";
        EXPECT_EQ(canvas.pixel(38, 10), zone(2, 1)) << "right edge tiled";
        EXPECT_EQ(canvas.pixel(20, 10), c.expectedCentre);
    }
}

TEST(ImageCache, TileCutsTheLastCopiesAndBlendsWithConstantAlpha)
{
    QTemporaryDir folder;
    WriteZones(folder, 5);
    TImageCache cache({folder.path()});
    QImage canvas = Canvas(20, 20, Qt::black);
    {
        QPainter painter(&canvas);
        cache.TileImage(painter, 5, QRect(0, 0, 10, 4), QRect(0, 0, 3, 3), 255, false);
        cache.TileImage(painter, 5, QRect(0, 10, 4, 4), QRect(0, 0, 3, 3), 128, true);
    }
    // Copies of zone (0, 0) are laid at x 0, 3, 6 and 9; the last one is cut to 1 by 1 at (9, 3).
    EXPECT_EQ(canvas.pixel(9, 3), qRgb(20, 20, 7)) << "copies repeat across and down";
    EXPECT_EQ(canvas.pixel(10, 0), qRgb(0, 0, 0)) << "cut at the destination";
    EXPECT_EQ(canvas.pixel(0, 4), qRgb(0, 0, 0));
    // Half opacity over black halves the colour.
    const QRgb blended = canvas.pixel(0, 10);
    // Zone (0, 0) at alpha 128 over black gives about 20 * 128 / 255, so 10.
    EXPECT_NEAR(qRed(blended), 10, 1);
    EXPECT_NEAR(qGreen(blended), 10, 1);
}

TEST(ImageCache, ImageToBitmapCopiesAPartAndStretchReplacesPixels)
{
    QTemporaryDir folder;
    WriteZones(folder, 5);
    TImageCache cache({folder.path()});
    const QImage part = cache.ImageToBitmap(5, QRect(3, 6, 3, 3));
    ASSERT_EQ(part.size(), QSize(3, 3));
    // Source 3..5 by 6..8 is zone column 1, row 2: red 120, green 220.
    EXPECT_EQ(part.pixel(1, 1), qRgb(120, 220, 7));
    // A number with no picture gives a null image.
    EXPECT_TRUE(cache.ImageToBitmap(99, QRect(0, 0, 2, 2)).isNull());

    QImage canvas = Canvas(18, 18, Qt::black);
    {
        QPainter painter(&canvas);
        cache.StretchImage(painter, 5, QRect(0, 0, 9, 9), QRect(0, 0, 18, 18));
    }
    // Stretched 9 x 9 onto 18 x 18, each corner pixel shows the matching corner zone, with none of
    // the black canvas left.
    EXPECT_EQ(canvas.pixel(17, 17), qRgb(220, 220, 7));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(20, 20, 7));
}

} // namespace
