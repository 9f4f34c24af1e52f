/*
 * The registry of partner threads and the sending half of the file transfer. Lookups and changes
 * go through the lock, but pointers are used after it is released; partners leave the list only in
 * the destructor. Connection events come in through StreamReady, SetConnecting and
 * SetDisconnected, which update a partner or create and start one. SendFile writes a probe, then
 * an announcement, the encoded blocks and a finish marker straight to the partner's stream.
 */
#include "PartnerMgr.h"

#include "SkypeConstants.h"
#include "SkypeManager.h"
#include "hub/EventManager.h"

#include "app/LanguageManager.h"
#include "app/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <stdexcept>

TPartnerMgr::TPartnerMgr(TSkypeManager* skype, TEventManager& hub, const QString& folder)
    : skype(skype), hub(&hub), receivedFolder(folder)
{
}

TPartnerMgr::~TPartnerMgr()
{
    QList<TPartner*> dropped;
    {
        QMutexLocker guard(&lock);
        // The list is taken out under the lock, so nothing can find a partner while it is being
        // destroyed.
        dropped.swap(partners);
    }
    for (TPartner* partner : dropped)
        partner->requestInterruption();
    for (TPartner* partner : dropped)
        delete partner; // joins its thread
}

QString TPartnerMgr::ReceivedFolder() const
{
    QString folder = receivedFolder.isEmpty()
                         ? TUtils::GetDocumentsFolder() + QLatin1Char('/') + PartnerWire::kReceivedFolderName
                         : receivedFolder;
    // Example: "/data/in//" becomes "/data/in/". A lone "/" is kept, because only sizes above 1
    // are trimmed.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

TPartner* TPartnerMgr::FindPartner(const QString& handle)
{
    QMutexLocker guard(&lock);
    for (TPartner* partner : std::as_const(partners)) {
        if (partner->Handle() == handle)
            return partner;
    }
    return nullptr;
}

TPartner* TPartnerMgr::AddPartner(const QString& handle, std::shared_ptr<IApplicationStream> stream)
{
    // The folder is resolved, and created, once per partner. The thread starts before the partner
    // is listed, outside the lock.
    auto* partner = new TPartner(handle, std::move(stream), ReceivedFolder(), hub);
    partner->start();
    QMutexLocker guard(&lock);
    partners.append(partner);
    return partner;
}

void TPartnerMgr::StreamReady(const QString& handle, std::shared_ptr<IApplicationStream> stream)
{
    // A known partner gets the new stream through SetState, which also clears a flood.
    if (TPartner* partner = FindPartner(handle))
        partner->SetState(TPartner::StreamReady, std::move(stream));
    else
        AddPartner(handle, std::move(stream));
}

void TPartnerMgr::SetConnecting(const QString& handle)
{
    // Used by EnsureConnected and SendFile, so a handle not seen before gets a partner (and
    // thread) with no stream yet.
    if (TPartner* partner = FindPartner(handle))
        partner->SetState(TPartner::Connecting, nullptr);
    else
        AddPartner(handle, nullptr);
}

void TPartnerMgr::SetDisconnected(const QString& handle)
{
    // Unknown handles are ignored here; no partner is created.
    if (TPartner* partner = FindPartner(handle))
        partner->SetState(TPartner::NotConnected, nullptr);
}

bool TPartnerMgr::QueueReceived(const QByteArray& text, int number, const QString& handle)
{
    // The lock is held across Queue. Queue takes ownership of the TAppData and deletes it when it
    // refuses it.
    QMutexLocker guard(&lock);
    for (TPartner* partner : std::as_const(partners)) {
        if (partner->Handle() == handle)
            return partner->Queue(new TAppData{text, number});
    }
    // An unknown handle gives true: its text is dropped, but this is not a flood.
    return true;
}

bool TPartnerMgr::EnsureConnected(const QString& handle)
{
    if (handle.isEmpty())
        return false;
    // Ready means the state only; the stream itself is checked when writing.
    if (TPartner* partner = FindPartner(handle); partner && partner->State() == TPartner::StreamReady)
        return true;
    if (TSkypeManager* manager = skype)
        manager->ConnectPartner(handle);
    SetConnecting(handle);
    return false;
}

bool TPartnerMgr::SendFile(TPartner* partner, const QString& path)
{
    if (!partner)
        return false;
    const QString handle = partner->Handle();
    // Each write goes through the partner's current stream. A missing stream throws like a failed
    // write, so the probe catch covers both.
    const auto write = [partner](const QByteArray& text) {
        if (!partner->Stream())
            throw ESkypeError(-1, QStringLiteral("no stream to the partner"));
        partner->Stream()->Write(text);
    };
    try {
        write(PartnerWire::kTestData);
    } catch (...) {
        // A partner already Connecting is left alone, so repeated sends do not pile up connect
        // requests.
        if (partner->State() == TPartner::NotConnected || partner->State() == TPartner::StreamReady) {
            SetDisconnected(handle);
            if (TSkypeManager* manager = skype)
                manager->ConnectPartner(handle);
            SetConnecting(handle);
        }
        return false;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const QString name = QFileInfo(path).fileName();
    // The receiver takes the name up to the first ';' and the size after kSizeField.
    write(PartnerWire::kSendingFilePrefix + name.toUtf8() + ";" + PartnerWire::kSizeField +
          QByteArray::number(file.size()));
    // A file whose size is a multiple of the block size ends with an empty text.
    QByteArray block;
    do {
        // Each block becomes its own text, which the receiver decodes separately. The loop ends on
        // the first short read, including an empty one.
        block = file.read(PartnerWire::kBlockBytes);
        write(PartnerCoding::Encode(block));
    } while (block.size() == PartnerWire::kBlockBytes);
    write(PartnerWire::kFinishedSending);
    // The chat note goes out only when the finish marker has been written.
    if (TSkypeManager* manager = skype)
        manager->SendChatMessage(handle, LanguageText(PartnerWire::kSentFileNoteText) + QLatin1Char(':') + name);
    return true;
}
