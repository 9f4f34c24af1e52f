#pragma once

#include "OnlineWorker.h"
#include "net/HttpClient.h"

#include <QMutex>
#include <QString>

// Downloads the installer of a newer version. The bytes go to a new file in
// the temporary folder; a whole installer is then moved into the download
// folder under a plain name made from the address. It is never run. Progress
// is posted as hub message 1102 (see UpgradeProgress); a cancelled download
// posts nothing more and leaves its partial file in the temporary folder.
class TUpgradeThread : public TOnlineWorker
{
    Q_OBJECT
public:
    struct TSettings
    {
        QString Url;
        QString TempFile;       // created new; an existing file is never written
        QString DownloadFolder; // where the whole installer is put
        THttpClient::TOptions Http;
    };

    TUpgradeThread(TSettings settings, TEventManager* hub, QObject* parent = nullptr);
    ~TUpgradeThread() override;

    void Cancel() { Stop(); }
    bool IsCancelled() const { return StopRequested(); }
    const TSettings& Settings() const { return settings; }
    // Where the whole installer was saved; empty until then.
    QString SavedFile() const;
    qint64 Total() const { return total.load(); }
    qint64 Received() const { return received.load(); }

    // A new name in the temporary folder: 22 random hex digits and ".part",
    // made unique with "(n)".
    static QString NewTempFileName();
    // The last part of the address's path reduced to letters, digits, "." "_"
    // and "-", never starting with a dot or a dash; a fixed name when nothing
    // is left.
    static QString SafeFileName(const QString& url);
    // The user's download folder.
    static QString DefaultDownloadFolder();

protected:
    void run() override;

private:
    void Download();

    TSettings settings;
    std::atomic<qint64> total{-1};
    std::atomic<qint64> received{0};
    mutable QMutex lock;
    QString savedFile;
};
