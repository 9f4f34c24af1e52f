/*
 * A per-partner worker thread fed by the main thread. Queue pushes received texts onto a block
 * queue and tracks their byte total in an atomic that run subtracts from as it pops. Past the
 * count or byte limit the partner is marked flooded, and an abandon marker replaces the waiting
 * texts. run hands each text to a TPartnerReceiver built on the thread itself, and its reports go
 * to the hub. SetState with a ready stream clears the flood.
 */
#include "Partner.h"

#include "SkypeConstants.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include "app/GlobalConfig.h"

#include <QCoreApplication>

TPartner::TPartner(const QString& handle, std::shared_ptr<IApplicationStream> stream, const QString& receivedFolder,
                   TEventManager* hub)
    : handle(handle), stream(std::move(stream)), queue(PartnerWire::kQueueCapacity), receivedFolder(receivedFolder),
      hub(hub)
{
}

TPartner::~TPartner()
{
    // The thread must have stopped before the leftover texts are freed, because it is the only
    // other reader of the queue.
    StopAndJoin();
    while (auto* data = queue.Pop())
        delete data;
}

void TPartner::SetState(int newState, std::shared_ptr<IApplicationStream> newStream)
{
    state = newState;
    // A null stream does not clear the flood, even when the state is StreamReady.
    if (newState == StreamReady && newStream)
        flooded = false; // the flooding stream was disconnected: a new one starts afresh
    stream = std::move(newStream);
}

bool TPartner::Queue(TAppData* data)
{
    // Once flooded, every text is deleted and refused until SetState supplies a new ready stream.
    if (flooded) {
        delete data;
        return false;
    }
    const qint64 size = data->text.size();
    if (queue.Count() >= std::size_t(PartnerWire::kMaxQueuedTexts) ||
        queuedBytes + size > PartnerWire::kMaxQueuedBytes) {
        flooded = true;
        delete data;
        // The popped texts also leave queuedBytes, so the count returns to zero apart from texts
        // the thread has already taken.
        while (TAppData* waiting = queue.Pop()) {
            queuedBytes -= waiting->text.size();
            delete waiting;
        }
        // The marker's text is empty, so it adds nothing to queuedBytes. It makes the thread fail
        // the file that was being received.
        queue.Push(new TAppData{{}, 0, true});
        return false;
    }
    queuedBytes += size;
    queue.Push(data);
    return true;
}

void TPartner::StopAndJoin()
{
    requestInterruption();
    // Waits in 10 ms slices. On the main thread each slice delivers queued meta-call events, which
    // lets a Report blocked on the hub finish.
    while (!wait(10)) {
        // The thread may be waiting for the main thread to take a hub message.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

void TPartner::run()
{
    TPartnerReceiver receiver(
        handle, receivedFolder, [this](int kind, const QString& text) { Report(kind, text); },
        [] {
            const TGlobalConfig* config = TGlobalConfig::Instance();
            // Read at each announcement, so a configuration change applies to the next file.
            // Without a configuration, files are accepted.
            return config ? config->EnableAppFlash() : true;
        });
    while (!isInterruptionRequested()) {
        auto* data = queue.Pop();
        if (!data) {
            // Pop gives null when the queue is empty; the thread then polls again after the idle
            // delay.
            msleep(PartnerWire::kIdleSleepMs);
            continue;
        }
        queuedBytes -= data->text.size();
        try {
            if (data->abandon)
                receiver.Abandon();
            else
                receiver.Process(data->text);
        } catch (...) {
            // One bad message must not end the partner.
        }
        delete data;
    }
}

void TPartner::Report(int kind, const QString& text)
{
    // hub is a QPointer, so it reads as null once the hub is gone. Nothing is reported after a
    // stop request, so a stopping thread starts no new hub message.
    if (hub && !isInterruptionRequested())
        hub->SendCopyDataText(kind, text);
}
