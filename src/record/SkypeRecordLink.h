#pragma once

#include "CallRecorder.h"

class ISkype;

// The recorder's view of the VoIP client, over the automation interface.
class TSkypeRecordLink : public IRecordClientLink
{
public:
    explicit TSkypeRecordLink(ISkype& skype) : skype(skype) {}

    bool IsAttached() override;
    QString CurrentUserHandle() override;
    void SendChatMessage(const QString& handle, const QString& text) override;
    QStringList CallParticipants(int callId) override;

private:
    ISkype& skype;
};
