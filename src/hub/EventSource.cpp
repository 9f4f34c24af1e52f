/*
 * Delivers hub messages to the owner's handler slots. The constructor subscribes to the given
 * manager, or to the process's current one when none is given, and the destructor unsubscribes
 * only while still subscribed. Receive turns the two pointer-sized arguments into an int or into
 * their low byte, depending on the message number, and calls the matching slot only when it is
 * set. ReceiveCopyData does the same for string payloads: where a slot wants an int it parses it
 * from the text and drops the message when parsing fails.
 */
#include "EventSource.h"

#include "HubMessages.h"

namespace {

int lowByte(qintptr value)
{
    // Keeps only 0..255, so 0x1202 gives 2 and -1 gives 255, whatever the upper bits carry.
    return int(value & 0xFF);
}

} // namespace

TEventSource::TEventSource(const QString& ownerClassName, TEventManager* eventManager)
    : name("EventSource_" + ownerClassName), hub(eventManager ? eventManager : TEventManager::Instance())
{
    // With no manager given and none existing, hub stays null and this source never receives
    // anything.
    if (hub)
        hub->Subscribe(this);
}

TEventSource::~TEventSource()
{
    // hub is a QPointer, so if the manager was destroyed first it reads null here and nothing is
    // unsubscribed.
    if (hub && hub->IsSubscribed(this)) {
        TEventSource* self = this;
        hub->Unsubscribe(self);
    }
}

namespace {

// Calls the slot when it is set.
template <typename SlotType, typename... Args> void call(TEventSource& source, SlotType& slot, const Args&... arguments)
{
    // An empty std::function tests false, and calling one would throw std::bad_function_call, so
    // slots the owner never filled are skipped.
    if (slot)
        slot(source, arguments...);
}

} // namespace

void TEventSource::Receive(int message, qintptr wParam, qintptr lParam)
{
    using namespace HubMessage;
    // Plain narrowing to int, used by messages whose slots take the whole value; the others go
    // through lowByte instead.
    const int wide = int(wParam);
    const int lng = int(lParam);
    switch (message) {
    case Started:
        call(*this, OnStarted);
        break;
    case LanguageChanged:
        call(*this, OnLanguageChanged);
        break;
    case SkypeAttachment:
        call(*this, OnSkypeAttachment, wide);
        break;
    case SkypeUserStatus:
        call(*this, OnSkypeUserStatus, lng);
        break;
    case SkypeConnectionStatus:
        call(*this, OnSkypeConnectionStatus, lng);
        break;
    case SkypeCallStatus:
        call(*this, OnSkypeCallStatus, wide, lng);
        break;
    case SkypeUserMood:
        call(*this, OnSkypeUserMood);
        break;
    case SkypeContactsFocused:
        call(*this, OnSkypeContactsFocused);
        break;
    case VoiceEngineState:
        call(*this, OnVoiceEngineState, lowByte(wParam));
        break;
    case SoundEffectState:
        call(*this, OnSoundEffectState, lowByte(lParam));
        break;
    case VoiceChangeSwitched:
        call(*this, OnVoiceChangeSwitched, wide);
        break;
    case VoiceTestProgress:
        call(*this, OnVoiceTestProgress, wide);
        break;
    case RecordState:
        call(*this, OnRecordState, lowByte(wParam), lng);
        break;
    case LibraryChanged:
        call(*this, OnLibraryChanged, lowByte(wParam), lng);
        break;
    case PlayerState:
        call(*this, OnPlayerState, lowByte(wParam), lng);
        break;
    case VersionCheck:
        call(*this, OnVersionCheck, lowByte(wParam), lowByte(lParam));
        break;
    case UpgradeProgress:
        call(*this, OnUpgradeProgress, lowByte(wParam), lng);
        break;
    case UpgradeCommand:
        call(*this, OnUpgradeCommand, lowByte(wParam));
        break;
    case ServerMessage:
        call(*this, OnServerMessage, lowByte(wParam));
        break;
    case SoundDownloadCommand:
        call(*this, OnSoundDownloadCommand, lowByte(wParam));
        break;
    case InviteApp:
        call(*this, OnInviteApp);
        break;
    default:
        break; // numbers without a row reach no slot
    }
}

void TEventSource::ReceiveCopyData(int kind, const QString& first, const QString& second)
{
    bool isNumber = false;
    switch (kind) {
    case HubMessage::CopyDataRecordFileSaved: {
        // "12" gives 12; text such as "abc" or an empty string leaves isNumber false, and the slot
        // is not called.
        const int number = first.toInt(&isNumber);
        if (isNumber)
            call(*this, OnRecordFileSaved, number, second);
        break;
    }
    case HubMessage::CopyDataPartnerFileStart:
        call(*this, OnPartnerFileStart, first, second);
        break;
    case HubMessage::CopyDataPartnerFileDone:
        call(*this, OnPartnerFileDone, first, second);
        break;
    case HubMessage::CopyDataPartnerFileFailed:
        call(*this, OnPartnerFileFailed, first, second);
        break;
    case HubMessage::CopyDataPartnerFileProgress: {
        // Here the number is the second string, for example "42" for 42 percent; text that is not
        // a number drops the message.
        const int percent = second.toInt(&isNumber);
        if (isNumber)
            call(*this, OnPartnerFileProgress, first, percent);
        break;
    }
    default:
        break;
    }
}
