// Feeds arbitrary bytes to the reader of the version check's reply: the
// descrambler and the status it finds.

#include "online/OnlineConstants.h"
#include "online/ReplyScrambler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TReplyScrambler scrambler = TReplyScrambler::Vendor();
    const std::optional<QByteArray> text = scrambler.Descramble(bytes);
    if (text) {
        // One character for every two digits after the seed.
        if (text->size() != bytes.size() / 2 - 1)
            std::abort();
        // What the server scrambles comes back as it was (zero and 255 are no
        // characters of a reply).
        if (!text->contains('\0') && !text->contains(char(255))) {
            const quint8 seed = quint8(bytes.left(2).toUInt(nullptr, 16));
            if (scrambler.Descramble(scrambler.Scramble(*text, seed)) != *text)
                std::abort();
        }
    }
    const TCheckReply reply = TCheckReply::Read(bytes);
    if (reply.Result != VersionCheck::Failed && reply.Result != VersionCheck::Latest &&
        reply.Result != VersionCheck::Available && reply.Result != VersionCheck::Required)
        std::abort();
    if (reply.Result == VersionCheck::Failed && !reply.DownloadUrl.isEmpty())
        std::abort();
    if (bytes.trimmed().size() >= OnlineConstant::MaxCheckReplyChars && reply.Result != VersionCheck::Failed)
        std::abort();
    return 0;
}
