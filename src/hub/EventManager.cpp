#include "EventManager.h"

#include "EventSource.h"
#include "HubMessages.h"

#include <QMutexLocker>
#include <QThread>

namespace {

TEventManager* processHub = nullptr;

int lowByte(qintptr value)
{
    return int(value & 0xFF);
}

} // namespace

TEventManager::TEventManager(QObject* parent) : QObject(parent)
{
    if (!processHub)
        processHub = this;
}

TEventManager::~TEventManager()
{
    if (processHub == this)
        processHub = nullptr;
}

TEventManager* TEventManager::Instance()
{
    return processHub;
}

void TEventManager::Subscribe(TEventSource* source)
{
    QMutexLocker guard(&lock);
    if (source && !sources.contains(source))
        sources.append(source);
}

void TEventManager::Unsubscribe(TEventSource*& source)
{
    QMutexLocker guard(&lock);
    const qsizetype index = sources.indexOf(source);
    if (index >= 0) {
        // Every running dispatch keeps serving the source that follows, whether the
        // removed one stood before it or was the one being served.
        for (qsizetype* position : dispatchPositions) {
            if (index <= *position)
                --*position;
        }
        sources.removeAt(index);
    }
    source = nullptr;
}

bool TEventManager::IsSubscribed(const TEventSource* source) const
{
    QMutexLocker guard(&lock);
    return sources.contains(const_cast<TEventSource*>(source));
}

void TEventManager::SetMainWindowHandler(MainWindowHandler handler)
{
    mainWindowHandler = std::move(handler);
}

qintptr TEventManager::Send(int message, qintptr wParam, qintptr lParam)
{
    return Deliver(message, wParam, lParam, {});
}

void TEventManager::Post(int message, qintptr wParam, qintptr lParam)
{
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { Dispatch(message, wParam, lParam); }, Qt::QueuedConnection);
}

qintptr TEventManager::SendCopyData(int kind, const QByteArray& bytes)
{
    return Deliver(HubMessage::CopyData, kind, 0, bytes);
}

qintptr TEventManager::SendCopyDataText(int kind, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    return SendCopyData(kind, bytes);
}

qintptr TEventManager::Deliver(int message, qintptr wParam, qintptr lParam, const QByteArray& copyData)
{
    auto run = [&]() -> qintptr {
        return message == HubMessage::CopyData ? DispatchCopyData(int(wParam), copyData)
                                               : Dispatch(message, wParam, lParam);
    };
    if (QThread::currentThread() == thread())
        return run();
    qintptr result = 0;
    QMetaObject::invokeMethod(
        this, [&] { result = run(); }, Qt::BlockingQueuedConnection);
    return result;
}

void TEventManager::ForEachSubscriber(const std::function<void(TEventSource&)>& invoke)
{
    qsizetype position = 0;
    dispatchPositions.push_back(&position);
    while (position < sources.size()) {
        TEventSource* source = sources.at(position);
        try {
            invoke(*source);
        } catch (...) {
            // A failing subscriber must not keep the message from the others.
        }
        ++position;
    }
    dispatchPositions.pop_back();
}

qintptr TEventManager::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    using namespace HubMessage;
    const int wide = int(wParam);
    const int lng = int(lParam);
    switch (message) {
    case MainWindowCommand:
    case ForwardToMainWindowAlias:
        if (mainWindowHandler)
            mainWindowHandler(wParam, lParam);
        return 0;
    case Started:
        Each(&TEventSource::OnStarted);
        break;
    case LanguageChanged:
        Each(&TEventSource::OnLanguageChanged);
        break;
    case SkypeAttachment:
        Each(&TEventSource::OnSkypeAttachment, wide);
        break;
    case SkypeUserStatus:
        Each(&TEventSource::OnSkypeUserStatus, lng);
        break;
    case SkypeConnectionStatus:
        Each(&TEventSource::OnSkypeConnectionStatus, lng);
        break;
    case SkypeCallStatus:
        Each(&TEventSource::OnSkypeCallStatus, wide, lng);
        break;
    case SkypeUserMood:
        Each(&TEventSource::OnSkypeUserMood);
        break;
    case SkypeContactsFocused:
        Each(&TEventSource::OnSkypeContactsFocused);
        break;
    case VoiceEngineState:
        Each(&TEventSource::OnVoiceEngineState, lowByte(wParam));
        break;
    case SoundEffectState:
        Each(&TEventSource::OnSoundEffectState, lowByte(lParam));
        break;
    case VoiceChangeSwitched:
        Each(&TEventSource::OnVoiceChangeSwitched, wide);
        break;
    case VoiceTestProgress:
        Each(&TEventSource::OnVoiceTestProgress, wide);
        break;
    case RecordState:
        Each(&TEventSource::OnRecordState, lowByte(wParam), lng);
        break;
    case LibraryChanged:
        Each(&TEventSource::OnLibraryChanged, lowByte(wParam), lng);
        break;
    case PlayerState:
        Each(&TEventSource::OnPlayerState, lowByte(wParam), lng);
        break;
    case VersionCheck:
        Each(&TEventSource::OnVersionCheck, lowByte(wParam), lowByte(lParam));
        break;
    case UpgradeProgress:
        Each(&TEventSource::OnUpgradeProgress, lowByte(wParam), lng);
        break;
    case UpgradeCommand:
        Each(&TEventSource::OnUpgradeCommand, lowByte(wParam));
        break;
    case ServerMessage:
        Each(&TEventSource::OnServerMessage, lowByte(wParam));
        break;
    case SoundDownloadCommand:
        Each(&TEventSource::OnSoundDownloadCommand, lowByte(wParam));
        break;
    case InviteApp:
        Each(&TEventSource::OnInviteApp);
        break;
    default:
        break; // numbers without a row reach no slot
    }
    return 0;
}

qintptr TEventManager::DispatchCopyData(int kind, const QByteArray& bytes)
{
    if (bytes.size() < HubMessage::MinCopyDataBytes || bytes.size() > HubMessage::MaxCopyDataBytes)
        return 0;
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size() - 1);
    const qsizetype blank = text.indexOf(' ');
    const QString first = blank < 0 ? QString() : text.left(blank);
    const QString second = blank < 0 ? text : text.mid(blank + 1);

    bool isNumber = false;
    switch (kind) {
    case HubMessage::CopyDataRecordFileSaved: {
        const int number = first.toInt(&isNumber);
        if (isNumber)
            Each(&TEventSource::OnRecordFileSaved, number, second);
        break;
    }
    case HubMessage::CopyDataPartnerFileStart:
        Each(&TEventSource::OnPartnerFileStart, first, second);
        break;
    case HubMessage::CopyDataPartnerFileDone:
        Each(&TEventSource::OnPartnerFileDone, first, second);
        break;
    case HubMessage::CopyDataPartnerFileFailed:
        Each(&TEventSource::OnPartnerFileFailed, first, second);
        break;
    case HubMessage::CopyDataPartnerFileProgress: {
        const int percent = second.toInt(&isNumber);
        if (isNumber)
            Each(&TEventSource::OnPartnerFileProgress, first, percent);
        break;
    }
    default:
        break;
    }
    return 1;
}
