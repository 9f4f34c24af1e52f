// Feeds arbitrary text to the reader of the server's message list and picks
// messages from what it read, as the rotating displays do.

#include "online/ServerMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).trimmed();
    TServerMessageGroups groups;
    const TServerMessages::TParse parse = TServerMessages::Parse(reply, groups);
    int messages = 0;
    for (const auto& group : groups)
        messages += int(group.size());
    if ((parse == TServerMessages::TParse::Messages) != (messages > 0))
        std::abort();
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 30));
    for (int index : {0, 1, 2, 5, 1000, -1}) {
        const TServerMessageChoice choice = TServerMessages::Pick(groups, index, now);
        if (choice.ValidCount < 0 || choice.ValidCount > messages)
            std::abort();
        // A pick is always at an index inside the rotation, or shows nothing.
        if (!choice.Text.isEmpty() && (choice.Index < 0 || choice.Index >= choice.ValidCount))
            std::abort();
    }
    return 0;
}
