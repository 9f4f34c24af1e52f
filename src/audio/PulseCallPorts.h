#pragma once

#include "PulseConnection.h"
#include "call/CallAudioPorts.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

struct pa_stream;
class TPlaybackLevel;

// A call's audio on the sound server: the user's microphone is captured in
// 5 ms blocks, each block goes to the engine on the main thread, and what the
// engine sends back is played into the virtual microphone's sink; the far end
// is captured from the monitor of the default output (what the user hears).
// The streams run on the connection's own thread; only whole blocks cross to
// the main thread, and a main thread that falls more than a second behind
// loses blocks instead of piling them up.
class TPulseCallPorts : public QObject, public ICallAudioPorts
{
    Q_OBJECT
public:
    // The captured block. Each block waits for its last sample before it is
    // processed, so its length adds to the delay in full: with the shifter's
    // 28 ms, 20 ms blocks alone would leave no room under 50 ms for the queue
    // and the server.
    static constexpr int kBlockMilliseconds = 5;
    // How much audio may wait for the main thread before blocks are dropped.
    static constexpr int kMaxBlocksInFlight = 1000 / kBlockMilliseconds;
    // Past its level by this much, the played queue is cut even in speech.
    static constexpr int kHardLimitMilliseconds = 20;

    struct Buffers
    {
        // Capture fragment: the block the engine is handed.
        int captureBytes = 0;
        // Playback: what the server keeps queued, and what it waits for
        // before it starts (again, after running dry).
        int playbackTargetBytes = 0;
        int playbackStartBytes = 0;
        // The queue kept before each block is written, and how far it may
        // stray (see TPlaybackLevel).
        int playbackLevelBytes = 0;
        int playbackSlackBytes = 0;
    };
    // The default sizes: one block captured at a time; a played queue of
    // 40 ms at most, started with 20 ms, kept at 8 ms give or take 3.
    static Buffers DefaultBuffers();

    // sinkName: where the processed voice is played. microphone: the source
    // to capture, empty for the server's default.
    TPulseCallPorts(TPulseConnection& connection, const QString& sinkName, const QString& microphone = QString(),
                    QObject* parent = nullptr);
    ~TPulseCallPorts() override;

    void SetBuffers(const Buffers& sizes) { buffers = sizes; }

    // ICallAudioPorts. Opening fails when the server is not ready, or when the
    // microphone would be the virtual microphone itself (the voice would loop).
    bool OpenPorts(ICallAudioPortsListener& listener) override;
    void ClosePorts() override;
    void SendToCall(const char* data, qint64 size) override;
    QString ErrorText() const override { return errorText; }
    bool IsOpen() const { return microphoneStream != nullptr; }

    // The source captured as the microphone while open.
    QString MicrophoneName() const { return microphoneName; }
    // Times the played stream ran dry, and blocks lost to a stalled main
    // thread, since the ports were opened.
    int Underruns() const { return underruns.load(); }
    int DroppedBlocks() const { return droppedBlocks.load(); }
    // Audio left out and silence added to keep the played queue at its
    // level, in bytes, since the ports were opened.
    std::int64_t SkippedBytes() const { return skippedBytes; }
    std::int64_t SilenceBytes() const { return silenceBytes; }
    // The played queue's level now, or when last open, in bytes.
    int PlaybackLevelBytes() const;

    struct TFeed;

private:
    // The played stream's callbacks, on the connection's thread.
    static void StreamRanDry(pa_stream* stream, void* ports);
    static void StreamStarted(pa_stream* stream, void* ports);

    pa_stream* OpenCapture(const QString& device, TFeed* feed);
    void Deliver(int kind, const QByteArray& block, int openedGeneration);
    void DropStreams();

    TPulseConnection& connection;
    QString sinkName;
    QString microphone;
    QString microphoneName;
    QString errorText;
    Buffers buffers;
    ICallAudioPortsListener* listener = nullptr;
    pa_stream* microphoneStream = nullptr;
    pa_stream* farEndStream = nullptr;
    pa_stream* voiceStream = nullptr;
    std::unique_ptr<TFeed> microphoneFeed;
    std::unique_ptr<TFeed> farEndFeed;
    // Raised at every close: blocks already on their way are dropped.
    std::atomic<int> generation{0};
    std::atomic<int> blocksInFlight{0};
    std::atomic<int> droppedBlocks{0};
    std::atomic<int> underruns{0};
    // False from opening, and after running dry, until it plays again.
    std::atomic<bool> voicePlaying{false};
    std::unique_ptr<TPlaybackLevel> playbackLevel;
    int seenUnderruns = 0;
    std::int64_t skippedBytes = 0;
    std::int64_t silenceBytes = 0;
};
