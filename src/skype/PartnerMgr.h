#pragma once

#include "Partner.h"
#include "PartnerStreams.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

class TSkypeManager;
class TEventManager;

// The registry of partners on the app-to-app channel, and the sending side of
// the file transfer. Every operation takes the registry's lock while it reads
// or changes the list. Dropping the registry stops and joins every partner.
class TPartnerMgr : public IPartnerStreams
{
public:
    // skype: the link partners are reached through; without one the registry
    // only receives. receivedFolder: where received files go; the documents
    // folder's "kx_flash" when empty.
    TPartnerMgr(TSkypeManager* skype, TEventManager& hub, const QString& receivedFolder = QString());
    ~TPartnerMgr() override;
    TPartnerMgr(const TPartnerMgr&) = delete;
    TPartnerMgr& operator=(const TPartnerMgr&) = delete;

    // The folder of received files, ending in a separator; created when missing.
    QString ReceivedFolder() const;

    TPartner* FindPartner(const QString& handle);
    TPartner* AddPartner(const QString& handle, std::shared_ptr<IApplicationStream> stream);
    void StreamReady(const QString& handle, std::shared_ptr<IApplicationStream> stream) override;
    void SetConnecting(const QString& handle);
    void SetDisconnected(const QString& handle) override;
    // Text for a handle without a partner is dropped. False when the partner
    // floods its queue (TPartner::Queue): the caller disconnects its stream.
    bool QueueReceived(const QByteArray& text, int number, const QString& handle) override;

    // Main thread. True when the partner's stream is ready; otherwise asks the
    // client to connect and gives false.
    bool EnsureConnected(const QString& handle);
    // Main thread. False when the partner cannot be reached (the probe write
    // failed; a new connection is under way). Later failures throw.
    bool SendFile(TPartner* partner, const QString& path);

private:
    TSkypeManager* skype;
    TEventManager* hub;
    QString receivedFolder;
    QMutex lock;
    QList<TPartner*> partners;
};
