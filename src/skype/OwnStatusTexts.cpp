/*
 * Keeps the own-status header's texts in step with the client: each attachment, user status,
 * connection, mood or language event rebuilds them all through Refresh, which reads the manager's
 * current state and emits Changed. Attachment events can also ask the client to attach again or
 * emit RefusedNotice. SetStatus is the only path that changes state in the client.
 */
#include "OwnStatusTexts.h"

#include "SkypeConstants.h"
#include "SkypeManager.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"

#include "app/LanguageManager.h"

using namespace SkypeApi;

const QList<int> TOwnStatusTexts::kMenuStatuses = {0, 1, 2, 3, 4, 7};

// The source is named "TMySelfHeader"; its handlers capture this, so they live only as long as
// events does. The closing Refresh fills the texts before any event arrives.
TOwnStatusTexts::TOwnStatusTexts(TSkypeManager* skype, TEventManager* hub, QObject* parent)
    : QObject(parent), skype(skype), events(std::make_unique<TEventSource>(QStringLiteral("TMySelfHeader"), hub))
{
    events->OnSkypeAttachment = [this](TEventSource&, int status) { OnAttachment(status); };
    events->OnSkypeUserStatus = [this](TEventSource&, int) { Refresh(); };
    events->OnSkypeConnectionStatus = [this](TEventSource&, int) { Refresh(); };
    events->OnSkypeUserMood = [this](TEventSource&) { Refresh(); };
    events->OnLanguageChanged = [this](TEventSource&) { Refresh(); };
    Refresh();
}

TOwnStatusTexts::~TOwnStatusTexts() = default;

TSkypeManager* TOwnStatusTexts::Skype() const
{
    // Resolved on each call, so a null skype picks up the process's manager even if it appears
    // after construction.
    return skype ? skype : TSkypeManager::Instance();
}

QString TOwnStatusTexts::StatusLinkHint() const
{
    return LanguageText(13);
}

void TOwnStatusTexts::OnAttachment(int status)
{
    TSkypeManager* manager = Skype();
    // A refusal is the user's answer: asking again would only ask (and warn) again.
    if (status != kAttachSuccess && status != kAttachRefused && manager)
        manager->RequestAttach();
    if (status == kAttachRefused)
        emit RefusedNotice(
            QStringList{LanguageText(17), LanguageText(78), LanguageText(79), LanguageText(80)}.join('\n'));
    Refresh();
}

void TOwnStatusTexts::SetStatus(int code)
{
    // Codes outside kMenuStatuses are ignored, as is any call made without a manager.
    if (TSkypeManager* manager = Skype(); manager && kMenuStatuses.contains(code))
        manager->SetUserStatus(code);
}

void TOwnStatusTexts::Refresh()
{
    TSkypeManager* manager = Skype();
    // Everything is cleared first, so a detached or offline state leaves no stale mood, link text
    // or code (0).
    statusLine.clear();
    moodLine.clear();
    statusLinkText.clear();
    statusCode = 0;
    if (manager && manager->IsAttached()) {
        if (manager->GetConnectionStatus() == kConnectionOnline) {
            const QString handle = manager->GetCurrentUserHandle();
            const QString fullName = manager->GetCurrentUserFullName();
            // Example: full name "Ann" with handle "ann1" gives "Ann(ann1)"; when both are "ann1",
            // just "ann1".
            statusLine = fullName == handle ? handle : QStringLiteral("%1(%2)").arg(fullName, handle);
            moodLine = manager->GetCurrentUserMood();
        } else {
            // Attached but not online: the line is text 14, while the status code and link text
            // are still filled in below.
            statusLine = LanguageText(14);
        }
        statusCode = manager->GetCurrentUserStatus();
        statusLinkText = manager->UserStatusToText(statusCode);
    } else {
        // With no manager the state counts as unknown, which falls through to text 18.
        const int attachment = manager ? manager->GetAttachmentStatus() : kAttachUnknown;
        statusLine = LanguageText(attachment == kAttachPendingAuthorization ? 16
                                  : attachment == kAttachRefused            ? 17
                                                                            : 18);
    }
    // Emitted on every refresh, even when nothing changed.
    emit Changed();
}
