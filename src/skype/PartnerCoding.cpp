/*
 * The partner channel's text coding and file-name cleaning. Encode and Decode run a bit
 * accumulator over a 64-symbol alphabet, six bits per symbol, most significant bit first. Each
 * text is coded on its own, so the bits of a final partial symbol are dropped when that text is
 * decoded.
 */
#include "PartnerCoding.h"

#include <QChar>

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

// The inverse of kAlphabet: digits give 0 to 9, 'A' to 'Z' give 10 to 35, 'a' to 'z' give 36 to
// 61, '+' gives 62 and '/' gives 63. Anything else gives -1.
int SymbolValue(char symbol)
{
    if (symbol >= '0' && symbol <= '9')
        return symbol - '0';
    if (symbol >= 'A' && symbol <= 'Z')
        return symbol - 'A' + 10;
    if (symbol >= 'a' && symbol <= 'z')
        return symbol - 'a' + 36;
    if (symbol == '+')
        return 62;
    if (symbol == '/')
        return 63;
    return -1;
}

// Longest file name most file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

} // namespace

QByteArray PartnerCoding::Encode(const QByteArray& bytes)
{
    QByteArray text;
    // This is the number of symbols rounded up: one byte gives (8 + 5) / 6 = 2.
    text.reserve((bytes.size() * 8 + 5) / 6);
    quint32 accumulator = 0;
    int bits = 0;
    for (const char byte : bytes) {
        accumulator = (accumulator << 8) | quint8(byte);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.append(kAlphabet[(accumulator >> bits) & 0x3F]);
            // The bits already emitted are masked off, so no more than 13 bits are ever held.
            accumulator &= (1u << bits) - 1;
        }
    }
    if (bits > 0)
        text.append(kAlphabet[(accumulator << (6 - bits)) & 0x3F]);
    return text;
}

QByteArray PartnerCoding::Decode(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 6 / 8);
    quint32 accumulator = 0;
    int bits = 0;
    for (const char symbol : text) {
        const int value = SymbolValue(symbol);
        if (value < 0)
            break;
        accumulator = (accumulator << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Decoding "/m": 63 then 48 makes 4080 in 12 bits; the top 8 bits give 0xFF and the
            // leftover 4 zero bits are discarded.
            bytes.append(char((accumulator >> bits) & 0xFF));
            accumulator &= (1u << bits) - 1;
        }
    }
    return bytes;
}

QString PartnerCoding::SafeFileName(const QString& announced)
{
    // The last part after any separator a sender's system might use.
    QString name = announced.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    name.remove(QChar(0));
    for (QChar& character : name) {
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char('_');
    }
    name = name.trimmed();
    // The 255-byte limit counts the name's UTF-8 form, not its characters.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.toUtf8().size() > kMaxFileNameBytes)
        return {};
    return name;
}
