/*
 * Builds small test files byte by byte: an uncompressed SWF movie with a background colour and one
 * filled rectangle, its zlib-compressed form, and an animated GIF with one solid-colour frame per
 * given colour. TBitWriter packs SWF's bit fields, while U16 and Rgb append little-endian numbers
 * and colour bytes. Tag wraps each record in SWF's short or long header.
 */
#include "AnimationFixtures.h"

#include <QtEndian>
#include <zlib.h>

namespace {

// Writes bit fields most significant bit first, as SWF records want them.
class TBitWriter
{
public:
    // Each bit goes into the current byte from its high end, and a new zero byte is started
    // whenever the previous one is full. Bits(5, 3) on a fresh writer gives the single byte 0xA0.
    void Bits(quint32 value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit) {
            if (used == 0)
                bytes.append('\0');
            if ((value >> bit) & 1u)
                bytes.back() = char(quint8(bytes.back()) | (0x80u >> used));
            used = (used + 1) % 8;
        }
    }
    // Keeps the low count bits of the two's complement, so Signed(-1, 16) writes sixteen ones.
    void Signed(int value, int count) { Bits(quint32(value) & ((1u << count) - 1u), count); }
    // The next bit starts a new byte; the unused low bits of the last byte stay zero.
    void Align() { used = 0; }
    QByteArray bytes;

private:
    int used = 0;
};

void U16(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void Rgb(QByteArray& out, const QColor& colour)
{
    out.append(char(colour.red()));
    out.append(char(colour.green()));
    out.append(char(colour.blue()));
}

QByteArray Rect(int xMin, int xMax, int yMin, int yMax)
{
    constexpr int kBits = 16;
    TBitWriter rect;
    // Five bits give the width of each of the four values. With 16, the record is 5 + 64 = 69
    // bits, padded to 9 bytes.
    rect.Bits(kBits, 5);
    for (const int value : {xMin, xMax, yMin, yMax})
        rect.Signed(value, kBits);
    return rect.bytes;
}

QByteArray Tag(int code, const QByteArray& body)
{
    QByteArray tag;
    // Lengths under 63 fit in the low six bits of the code-and-length word. 0x3f there announces a
    // 32-bit little-endian length after it. Tag(1, {}) is the two bytes 0x40 0x00.
    if (body.size() < 63) {
        U16(tag, (code << 6) | int(body.size()));
    } else {
        U16(tag, (code << 6) | 0x3f);
        tag.append(char(body.size() & 0xff));
        tag.append(char((body.size() >> 8) & 0xff));
        tag.append(char((body.size() >> 16) & 0xff));
        tag.append(char((body.size() >> 24) & 0xff));
    }
    return tag + body;
}

// A filled rectangle from (x0, y0) to (x1, y1), in twips.
QByteArray DefineRectangle(int id, const QColor& colour, int x0, int y0, int x1, int y1)
{
    QByteArray body;
    U16(body, id);
    body += Rect(x0, x1, y0, y1);
    body.append('\x01'); // one fill style
    body.append('\x00'); // solid
    Rgb(body, colour);
    body.append('\x00'); // no line style
    TBitWriter shape;
    // One bit is enough to select fill style 1 in the style change below.
    shape.Bits(1, 4); // fill style index bits
    shape.Bits(0, 4); // line style index bits
    // Style change: move to the corner, fill style 1 on the right of the edges.
    shape.Bits(0, 1);
    shape.Bits(0b00101, 5);
    // Sixteen bits for each coordinate of the move.
    shape.Bits(16, 5);
    shape.Signed(x0, 16);
    shape.Signed(y0, 16);
    // Selects fill style 1, using the one-bit width set above.
    shape.Bits(1, 1);
    // Four straight edges, 16-bit deltas: horizontal (general 0, vertical 0) or vertical (0, 1).
    const auto edge = [&shape](bool vertical, int delta) {
        shape.Bits(0b11, 2);
        shape.Bits(16 - 2, 4);
        shape.Bits(0, 1);
        shape.Bits(vertical ? 1 : 0, 1);
        shape.Signed(delta, 16);
    };
    edge(false, x1 - x0);
    edge(true, y1 - y0);
    edge(false, x0 - x1);
    edge(true, y0 - y1);
    shape.Bits(0, 6); // end of shape
    return Tag(2, body + shape.bytes);
}

} // namespace

namespace AnimationFixtures {

QByteArray Swf(const QColor& background, const QColor& shape, int frames, int frameRate, int version)
{
    constexpr int kTwips = 20;
    const int width = kStageWidth * kTwips;
    const int height = kStageHeight * kTwips;
    QByteArray body = Rect(0, width, 0, height);
    // The frame rate is stored as 8.8 fixed point, so a rate of 12 is written as 12 << 8.
    U16(body, frameRate << 8);
    U16(body, frames);
    QByteArray colour;
    Rgb(colour, background);
    body += Tag(9, colour);
    body += DefineRectangle(1, shape, width / 8, height / 6, width * 7 / 8, height * 5 / 6);
    QByteArray place;
    place.append('\x06'); // has character, has matrix
    U16(place, 1);        // depth
    U16(place, 1);        // character
    place.append('\x00'); // identity matrix
    body += Tag(26, place);
    body += Tag(1, {});
    // Each further frame is another empty frame tag. The stop action goes only into the last one,
    // so a one-frame movie gets none.
    for (int frame = 2; frame <= frames; ++frame) {
        if (frame == frames)
            body += Tag(12, QByteArray("\x07\x00", 2)); // stop
        body += Tag(1, {});
    }
    body += Tag(0, {});
    QByteArray movie = "FWS";
    movie.append(char(version));
    // The length counts the whole file: the 8 header bytes plus the body.
    const quint32 length = quint32(8 + body.size());
    movie.append(4, '\0');
    qToLittleEndian(length, movie.data() + 4);
    return movie + body;
}

QByteArray CompressedSwf(const QByteArray& plainSwf)
{
    // Only the part after the 8-byte header is compressed. The header keeps the uncompressed
    // length, and only its first letter changes to 'C'.
    uLongf size = compressBound(uLong(plainSwf.size() - 8));
    QByteArray packed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plainSwf.constData() + 8),
             uLong(plainSwf.size() - 8));
    packed.truncate(qsizetype(size));
    QByteArray movie = plainSwf.left(8);
    movie[0] = 'C';
    return movie + packed;
}

QByteArray Gif(const QSize& size, const QList<QColor>& frames, int delayCentiseconds)
{
    QByteArray gif = "GIF89a";
    U16(gif, size.width());
    U16(gif, size.height());
    // A global colour table of four entries: the frames' colours, then black.
    gif.append('\xf1');
    gif.append('\x00');
    gif.append('\x00');
    // Frame i is painted with entry i % 4, so a fifth frame repeats the first frame's colour;
    // entries without a frame are black.
    for (int entry = 0; entry < 4; ++entry)
        Rgb(gif, entry < frames.size() ? frames.at(entry) : QColor(Qt::black));
    // Loop for ever.
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < frames.size(); ++frame) {
        gif.append("\x21\xf9\x04\x00", 4);
        U16(gif, delayCentiseconds);
        gif.append("\x00\x00", 2);
        gif.append('\x2c');
        U16(gif, 0);
        U16(gif, 0);
        U16(gif, size.width());
        U16(gif, size.height());
        gif.append('\x00');
        // LZW with 3-bit codes throughout: a clear code before every two
        // pixels keeps the table from growing past them.
        gif.append('\x02');
        QByteArray packed;
        quint32 accumulator = 0;
        int bits = 0;
        // Codes go in least significant bit first, and full bytes leave the accumulator as soon as
        // eight bits are there.
        const auto code = [&](quint32 value) {
            accumulator |= value << bits;
            bits += 3;
            while (bits >= 8) {
                packed.append(char(accumulator & 0xff));
                accumulator >>= 8;
                bits -= 8;
            }
        };
        const int pixels = size.width() * size.height();
        for (int pixel = 0; pixel < pixels; ++pixel) {
            if (pixel % 2 == 0)
                code(4);
            code(quint32(frame % 4));
        }
        // After the clear code 4 and colour codes 0 to 3, code 5 ends the image data; a partly
        // filled last byte is flushed below.
        code(5);
        if (bits > 0)
            packed.append(char(accumulator & 0xff));
        // The data goes out in sub-blocks of at most 255 bytes, each after its length byte; the
        // zero byte after the loop ends the frame's data.
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const QByteArray block = packed.mid(at, 255);
            gif.append(char(block.size()));
            gif += block;
        }
        gif.append('\x00');
    }
    gif.append('\x3b');
    return gif;
}

} // namespace AnimationFixtures
