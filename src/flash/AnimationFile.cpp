#include "AnimationFile.h"

#include <QFile>
#include <QtEndian>

namespace {

bool StartsWith(const QByteArray& bytes, const char* prefix, int length)
{
    return bytes.size() >= length && std::equal(prefix, prefix + length, bytes.constData());
}

TAnimationFile::Kind SniffSwf(const QByteArray& header, qint64 fileSize)
{
    using Kind = TAnimationFile::Kind;
    if (header.size() < 8)
        return Kind::None;
    const char compression = header.at(0);
    if ((compression != 'F' && compression != 'C' && compression != 'Z') || header.at(1) != 'W' || header.at(2) != 'S')
        return Kind::None;
    const int version = quint8(header.at(3));
    const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
    if (version < 1 || version > TAnimationFile::kMaxSwfVersion || length < TAnimationFile::kMinSwfLength ||
        length > TAnimationFile::kMaxSwfLength)
        return Kind::None;
    // A plain movie holds every byte it announces; a shorter file was cut off.
    if (compression == 'F' && qint64(length) > fileSize)
        return Kind::None;
    // Zlib streams start with a header whose check bits make it a multiple of 31.
    if (compression == 'C') {
        if (header.size() < 10 || (quint8(header.at(8)) & 0x0f) != 8 ||
            ((quint8(header.at(8)) << 8) | quint8(header.at(9))) % 31 != 0)
            return Kind::None;
    }
    // The LZMA form stores its compressed length and five property bytes after the header.
    if (compression == 'Z' && header.size() < 17)
        return Kind::None;
    return Kind::Swf;
}

} // namespace

TAnimationFile::Kind TAnimationFile::Sniff(const QByteArray& header, qint64 fileSize)
{
    if (fileSize < header.size())
        fileSize = header.size();
    if (const Kind swf = SniffSwf(header, fileSize); swf != Kind::None)
        return swf;
    if (StartsWith(header, "GIF87a", 6) || StartsWith(header, "GIF89a", 6))
        return header.size() >= 13 ? Kind::Gif : Kind::None;
    // The PNG signature, then the IHDR chunk that must come first.
    if (StartsWith(header, "\x89PNG\r\n\x1a\n", 8))
        return header.size() >= 16 && header.mid(12, 4) == "IHDR" ? Kind::Png : Kind::None;
    if (StartsWith(header, "RIFF", 4) && header.size() >= 16 && header.mid(8, 4) == "WEBP") {
        const QByteArray chunk = header.mid(12, 4);
        return chunk == "VP8 " || chunk == "VP8L" || chunk == "VP8X" ? Kind::WebP : Kind::None;
    }
    return Kind::None;
}

TAnimationFile::Kind TAnimationFile::SniffFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return Kind::None;
    return Sniff(file.read(kHeaderBytes), file.size());
}

const char* TAnimationFile::Name(Kind kind)
{
    switch (kind) {
    case Kind::Swf:
        return "SWF";
    case Kind::Gif:
        return "GIF";
    case Kind::Png:
        return "PNG";
    case Kind::WebP:
        return "WebP";
    case Kind::None:
        break;
    }
    return "none";
}
