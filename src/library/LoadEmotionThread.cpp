#include "LoadEmotionThread.h"

TLoadEmotionThread::TLoadEmotionThread(Scan scan, Done done) : scan(std::move(scan)), done(std::move(done)) {}

TLoadEmotionThread::~TLoadEmotionThread()
{
    Cancel();
    wait();
}

void TLoadEmotionThread::run()
{
    TEmotionRecordArray scanned;
    try {
        scanned = scan(&cancelled);
    } catch (...) {
        // What was found before the error is still the list.
    }
    if (!cancelled.load() && done)
        done(scanned);
}
