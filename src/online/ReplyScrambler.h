#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The scrambling of the version check's reply: two upper-case hex digits a
// value, the first a random seed, each next one a character chained to the
// value before it and mixed with a 14-character key used cyclically.
class TReplyScrambler
{
public:
    explicit TReplyScrambler(QByteArray key);

    // The characters of a scrambled reply, or nothing when the text is not an
    // even count of hex digits (an empty text included).
    std::optional<QByteArray> Descramble(const QByteArray& scrambled) const;
    // What the server sends for text with the given seed; characters of code 0
    // cannot be carried and make the result empty.
    QByteArray Scramble(const QByteArray& text, quint8 seed) const;

    // The key shared with the vendor's server.
    static TReplyScrambler Vendor();

private:
    QByteArray key;
};

// What one check reply says.
struct TCheckReply
{
    int Result = 0; // a VersionCheck code: Failed, Latest, Available or Required
    QString DownloadUrl;

    // Reads a reply body as the server sent it: blanks at both ends removed,
    // non-empty and shorter than 1024 characters, descrambled, then a status
    // word and, for a newer version, the download address.
    static TCheckReply Read(const QByteArray& body, const TReplyScrambler& scrambler = TReplyScrambler::Vendor());
};
