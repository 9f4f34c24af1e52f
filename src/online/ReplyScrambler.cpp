/*
 * Reversible hex scrambling of the version-check reply, plus parsing of that reply. Scramble
 * writes the seed and then one value for each character, each chained to the value before it and
 * XOR-ed with the key byte at that character's position. Descramble walks the pairs in the same
 * order and undoes each step. TCheckReply::Read bounds and trims the body, descrambles it, and
 * maps the first word to a VersionCheck code and the second to the download address.
 */
#include "ReplyScrambler.h"

#include "OnlineConstants.h"

#include <QList>

namespace {

int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    // -1 marks a character that is not a hex digit; both cases of letters are accepted.
    return -1;
}

} // namespace

TReplyScrambler::TReplyScrambler(QByteArray key) : key(std::move(key)) {}

TReplyScrambler TReplyScrambler::Vendor()
{
    // The explicit length makes the key exactly ReplyKeyLength bytes.
    return TReplyScrambler(QByteArray(OnlineConstant::ReplyKey, OnlineConstant::ReplyKeyLength));
}

std::optional<QByteArray> TReplyScrambler::Descramble(const QByteArray& scrambled) const
{
    // An empty key is refused because the key index below takes a remainder by its size.
    if (scrambled.isEmpty() || scrambled.size() % 2 != 0 || key.isEmpty())
        return std::nullopt;
    QByteArray text;
    text.reserve(scrambled.size() / 2);
    // -1 means the seed has not been read yet; the seed gives no character. So two digits decode
    // to an empty text.
    int previous = -1;
    for (qsizetype at = 0; at < scrambled.size(); at += 2) {
        const int high = HexValue(scrambled[at]);
        const int low = HexValue(scrambled[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const int value = high * 16 + low;
        if (previous >= 0) {
            // at / 2 - 1 is the position of the character, so the key byte matches the one
            // Scramble used at that position.
            const int mixed = value ^ quint8(key[(at / 2 - 1) % key.size()]);
            int code = mixed - previous;
            // Undoes the modulo 255 in Scramble. With previous 200 and character 100, Scramble
            // gives (300 % 255) = 45 before the XOR; here 45 - 200 = -155, plus 255 gives 100.
            if (code <= 0)
                code += 255;
            text.append(char(code));
        }
        previous = value;
    }
    return text;
}

QByteArray TReplyScrambler::Scramble(const QByteArray& text, quint8 seed) const
{
    // Descrambling turns a difference of 0 into 255, so a code-0 character would come back as 255.
    if (key.isEmpty() || text.contains('\0'))
        return {};
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    auto put = [&](int value) {
        out.append(digits[value >> 4]);
        out.append(digits[value & 15]);
    };
    // The seed goes out unmixed as the first pair.
    put(seed);
    int previous = seed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With seed 16, character 'A' (65) and key byte k, this gives (16 + 65) % 255 = 81, XOR k;
        // Descramble XORs k back and gets 81 - 16 = 65.
        previous = ((previous + quint8(text[i])) % 255) ^ quint8(key[i % key.size()]);
        put(previous);
    }
    return out;
}

TCheckReply TCheckReply::Read(const QByteArray& body, const TReplyScrambler& scrambler)
{
    TCheckReply reply;
    const QByteArray trimmed = body.trimmed();
    // A trimmed body of 1024 characters or more is refused, as is an empty one; Result stays
    // Failed.
    if (trimmed.isEmpty() || trimmed.size() >= OnlineConstant::MaxCheckReplyChars)
        return reply;
    const std::optional<QByteArray> text = scrambler.Descramble(trimmed);
    if (!text)
        return reply;
    // simplified folds runs of blanks into one space. value() yields an empty word when one is
    // missing, so "0005" alone gives Available with an empty address.
    const QList<QByteArray> tokens = text->simplified().split(' ');
    const QByteArray status = tokens.value(0);
    if (status == OnlineConstant::StatusLatest) {
        reply.Result = VersionCheck::Latest;
    } else if (status == OnlineConstant::StatusAvailable || status == OnlineConstant::StatusRequired) {
        reply.Result = status == OnlineConstant::StatusAvailable ? VersionCheck::Available : VersionCheck::Required;
        reply.DownloadUrl = QString::fromLatin1(tokens.value(1));
    }
    return reply;
}
