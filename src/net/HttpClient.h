#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class QIODevice;

// A blocking HTTP GET with libcurl, for worker threads: the program's one
// client of the network. Only http and https are spoken, also after a
// redirect; TLS peers are verified; a connection that cannot be made in
// time, or a transfer that stalls, fails; a body larger than the bound is
// refused, whether or not the server announces it.
class THttpClient
{
public:
    enum class TOutcome {
        Complete,   // the whole body arrived (as announced, or up to the close when not)
        Incomplete, // the connection ended before the announced length
        Cancelled,  // the caller asked it to stop
        TooLarge,   // the body is above the bound
        Refused,    // a scheme other than http or https, or too many redirects
        Stalled,    // nothing arrived for the stall time
        Failed,     // no connection, a TLS or HTTP error, or the sink refused the bytes
    };

    struct TOptions
    {
        qint64 MaxBytes = 50 * 1024 * 1024;
        int MaxRedirects = 5;
        int ConnectTimeoutSeconds = 15;
        int StallTimeoutSeconds = 30;
        // An https peer is always verified; tests may name their own CA bundle.
        QString CaFile;
    };

    struct TEvents
    {
        std::function<void()> Connecting;
        // Once the body starts: the announced length, -1 when there is none.
        std::function<void(qint64 total)> Started;
        std::function<void(qint64 received)> Progress;
    };

    struct TResult
    {
        TOutcome Outcome = TOutcome::Failed;
        qint64 Expected = -1; // announced length, -1 when none
        qint64 Received = 0;
        int HttpStatus = 0;
        QString Error;
    };

    THttpClient();
    explicit THttpClient(TOptions options);

    // Writes the body of url into sink. cancel (may be null) is polled while
    // the transfer runs.
    TResult Get(const QString& url, QIODevice& sink, const TEvents& events = {},
                const std::atomic<bool>* cancel = nullptr) const;
    // A text body, for small replies; bound by MaxBytes too.
    TResult GetText(const QString& url, QByteArray& body, const std::atomic<bool>* cancel = nullptr) const;

    // Whether a URL may be asked for at all: http or https with a host.
    static bool IsAllowedUrl(const QString& url);

    static const char* OutcomeName(TOutcome outcome);

private:
    TOptions options;
};
