#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

// One connection to the sound server through the PulseAudio client library
// (PipeWire's PulseAudio service answers it too), on the library's threaded
// main loop. Owned and used on the main thread: the requests below wait for
// the server's answer (a few milliseconds); the server's events reach the
// main thread as queued signals. When the server goes away the connection
// says so and tries again every second until the server is back. The library
// never starts a server of its own (no autospawn).
class TPulseConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 1000;

    struct Module
    {
        std::uint32_t index = 0;
        QString name;
        QString argument;
    };
    struct SourceOutput
    {
        std::uint32_t index = 0;
        std::uint32_t source = 0;
        QString applicationName;
        QString applicationId;
        QString mediaName;
        qint64 processId = 0;
    };
    struct ServerInfo
    {
        QString defaultSink;
        QString defaultSource;
    };

    // clientName: how the program appears in the server's stream lists.
    explicit TPulseConnection(const QString& clientName, QObject* parent = nullptr);
    ~TPulseConnection() override;
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    // Connects, and keeps reconnecting while the server is away, until Stop.
    void Start();
    void Stop();
    bool IsReady() const { return ready; }

    // Requests; each fails (0 / false / empty) when the server is not ready
    // or refuses. Main thread only.
    std::uint32_t LoadModule(const QString& name, const QString& argument);
    bool UnloadModule(std::uint32_t index);
    std::vector<Module> Modules();
    std::vector<SourceOutput> SourceOutputs();
    ServerInfo Server();
    // Index of the source with this name, or kNoIndex.
    std::uint32_t SourceIndex(const QString& name);
    static constexpr std::uint32_t kNoIndex = 0xffffffffu;

    // For streams of our own: the loop (lock it around every call on them)
    // and the context they belong to; null while not ready.
    pa_threaded_mainloop* MainLoop() const { return mainLoop; }
    pa_context* Context() const { return context; }

    // Locks the main loop for the scope of one request.
    class TLock
    {
    public:
        explicit TLock(pa_threaded_mainloop* loop);
        ~TLock();
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

    private:
        pa_threaded_mainloop* loop;
    };

signals:
    // The server answered and the connection is ready for requests.
    void Connected();
    // The server went away (or stopped answering). Streams of the lost
    // connection must be dropped in the slots; it is freed afterwards.
    void Disconnected();
    // A stream recording from some source appeared, changed or ended.
    void SourceOutputsChanged();

private:
    void Connect();
    void OnContextState(int state);
    void DropContext();
    // Waits (main loop locked) until the operation ends; false when cancelled.
    bool Wait(pa_operation* operation);

    friend struct TPulseCallbacks;

    QString clientName;
    pa_threaded_mainloop* mainLoop = nullptr;
    pa_context* context = nullptr;
    // Tells the events of a dropped context from those of the current one.
    int generation = 0;
    bool ready = false;
    bool wanted = false;
    QTimer retryTimer;
};
