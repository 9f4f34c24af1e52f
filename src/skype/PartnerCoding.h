#pragma once

#include <QByteArray>
#include <QString>

// The text encoding of file data on the partner channel: 64 symbols, six bits
// each, most significant bit first, no fill symbol.
namespace PartnerCoding {
QByteArray Encode(const QByteArray& bytes);
// Stops at the first character outside the alphabet, keeping what came before.
QByteArray Decode(const QByteArray& text);
// A received name as a plain file name (no folders, not "." or ".."), or empty
// when nothing usable is left.
QString SafeFileName(const QString& announced);
} // namespace PartnerCoding
