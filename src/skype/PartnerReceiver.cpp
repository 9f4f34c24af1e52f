/*
 * Rebuilds one file at a time from the texts a partner sends. Process routes each text: an
 * announcement opens a new file in the folder, data texts are decoded and appended while a file is
 * open, and the finish marker closes the file after checking its size. Fail closes and removes the
 * unfinished file and resets the counters, with or without a report. Start, progress, done and
 * failure reach the reporter as "handle path" or "handle percent" texts.
 */
#include "PartnerReceiver.h"

#include "PartnerCoding.h"
#include "SkypeConstants.h"
#include "hub/HubMessages.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

TPartnerReceiver::TPartnerReceiver(const QString& handle, const QString& folder, Reporter report,
                                   Acceptance accepting)
    : handle(handle), folder(folder), report(std::move(report)), accepting(std::move(accepting))
{
}

TPartnerReceiver::~TPartnerReceiver()
{
    // Destroyed mid-file, the partial file is removed without a report.
    if (receiving)
        Fail(false);
}

void TPartnerReceiver::Report(int kind, const QString& text) const
{
    if (report)
        report(kind, text);
}

void TPartnerReceiver::Process(const QByteArray& text)
{
    if (text.startsWith(PartnerWire::kSendingFilePrefix))
        StartFile(text);
    else if (text == PartnerWire::kFinishedSending)
        FinishFile();
    else if (text == PartnerWire::kTestData || text == PartnerWire::kFuncClosed)
        return;
    else if (receiving)
        AppendData(text);
}

void TPartnerReceiver::Abandon()
{
    if (receiving)
        Fail(true);
}

void TPartnerReceiver::StartFile(const QByteArray& text)
{
    // A new announcement ends an unfinished file, which is then incomplete.
    if (receiving)
        Fail(true);
    // Counters are reset before parsing, so a rejected announcement leaves no leftover totals.
    totalSize = 0;
    received = 0;

    const QByteArray rest = text.mid(PartnerWire::kSendingFilePrefix.size());
    const QString name = PartnerCoding::SafeFileName(QString::fromUtf8(rest.left(rest.indexOf(';'))));
    const qsizetype sizeAt = text.indexOf(PartnerWire::kSizeField);
    bool isNumber = false;
    // A missing size field gives -1 and non-numeric text leaves isNumber false; both are rejected.
    const qint64 size =
        sizeAt < 0 ? -1 : text.mid(sizeAt + PartnerWire::kSizeField.size()).trimmed().toLongLong(&isNumber);
    // The acceptance callback runs only after the name and size pass, so it is asked only for
    // announcements that could be received.
    if (name.isEmpty() || !isNumber || size < 0 || size > PartnerWire::kMaxFileBytes || (accepting && !accepting()))
        return; // the data that follows is dropped

    path = folder + name;
    if (!CreateFile(name)) {
        Report(HubMessage::CopyDataPartnerFileFailed, handle + QLatin1Char(' ') + path);
        return;
    }
    totalSize = size;
    receiving = true;
    Report(HubMessage::CopyDataPartnerFileStart, handle + QLatin1Char(' ') + path);
}

bool TPartnerReceiver::CreateFile(const QString& name)
{
    // The name is resolved inside the directory through a descriptor, so unlinkat and openat both
    // act on that same directory.
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    const QByteArray native = QFile::encodeName(name);
    // Two announcements of one name: the later file replaces the earlier one.
    int descriptor = -1;
    if (::unlinkat(directory, native.constData(), 0) == 0 || errno == ENOENT)
        descriptor = ::openat(directory, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    ::close(directory);
    if (descriptor < 0)
        return false;
    // Unbuffered makes write errors show in AppendData's byte count. AutoCloseHandle hands the
    // descriptor to QFile, which closes it on close.
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

void TPartnerReceiver::AppendData(const QByteArray& text)
{
    QByteArray bytes = PartnerCoding::Decode(text);
    // Nothing beyond the announced size is written.
    bytes.truncate(qMax<qint64>(0, totalSize - received));
    if (!bytes.isEmpty() && file.write(bytes) != bytes.size()) {
        Fail(true);
        return;
    }
    received += bytes.size();
    // Rounded to the nearest percent: 1 of 3 gives 33. An announced size of 0 reports 100.
    const int percent = totalSize == 0 ? 100 : int(std::nearbyint(double(received) / double(totalSize) * 100.0));
    Report(HubMessage::CopyDataPartnerFileProgress, QStringLiteral("%1 %2").arg(handle).arg(percent));
}

void TPartnerReceiver::FinishFile()
{
    if (!receiving)
        return;
    // A short file fails even though the finish marker arrived.
    if (received < totalSize) {
        Fail(true);
        return;
    }
    file.close();
    // Close flushes, so the error check must come after it.
    const bool written = file.error() == QFileDevice::NoError;
    if (!written) {
        Fail(true);
        return;
    }
    receiving = false;
    totalSize = 0;
    received = 0;
    Report(HubMessage::CopyDataPartnerFileDone, handle + QLatin1Char(' ') + path);
}

void TPartnerReceiver::Fail(bool report)
{
    file.close();
    // The name in the folder, whatever it is now; a link is removed, not followed.
    ::unlink(QFile::encodeName(path).constData());
    receiving = false;
    totalSize = 0;
    received = 0;
    if (report)
        Report(HubMessage::CopyDataPartnerFileFailed, handle + QLatin1Char(' ') + path);
}
