/*
 * Passes each recorder request straight to the client's automation object, with nothing cached
 * between calls.
 */
#include "SkypeRecordLink.h"

#include "skype/Skype.h"
#include "skype/SkypeConstants.h"

bool TSkypeRecordLink::IsAttached()
{
    // Attached means the automation interface reports a successful attachment.
    return skype.AttachmentStatus() == SkypeApi::kAttachSuccess;
}

QString TSkypeRecordLink::CurrentUserHandle()
{
    return skype.CurrentUserHandle();
}

void TSkypeRecordLink::SendChatMessage(const QString& handle, const QString& text)
{
    skype.SendMessage(handle, text);
}

QStringList TSkypeRecordLink::CallParticipants(int callId)
{
    return skype.Call(callId)->Participants();
}
