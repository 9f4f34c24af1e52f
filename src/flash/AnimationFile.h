#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What an animation file is, told from its first bytes alone: an SWF movie
// (plain, zlib- or LZMA-compressed), or an animated picture (GIF, PNG/APNG,
// WebP). Anything else is no animation and is never handed to a player.
class TAnimationFile
{
public:
    enum class Kind { None, Swf, Gif, Png, WebP };

    // Bytes enough to tell every kind apart.
    static constexpr int kHeaderBytes = 32;
    // Highest SWF version accepted; the format's versions stay far below it.
    static constexpr int kMaxSwfVersion = 64;
    // SWF files announce their uncompressed length; a movie beyond this is refused.
    static constexpr quint32 kMaxSwfLength = 256u * 1024u * 1024u;
    // Smallest SWF: the 8-byte header, a frame rectangle, frame rate and count.
    static constexpr quint32 kMinSwfLength = 13;

    // The kind of a file of fileSize bytes whose first bytes are header.
    static Kind Sniff(const QByteArray& header, qint64 fileSize);
    // Reads the file's first bytes; None when it cannot be read or is larger than maxBytes.
    static Kind SniffFile(const QString& path, qint64 maxBytes);
    // Kinds played by the picture player rather than the SWF player.
    static bool IsPicture(Kind kind) { return kind == Kind::Gif || kind == Kind::Png || kind == Kind::WebP; }
    static const char* Name(Kind kind);
};
