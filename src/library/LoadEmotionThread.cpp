#include "LoadEmotionThread.h"

TLoadEmotionThread::TLoadEmotionThread(const QString& folder, Done done) : folder(folder), done(std::move(done)) {}

TLoadEmotionThread::~TLoadEmotionThread()
{
    Cancel();
    wait();
}

void TLoadEmotionThread::run()
{
    TEmotionRecordArray scanned;
    try {
        scanned = TEmotionFileManager::ScanFolder(folder, &cancelled);
    } catch (...) {
        // What was found before the error is still the list.
    }
    if (!cancelled.load() && done)
        done(scanned);
}
