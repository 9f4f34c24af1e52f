#pragma once

#include "Skype.h"

#include "app/BlockQueue.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class TEventManager;

// The text encoding of file data on the partner channel: 64 symbols, six bits
// each, most significant bit first, no fill symbol.
namespace PartnerCoding {
QByteArray Encode(const QByteArray& bytes);
// Stops at the first character outside the alphabet, keeping what came before.
QByteArray Decode(const QByteArray& text);
// A received name as a plain file name (no folders, not "." or ".."), or empty
// when nothing usable is left.
QString SafeFileName(const QString& announced);
} // namespace PartnerCoding

// One received message, queued for a partner's thread.
struct TAppData
{
    QByteArray text;
    int number = 0; // the stream's remaining data length after the read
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
    void Queue(TAppData* data) { queue.Push(data); }
    // Stops the thread and waits for it, serving the main thread's events so
    // that a hub message the thread is sending cannot block the wait.
    void StopAndJoin();

protected:
    void run() override;

private:
    void Process(const QByteArray& text);
    void StartFile(const QByteArray& text);
    void CloseFile();
    void Report(int kind, const QString& text);

    const QString handle;
    std::atomic<int> state{Connecting};
    std::shared_ptr<IApplicationStream> stream;
    TBlockQueue<TAppData> queue;
    const QString receivedFolder;
    QPointer<TEventManager> hub;

    // Written by the partner's thread only.
    bool receiving = false;
    QFile file;
    QString fileName;
    QString path;
    qint64 totalSize = 0;
    qint64 received = 0;
};
