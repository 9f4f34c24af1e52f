/*
 * Runs the animations feature on the VoIP client. Start installs a fresh partner registry with the
 * client manager and creates the client's application, and Stop deletes that application. Send
 * checks a file's size and kind before handing it to the focused contact's partner. Three hub
 * events are handled while the feature exists: a focused contact is connected, a finished file
 * reaches OnFileReceived, and an invitation goes to the focused contact; the first two act only
 * between Start and Stop.
 */
#include "FlashFeature.h"

#include "AnimationFile.h"
#include "FlashConstants.h"

#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeManager.h"

#include <QFileInfo>
#include <QtDebug>

TFlashFeature::TFlashFeature(SkypeLookup skype, TEventManager* hub, const QString& receivedFolder)
    : skype(std::move(skype)), hub(hub ? hub : TEventManager::Instance()), receivedFolder(receivedFolder),
      finder(CreateChatEntryFinder())
{
    // The events are made with this->hub, the resolved one, so a null argument falls back to the
    // shared manager.
    events = std::make_unique<TEventSource>("TFlashButtonForm", this->hub);
    events->OnSkypeContactsFocused = [this](TEventSource&) {
        if (started && partners)
            partners->EnsureConnected(FocusedContact());
    };
    events->OnPartnerFileDone = [this](TEventSource&, const QString& handle, const QString& path) {
        if (started && OnFileReceived)
            OnFileReceived(handle, path);
    };
    events->OnInviteApp = [this](TEventSource&) { InviteFocusedContact(); };
}

TFlashFeature::~TFlashFeature()
{
    // The event handlers are dropped first. The client manager lets go of the registry only when
    // one was installed.
    events.reset();
    if (TSkypeManager* manager = Skype(); manager && partners)
        manager->SetPartnerMgr(nullptr);
}

QString TFlashFeature::FocusedContact() const
{
    TSkypeManager* manager = Skype();
    const QString focused = manager ? manager->GetFocusedContact() : QString();
    // The test contact counts as no contact, so nothing is sent to it or invites it.
    return focused == QLatin1String(FlashConstant::kEchoContact) ? QString() : focused;
}

void TFlashFeature::Start()
{
    TSkypeManager* manager = Skype();
    // The previous registry's partners are dropped with it, after the new one
    // took over the client's events.
    auto fresh = std::make_unique<TPartnerMgr>(manager, *hub, receivedFolder);
    // Without a client manager, the registry still exists and the feature counts as started, but
    // no application is created.
    if (manager)
        manager->SetPartnerMgr(fresh.get());
    partners = std::move(fresh);
    started = true;
    if (!manager)
        return;
    manager->CreateApplication();
    if (const QString focused = manager->GetFocusedContact(); !focused.isEmpty())
        manager->ConnectPartner(focused);
    qInfo().noquote() << "animations: on";
}

void TFlashFeature::Stop()
{
    // The registry is kept until a later Start replaces it; only the handlers stop acting.
    started = false;
    if (TSkypeManager* manager = Skype())
        manager->DeleteApplication();
    qInfo().noquote() << "animations: off";
}

TFlashFeature::TSendResult TFlashFeature::Send(const QString& path)
{
    const QFileInfo file(path);
    // A missing file has size 0 and is caught by the sniffing instead. A file that is both too
    // large and no animation reports TooLarge.
    if (file.size() > PartnerWire::kMaxFileBytes)
        return TSendResult::TooLarge;
    if (TAnimationFile::SniffFile(path, PartnerWire::kMaxFileBytes) == TAnimationFile::Kind::None)
        return TSendResult::NotAnimation;
    const QString contact = FocusedContact();
    if (contact.isEmpty())
        return TSendResult::NoContact;
    if (!partners || !partners->EnsureConnected(contact))
        return TSendResult::NotConnected;
    TPartner* partner = partners->FindPartner(contact);
    try {
        // A refused send marks the contact disconnected and reports ProbeFailed; an exception
        // reports Failed and leaves the contact's state as it was.
        if (!partners->SendFile(partner, path)) {
            partners->SetDisconnected(contact);
            return TSendResult::ProbeFailed;
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "animations: sending" << path << "failed:" << error.what();
        return TSendResult::Failed;
    }
    qInfo().noquote() << "animations: sent" << file.fileName() << "to" << contact;
    return TSendResult::Sent;
}

void TFlashFeature::InviteFocusedContact()
{
    const QString contact = FocusedContact();
    // Nothing is sent without a manager or a focused contact other than the test one.
    if (TSkypeManager* manager = Skype(); manager && !contact.isEmpty())
        manager->SendChatMessage(contact, LanguageText(FlashConstant::kInviteText));
}
