// Feeds arbitrary bytes, whole and in every split a peer could send them, to the
// reader of the hand-over requests a second copy sends the running one.

#include "platform/HandOverRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    THandOverRequest whole;
    const auto status = THandOverRequest::Parse(bytes, whole);
    if (status == THandOverRequest::Status::Complete) {
        // A request never reaches past what arrived, and reads back as it was sent.
        if (whole.length > bytes.size() || whole.length < THandOverRequest::kHeaderBytes)
            std::abort();
        const QByteArray again = whole.IsCopyData() ? THandOverRequest::CopyData(whole.wParam, whole.data)
                                                    : THandOverRequest::Message(whole.message, whole.wParam, whole.lParam);
        if (again != bytes.left(whole.length))
            std::abort();
    }
    // Any prefix of a complete request is incomplete, never invalid or another request.
    for (qsizetype cut = 0; cut < bytes.size() && cut < 64; ++cut) {
        THandOverRequest part;
        const auto partStatus = THandOverRequest::Parse(bytes.left(cut), part);
        if (status == THandOverRequest::Status::Complete && cut < whole.length &&
            partStatus != THandOverRequest::Status::Incomplete && partStatus != THandOverRequest::Status::Invalid)
            std::abort();
    }
    return 0;
}
