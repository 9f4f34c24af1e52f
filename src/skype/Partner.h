#pragma once

#include "PartnerCoding.h"
#include "PartnerReceiver.h"
#include "Skype.h"

#include "app/BlockQueue.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class TEventManager;

// One received message, queued for a partner's thread.
struct TAppData
{
    QByteArray text;
    int number = 0; // the stream's remaining data length after the read
    // Not from the wire: the queue overflowed and was emptied, so the file
    // being received cannot be finished.
    bool abandon = false;
};

// One remote user of the partner channel. Its thread receives the files the
// partner sends; the main thread reads and queues, the thread decodes and writes.
class TPartner : public QThread
{
public:
    enum State { NotConnected = 0, Connecting = 1, StreamReady = 2 };

    // receivedFolder ends with a separator; acceptFiles is asked at each
    // announcement.
    TPartner(const QString& handle, std::shared_ptr<IApplicationStream> stream, const QString& receivedFolder,
             TEventManager* hub);
    ~TPartner() override;

    const QString& Handle() const { return handle; }
    int State() const { return state; }
    // Main thread only.
    void SetState(int newState, std::shared_ptr<IApplicationStream> newStream);
    const std::shared_ptr<IApplicationStream>& Stream() const { return stream; }
    // Takes the text unless the partner floods its queue: more than kMaxQueuedTexts
    // texts or kMaxQueuedBytes bytes waiting. Then the waiting texts are dropped,
    // the file being received fails, and every text is refused (false) until a
    // new stream is ready; the caller disconnects the stream.
    bool Queue(TAppData* data);
    bool Flooded() const { return flooded; }
    // Stops the thread and waits for it, serving the main thread's events so
    // that a hub message the thread is sending cannot block the wait.
    void StopAndJoin();

protected:
    void run() override;

private:
    void Report(int kind, const QString& text);

    const QString handle;
    std::atomic<int> state{Connecting};
    std::shared_ptr<IApplicationStream> stream;
    TBlockQueue<TAppData> queue;
    std::atomic<qint64> queuedBytes{0};
    std::atomic<bool> flooded{false};
    const QString receivedFolder;
    QPointer<TEventManager> hub;
};
