#pragma once

#include <QtGlobal>

// The sound library's entry file format and the figures its readers, writers
// and downloads rely on. All integers in the file are little-endian.
namespace Library {

// The description record appended to every entry file.
constexpr int kRecordSize = 1122;
constexpr int kMagicOffset = 0;
constexpr int kMagicSize = 4;
constexpr int kAltTipOffset = 4;
constexpr int kAltTipSize = 256; // UTF-16, NUL-terminated: 127 characters at most
constexpr int kTipOffset = 260;
constexpr int kTipSize = 256;
constexpr int kText1Offset = 516;
constexpr int kText1Size = 64; // 8-bit, NUL-terminated
constexpr int kText2Offset = 580;
constexpr int kText2Size = 16;
constexpr int kFilePathOffset = 596;
constexpr int kFilePathSize = 512; // UTF-16, NUL-terminated: 255 characters at most
constexpr int kSoundKindOffset = 1108;
constexpr int kPictureKindOffset = 1109;
constexpr int kPictureSizeOffset = 1110;
constexpr int kPictureRefOffset = 1114;
constexpr int kDataSizeOffset = 1118;
constexpr char kMagic[] = "QRX0";

// Kinds of the sound by its file's extension.
constexpr quint8 kSoundOther = 0;
constexpr quint8 kSoundOgg = 1;
constexpr quint8 kSoundWav = 2;
constexpr quint8 kSoundMp3 = 3;
constexpr quint8 kSoundFlac = 4;
constexpr quint8 kSoundWma = 5;

// Kinds of the picture by its file's extension.
constexpr quint8 kPictureNone = 0;
constexpr quint8 kPictureIcon = 1;
constexpr quint8 kPictureJpeg = 2;
constexpr quint8 kPictureBitmap = 3;
constexpr quint8 kPicturePng = 4;

// A picture is a small thumbnail; anything larger is not a picture of an entry,
// and reading it would only cost memory.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

// Hub message 1129: first parameter 0 loading started (list emptied), 1 ready
// or changed with the entry count as second parameter.
constexpr int kLibraryLoading = 0;
constexpr int kLibraryReady = 1;

// The grid: cells of 35 x 35 pixels, twelve to a row.
constexpr int kGridColumns = 12;
constexpr int kCellSize = 35;
// Pictures of the interface: the default sound picture and the deleted cell.
constexpr int kDefaultSoundImage = 1041;
constexpr int kEmptyCellImage = 1054;

// Downloads: at most this many bytes, at most this many redirects, only http
// and https; a file of kMinDownloadBytes - 1 bytes or less is not an entry.
constexpr qint64 kMaxDownloadBytes = 50 * 1024 * 1024;
constexpr qint64 kMinDownloadBytes = 6145;
constexpr int kMaxRedirects = 5;
constexpr int kConnectTimeoutSeconds = 15;
constexpr int kStallTimeoutSeconds = 30;
// Extension of a download's temporary file.
constexpr char kDownloadExtension[] = ".qrx";

// Hub message 1133: what the install window's links ask.
constexpr int kDownloadRetry = 0;
constexpr int kDownloadClose = 1;

} // namespace Library
