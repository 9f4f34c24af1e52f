#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

// The receiving side of one partner's file transfers: an announcement, data
// texts and the end word become a file in the folder of received files.
//
// A file is created afresh for each announcement: an entry of that name is
// removed first (a link itself, never what it points to) and the file is made
// with O_EXCL | O_NOFOLLOW, so nothing outside the folder is ever written. A
// file that does not end whole (fewer bytes than announced at the end word, a
// new announcement before the end, a failed write, a peer cut off) is reported
// failed and removed.
class TPartnerReceiver
{
public:
    // kind: the hub's copy-data kind (start, progress, done, failed); text: its payload.
    using Reporter = std::function<void(int kind, const QString& text)>;
    // Asked at each announcement: false drops the file.
    using Acceptance = std::function<bool()>;

    // folder ends with a separator.
    TPartnerReceiver(const QString& handle, const QString& folder, Reporter report, Acceptance accepting);
    // An unfinished file is removed without a report.
    ~TPartnerReceiver();
    TPartnerReceiver(const TPartnerReceiver&) = delete;
    TPartnerReceiver& operator=(const TPartnerReceiver&) = delete;

    void Process(const QByteArray& text);
    // The file being received will not be finished: reported failed and removed.
    void Abandon();
    bool Receiving() const { return receiving; }

private:
    void StartFile(const QByteArray& text);
    void FinishFile();
    void AppendData(const QByteArray& text);
    bool CreateFile(const QString& name);
    void Fail(bool report);
    void Report(int kind, const QString& text) const;

    const QString handle;
    const QString folder;
    Reporter report;
    Acceptance accepting;

    bool receiving = false;
    QFile file;
    QString path;
    qint64 totalSize = 0;
    qint64 received = 0;
};
