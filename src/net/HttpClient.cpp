/*
 * Performs one blocking HTTP or HTTPS GET with libcurl and streams the body into a QIODevice. Get
 * sets up an easy handle with the limits from TOptions and a TTransfer that both callbacks share.
 * WriteBody enforces the byte bound, writes to the sink and reports Started and Progress, while
 * OnProgress polls the cancel flag. When the transfer ends, Get turns the flags, the curl code and
 * the HTTP status into one TOutcome.
 */
#include "HttpClient.h"

#include <QBuffer>
#include <QIODevice>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {

// Lives on Get's stack while curl_easy_perform runs; both callbacks reach it through their user
// pointer.
struct TTransfer
{
    CURL* curl = nullptr;
    QIODevice* sink = nullptr;
    const THttpClient::TEvents* events = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    qint64 maxBytes = 0;
    qint64 received = 0;
    // Stays -1 until the body begins, and also when the server announces no length.
    qint64 expected = -1;
    bool started = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool sinkFailed = false;
    bool connectingTold = false;
};

void GlobalInit()
{
    // call_once makes concurrent first calls from several worker threads initialise libcurl
    // exactly once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<TTransfer*>(user);
    const qint64 bytes = qint64(size * count);
    if (!transfer.started) {
        // Only answers that are the body itself reach here: the headers of a
        // redirect or an error are not written.
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        transfer.expected = length >= 0 ? qint64(length) : -1;
        transfer.started = true;
        // A body announced above the bound is refused before any byte is written. Returning fewer
        // bytes than were passed makes libcurl abort the transfer.
        if (transfer.expected > transfer.maxBytes) {
            transfer.tooLarge = true;
            return 0;
        }
        if (transfer.events && transfer.events->Started)
            transfer.events->Started(transfer.expected);
    }
    // This also bounds bodies with no announced length. Example: with a 50 MiB bound and 52428700
    // bytes already received, a 16384-byte chunk would go over, so it is refused.
    if (transfer.received + bytes > transfer.maxBytes) {
        transfer.tooLarge = true;
        return 0;
    }
    // A sink that takes fewer bytes than given aborts the transfer, and Get reports this as
    // Failed.
    if (transfer.sink->write(data, bytes) != bytes) {
        transfer.sinkFailed = true;
        return 0;
    }
    transfer.received += bytes;
    if (transfer.events && transfer.events->Progress)
        transfer.events->Progress(transfer.received);
    return size_t(bytes);
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<TTransfer*>(user);
    // A non-zero return makes libcurl abort the transfer; the flag tells Get that the abort was a
    // cancel.
    if (transfer.cancel && transfer.cancel->load()) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

THttpClient::THttpClient() : options() {}

THttpClient::THttpClient(TOptions options) : options(std::move(options)) {}

bool THttpClient::IsAllowedUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

const char* THttpClient::OutcomeName(TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Complete:
        return "complete";
    case TOutcome::Incomplete:
        return "incomplete";
    case TOutcome::Cancelled:
        return "cancelled";
    case TOutcome::TooLarge:
        return "too large";
    case TOutcome::Refused:
        return "refused";
    case TOutcome::Stalled:
        return "stalled";
    case TOutcome::Failed:
        return "failed";
    }
    // Reached only for a value outside the enum.
    return "failed";
}

THttpClient::TResult THttpClient::Get(const QString& url, QIODevice& sink, const TEvents& events,
                                      const std::atomic<bool>* cancel) const
{
    TResult result;
    if (!IsAllowedUrl(url)) {
        result.Outcome = TOutcome::Refused;
        result.Error = QStringLiteral("only http and https addresses are downloaded");
        return result;
    }
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.Error = QStringLiteral("the HTTP client could not be set up");
        return result;
    }
    TTransfer transfer;
    transfer.curl = curl;
    transfer.sink = &sink;
    transfer.events = &events;
    transfer.cancel = cancel;
    transfer.maxBytes = options.MaxBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = QUrl(url, QUrl::StrictMode).toEncoded();
    const QByteArray caFile = options.CaFile.toLocal8Bit();

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(options.MaxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.ConnectTimeoutSeconds));
    // A transfer slower than 1 byte per second for StallTimeoutSeconds seconds ends with a
    // timeout, which Get reports as Stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(options.StallTimeoutSeconds));
    // Lets libcurl itself refuse a size the server announces above the bound; WriteBody still
    // guards bodies of unknown length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.MaxBytes));
    // Without this option, libcurl may use signals for its timeouts, which a program running
    // several threads cannot allow.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An HTTP status of 400 or above ends the transfer with an error before any body is written,
    // which Get reports as Failed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quorvix");
    // errorText must stay valid until curl_easy_cleanup; when filled, it holds a more detailed
    // message than curl_easy_strerror.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    if (events.Connecting)
        events.Connecting();
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // The status must be read before cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    result.HttpStatus = int(status);
    result.Received = transfer.received;
    result.Expected = transfer.expected;
    result.Error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    // A cancel or a refused chunk also ends with an error code of its own, so the flags are
    // checked before the code.
    if (transfer.cancelled) {
        result.Outcome = TOutcome::Cancelled;
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.Outcome = TOutcome::TooLarge;
    } else if (code == CURLE_OK) {
        // Example: announced 1000 and received 1000 gives Complete, while received 800 with
        // CURLE_OK gives Incomplete. With no announced length, whatever arrived counts as
        // Complete.
        result.Outcome = transfer.expected < 0 || transfer.received == transfer.expected ? TOutcome::Complete
                                                                                       : TOutcome::Incomplete;
        if (result.Outcome == TOutcome::Complete)
            result.Error.clear();
    } else if (code == CURLE_PARTIAL_FILE) {
        result.Outcome = TOutcome::Incomplete;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS) {
        result.Outcome = TOutcome::Refused;
    } else if (code == CURLE_OPERATION_TIMEDOUT && transfer.started) {
        result.Outcome = TOutcome::Stalled;
    } else if (code == CURLE_OPERATION_TIMEDOUT && status != 0) {
        // Answered, then nothing more: the body never began.
        result.Outcome = TOutcome::Stalled;
    } else {
        // This also covers a sink that refused bytes and HTTP error statuses.
        result.Outcome = TOutcome::Failed;
    }
    return result;
}

THttpClient::TResult THttpClient::GetText(const QString& url, QByteArray& body, const std::atomic<bool>* cancel) const
{
    // Earlier content is discarded. No events are reported, and the body grows at most to
    // MaxBytes.
    body.clear();
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    return Get(url, buffer, {}, cancel);
}
