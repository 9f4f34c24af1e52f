#pragma once

#include "EmotionRecord.h"

#include <QThread>
#include <atomic>
#include <functional>

// Runs a scan of the library folder off the main thread and hands the list it
// built to the callback, on the scanning thread; a cancelled scan hands nothing.
class TLoadEmotionThread : public QThread
{
    Q_OBJECT
public:
    // The scan; it may end early once cancel is set.
    using Scan = std::function<TEmotionRecordArray(const std::atomic<bool>* cancel)>;
    using Done = std::function<void(const TEmotionRecordArray&)>;

    TLoadEmotionThread(Scan scan, Done done);
    ~TLoadEmotionThread() override;

    void Cancel() { cancelled.store(true); }

protected:
    void run() override;

private:
    Scan scan;
    Done done;
    std::atomic<bool> cancelled{false};
};
