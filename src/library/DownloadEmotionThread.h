#pragma once

#include "net/HttpClient.h"

#include <QString>
#include <QThread>
#include <atomic>

// Downloads one library sound into a temporary file, off the main thread, and
// reports how it goes with the progress codes of the install window (emitted
// on this thread; connect them queued):
//   1 connecting, 3 transfer started (announced length, 0 when none),
//   4 bytes so far, 5 ended (0 complete, 1 incomplete or cancelled),
//   6 the file could not be created or the request failed.
// A transfer that does not end complete leaves no temporary file behind.
class TDownloadEmotionThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kConnecting = 1;
    static constexpr int kClosed = 2;
    static constexpr int kStarted = 3;
    static constexpr int kProgress = 4;
    static constexpr int kEnded = 5;
    static constexpr int kFailed = 6;

    TDownloadEmotionThread(const QString& url, const QString& tempFile,
                           THttpClient::TOptions options = DefaultOptions(), QObject* parent = nullptr);
    ~TDownloadEmotionThread() override;

    // The transfer ends at its next progress report (within a second).
    void Cancel() { cancelled.store(true); }
    bool IsCancelled() const { return cancelled.load(); }
    QString Url() const { return url; }
    QString TempFile() const { return tempFile; }
    // Valid once finished.
    THttpClient::TResult Result() const { return result; }

    // The library's bounds: http and https only, 50 MB, 5 redirects, time-outs.
    static THttpClient::TOptions DefaultOptions();
    // A new temporary file name: the date and time, ".qrx", made unique.
    static QString NewTempFileName();

signals:
    void progress(int code, qint64 value);

protected:
    void run() override;

private:
    QString url;
    QString tempFile;
    THttpClient::TOptions options;
    std::atomic<bool> cancelled{false};
    THttpClient::TResult result;
};
