// Feeds arbitrary bytes to the reader of the information trailer at the end of
// a recording file, as bytes and as the tail of a file, and writes back what it read.

#include "record/RecordConstants.h"
#include "record/RecordInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir;
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // A trailer is exactly its size and starts with its magic: the input also
    // goes in as the fields after a valid magic, padded or cut to that size.
    using namespace RecordFormat::Trailer;
    QByteArray trailer = QByteArray(kMagic) + '\0' + bytes;
    trailer.resize(kSize, '\0');
    for (const QByteArray& candidate : {bytes, trailer}) {
        const auto info = TRecordInfo::FromBytes(candidate);
        if (!info)
            continue;
        (void)TRecordInfo::FromTime(info->Time);
        // Writing back what was read may cut texts that fill their field;
        // after that, writing and reading are stable.
        const auto once = TRecordInfo::FromBytes(info->ToBytes());
        if (!once)
            std::abort();
        const auto twice = TRecordInfo::FromBytes(once->ToBytes());
        if (!twice || twice->UserHandle != once->UserHandle || twice->PartnerHandle != once->PartnerHandle ||
            twice->FileName != once->FileName || twice->Note != once->Note || twice->Duration != once->Duration ||
            twice->AudioSize != once->AudioSize || twice->CallType != once->CallType)
            std::abort();
    }
    QFile file(folder->filePath("recording"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        (void)TRecordInfo::ReadFromFile(file.fileName());
    }
    return 0;
}
