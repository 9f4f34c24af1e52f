// Feeds arbitrary bytes to the reader of SKLG language tables: every offset and
// length the table names must be checked before it is used.

#include "app/LanguageManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tLanguageTable table(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const quint32 count = table.EntryCount();
    if (count > size)
        std::abort(); // more index entries than bytes
    for (quint32 number = 0; number < count && number < 4096; ++number)
        (void)table.Text(number);
    for (const quint32 number : {quint32(0), count, count + 1, quint32(0x7FFFFFFF), quint32(0xFFFFFFFF)})
        (void)table.Text(number);
    return 0;
}
