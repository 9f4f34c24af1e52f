#pragma once

#include "net/HttpClient.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QProgressBar;
class TDownloadEmotionControl;
class TDownloadEmotionThread;
class TEventSource;

// The window that installs a sound from a link: it downloads the file on a
// worker thread into a temporary file, checks that it is a library entry,
// copies it into the library folder and adds it to the list. Its status line
// tells how the download goes and offers retry and close links (hub message
// 1133). One window a request; it frees itself when closed.
class TFormDownloadEmotion : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kWindowClassName = "tHHEmotionsInstallForm";

    explicit TFormDownloadEmotion(QWidget* parent = nullptr);
    ~TFormDownloadEmotion() override;

    // Creates, shows and starts a window for the URL.
    static TFormDownloadEmotion* OpenDownload(const QString& url);
    // The client bounds the downloads of new windows use (tests shorten them).
    static void SetClientOptions(std::function<THttpClient::TOptions()> options);

    void StartDownload(const QString& url);
    // Ends the transfer; the window stays and offers a retry.
    void CancelDownload();
    bool IsDownloading() const { return downloading; }

    QString Url() const { return url; }
    QString TempFile() const { return tempFile; }
    QString TargetFile() const { return targetFile; }
    qint64 TotalSize() const { return totalSize; }
    qint64 Received() const { return received; }
    TDownloadEmotionControl* StatusControl() const { return statusControl; }
    QProgressBar* ProgressBar() const { return progressBar; }
    // The highest progress position shown so far.
    int HighestProgress() const { return highestProgress; }

    // The library file name a URL gives: its last path part reduced to safe
    // characters, with a sound extension (soundKind picks it when missing).
    static QString TargetNameFor(const QString& url, quint8 soundKind);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyTexts();
    void OnProgress(quint64 download, int code, qint64 value);
    void Ended(bool incomplete);
    void Failed();
    void Install();
    void StopThread();
    void SetStatus(quint16 text);

    QString url;
    QString tempFile;
    QString targetFile;
    qint64 totalSize = 0;
    qint64 received = 0;
    int highestProgress = 0;
    bool downloading = false;
    bool cancelRequested = false;
    quint64 downloadNumber = 0;
    TDownloadEmotionControl* statusControl = nullptr;
    QProgressBar* progressBar = nullptr;
    std::unique_ptr<TDownloadEmotionThread> thread;
    std::unique_ptr<TEventSource> events;
};
