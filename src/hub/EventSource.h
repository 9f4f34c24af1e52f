#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "EventManager.h"

// A subscriber's record of handler slots on the event hub. The owner creates it
// in its constructor, fills the slots it cares about and frees it in its
// destructor. Every handler receives the source itself first. The source reads
// each message's arguments into the slot of its number.
class TEventSource final : public IEventReceiver
{
public:
    // Subscribes to the hub's current instance (when there is one).
    explicit TEventSource(const QString& ownerClassName, TEventManager* hub = nullptr);
    ~TEventSource();
    TEventSource(const TEventSource&) = delete;
    TEventSource& operator=(const TEventSource&) = delete;

    const QString& Name() const { return name; }
    TEventManager* Hub() const { return hub; }

    template <typename... Args> using Slot = std::function<void(TEventSource& source, Args...)>;

    Slot<> OnStarted;
    Slot<> OnLanguageChanged;
    Slot<int> OnSkypeAttachment;       // attachment status
    Slot<int> OnSkypeUserStatus;       // online status
    Slot<int> OnSkypeConnectionStatus; // connection status
    Slot<int, int> OnSkypeCallStatus;  // call id, call status
    Slot<> OnSkypeUserMood;
    Slot<> OnSkypeContactsFocused;
    Slot<int> OnVoiceEngineState;    // low byte: 1 on, 2 off
    Slot<int> OnSoundEffectState;    // low byte: 1, 2, 4 or 5
    Slot<int> OnVoiceChangeSwitched; // 1 on, anything else off
    Slot<int> OnVoiceTestProgress;
    Slot<int, int> OnRecordState;                // low byte of code, argument
    Slot<int, const QString&> OnRecordFileSaved; // number, file name
    Slot<int, int> OnLibraryChanged;
    Slot<int, int> OnPlayerState;
    Slot<int, int> OnVersionCheck; // both low bytes
    Slot<int, int> OnUpgradeProgress;
    Slot<int> OnUpgradeCommand; // 0 check, 1 download, 2 cancel
    Slot<int> OnServerMessage;
    Slot<int> OnSoundDownloadCommand; // 0 download, 1 close
    Slot<> OnInviteApp;
    Slot<const QString&, const QString&> OnPartnerFileStart; // partner handle, file path
    Slot<const QString&, const QString&> OnPartnerFileDone;
    Slot<const QString&, int> OnPartnerFileProgress;          // partner handle, percent
    Slot<const QString&, const QString&> OnPartnerFileFailed; // partner handle, removed file's path

    void Receive(int message, qintptr wParam, qintptr lParam) override;
    void ReceiveCopyData(int kind, const QString& first, const QString& second) override;

private:
    QString name;
    QPointer<TEventManager> hub;
};
