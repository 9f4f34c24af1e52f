#pragma once

#include "EmotionFileManager.h"

#include <QThread>
#include <atomic>
#include <functional>

// Scans the library folder off the main thread and hands the list it built to
// the callback, on the scanning thread; a cancelled scan hands nothing.
class TLoadEmotionThread : public QThread
{
    Q_OBJECT
public:
    using Done = std::function<void(const TEmotionRecordArray&)>;

    TLoadEmotionThread(const QString& folder, Done done);
    ~TLoadEmotionThread() override;

    void Cancel() { cancelled.store(true); }

protected:
    void run() override;

private:
    QString folder;
    Done done;
    std::atomic<bool> cancelled{false};
};
