/*
 * Keeps one sound-server context alive on the library's threaded loop and turns its callbacks into
 * queued calls on the owner's thread. Start creates and starts the loop, then Connect makes a
 * fresh context, bumps generation and registers ContextState. That callback wakes waiting requests
 * and queues OnContextState, which subscribes to source-output events and emits Connected once
 * ready, or emits Disconnected, drops the context and arms the retry timer on failure. Each
 * request locks the loop, issues an operation whose callback fills a stack-held TRequest and
 * signals the loop, and blocks in Wait until the operation ends or the context leaves the ready
 * state.
 */
#include "PulseConnection.h"

#include <QPointer>
#include <pulse/pulseaudio.h>

namespace {

// Gives an empty string when the list is null or lacks the key, so a caller can still chain
// toLongLong, which then yields 0.
QString Property(pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// What a request's callbacks fill in; the waiting thread reads it afterwards.
template <typename T> struct TRequest
{
    // The loop the callback signals after writing result and ok; the requesting thread sleeps in
    // pa_threaded_mainloop_wait on it.
    pa_threaded_mainloop* loop = nullptr;
    T result{};
    // Only the callback sets this; it stays false when the operation ends without a usable answer,
    // and result then keeps its initial value.
    bool ok = false;
};

} // namespace

struct TPulseCallbacks
{
    // Runs on the loop's thread with the loop locked, so it only signals and queues work, never
    // calls the owner's slots directly.
    static void ContextState(pa_context* context, void* data)
    {
        auto* self = static_cast<TPulseConnection*>(data);
        const int state = pa_context_get_state(context);
        // Read under the loop lock that Connect and DropContext also hold while bumping it; a
        // state queued from a context dropped since then fails the check below.
        const int generation = self->generation;
        // Requests waiting on the loop must see a failed context too.
        pa_threaded_mainloop_signal(self->mainLoop, 0);
        // The queued lambda runs on the connection's thread later; the QPointer stops it from
        // touching a connection destroyed in between.
        QPointer<TPulseConnection> guarded(self);
        QMetaObject::invokeMethod(
            self,
            [guarded, state, generation] {
                if (guarded && guarded->generation == generation)
                    guarded->OnContextState(state);
            },
            Qt::QueuedConnection);
    }

    static void Subscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* data)
    {
        auto* self = static_cast<TPulseConnection*>(data);
        // Only source-output events pass; they arrive as a queued signal, so slots run on the
        // owner's thread without the loop locked.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT)
            return;
        QMetaObject::invokeMethod(self, &TPulseConnection::SourceOutputsChanged, Qt::QueuedConnection);
    }
};

TPulseConnection::TLock::TLock(pa_threaded_mainloop* loop) : loop(loop)
{
    if (loop)
        pa_threaded_mainloop_lock(loop);
}

TPulseConnection::TLock::~TLock()
{
    if (loop)
        pa_threaded_mainloop_unlock(loop);
}

TPulseConnection::TPulseConnection(const QString& clientName, QObject* parent) : QObject(parent), clientName(clientName)
{
    // One retry per failure: Connect returns at once if Stop cleared wanted or a context already
    // exists.
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(kRetryIntervalMs);
    connect(&retryTimer, &QTimer::timeout, this, &TPulseConnection::Connect);
}

TPulseConnection::~TPulseConnection()
{
    Stop();
}

void TPulseConnection::Start()
{
    // A second Start while running makes no second loop or context.
    if (wanted)
        return;
    wanted = true;
    if (!mainLoop) {
        mainLoop = pa_threaded_mainloop_new();
        // On failure the loop is freed and wanted reset, so a later Start can try again from
        // scratch.
        if (!mainLoop || pa_threaded_mainloop_start(mainLoop) < 0) {
            if (mainLoop)
                pa_threaded_mainloop_free(mainLoop);
            mainLoop = nullptr;
            wanted = false;
            return;
        }
    }
    Connect();
}

void TPulseConnection::Stop()
{
    wanted = false;
    retryTimer.stop();
    // Captured before clearing ready, so Disconnected fires only for a connection that had been
    // ready, and its slots already see IsReady false.
    const bool wasReady = ready;
    if (context) {
        ready = false;
        // Streams still open on the connection are dropped by their owners first.
        if (wasReady)
            emit Disconnected();
        // DropContext takes the loop lock and disconnects through the running loop, so it must
        // come before the loop is stopped and freed.
        DropContext();
    }
    if (mainLoop) {
        // Stopping joins the loop's thread; after it no callback can run, so freeing is the last
        // step.
        pa_threaded_mainloop_stop(mainLoop);
        pa_threaded_mainloop_free(mainLoop);
        mainLoop = nullptr;
    }
}

void TPulseConnection::Connect()
{
    // Only one context at a time; a retry tick arriving after Stop does nothing.
    if (!wanted || !mainLoop || context)
        return;
    TLock lock(mainLoop);
    // Bumped before the new context can report anything, so states still queued from an earlier
    // context are ignored.
    ++generation;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, clientName.toUtf8().constData());
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainLoop), clientName.toUtf8().constData(),
                                           properties);
    pa_proplist_free(properties);
    if (!context) {
        // A failed creation is retried after kRetryIntervalMs, just like a failed connect below.
        retryTimer.start();
        return;
    }
    pa_context_set_state_callback(context, &TPulseCallbacks::ContextState, this);
    // The server named by the environment or the client configuration; a
    // server of our own is never started.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // The callback is cleared before the unref so the discarded context cannot queue a state
        // change.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_unref(context);
        context = nullptr;
        retryTimer.start();
    }
}

void TPulseConnection::DropContext()
{
    if (!context)
        return;
    TLock lock(mainLoop);
    // Queued state changes of the context being dropped no longer match and are ignored when they
    // arrive.
    ++generation;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    // Callbacks are cleared first, so the TERMINATED state this disconnect causes neither queues
    // OnContextState nor arms another retry.
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void TPulseConnection::OnContextState(int state)
{
    if (state == PA_CONTEXT_READY) {
        {
            TLock lock(mainLoop);
            // The event callback is set before subscribing so no early event is lost; the
            // subscribe operation is released without waiting for its result.
            pa_context_set_subscribe_callback(context, &TPulseCallbacks::Subscription, this);
            if (pa_operation* operation =
                    pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
                pa_operation_unref(operation);
        }
        // Ready only after the subscription is requested, so slots of Connected can issue requests
        // at once.
        ready = true;
        emit Connected();
        return;
    }
    // Intermediate states such as connecting or authorizing are ignored; only FAILED and
    // TERMINATED end a context.
    if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
        return;
    const bool wasReady = ready;
    ready = false;
    if (wasReady)
        emit Disconnected();
    DropContext();
    // After Stop, wanted is false and no retry is armed.
    if (wanted)
        retryTimer.start();
}

// Caller holds the loop lock; pa_threaded_mainloop_wait releases it while sleeping. A null
// operation means the request could not be sent, so false. The loop also ends when the context
// leaves READY, which is why ContextState signals. Cancelling stops a late callback from writing
// into the caller's TRequest after it has returned.
bool TPulseConnection::Wait(pa_operation* operation)
{
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           pa_context_get_state(context) == PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(mainLoop);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

std::uint32_t TPulseConnection::LoadModule(const QString& name, const QString& argument)
{
    if (!ready)
        return kNoIndex;
    TLock lock(mainLoop);
    TRequest<std::uint32_t> request{mainLoop, kNoIndex};
    const auto done = [](pa_context*, std::uint32_t index, void* data) {
        auto* request = static_cast<TRequest<std::uint32_t>*>(data);
        request->result = index;
        // The server answers PA_INVALID_INDEX when it refuses the module; for example index 23 is
        // returned as 23, a refusal as kNoIndex.
        request->ok = index != PA_INVALID_INDEX;
        pa_threaded_mainloop_signal(request->loop, 0);
    };
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray argumentBytes = argument.toUtf8();
    if (!Wait(pa_context_load_module(context, nameBytes.constData(), argumentBytes.constData(), done, &request)))
        return kNoIndex;
    return request.ok ? request.result : kNoIndex;
}

bool TPulseConnection::UnloadModule(std::uint32_t index)
{
    if (!ready)
        return false;
    TLock lock(mainLoop);
    TRequest<int> request{mainLoop};
    const auto done = [](pa_context*, int success, void* data) {
        auto* request = static_cast<TRequest<int>*>(data);
        request->ok = success != 0;
        pa_threaded_mainloop_signal(request->loop, 0);
    };
    // True only when the operation completed and the server reported success.
    return Wait(pa_context_unload_module(context, index, done, &request)) && request.ok;
}

std::vector<TPulseConnection::Module> TPulseConnection::Modules()
{
    if (!ready)
        return {};
    TLock lock(mainLoop);
    TRequest<std::vector<Module>> request{mainLoop};
    const auto each = [](pa_context*, const pa_module_info* info, int last, void* data) {
        auto* request = static_cast<TRequest<std::vector<Module>>*>(data);
        // The list callback ends with last > 0 on success or last < 0 on error; both wake the
        // waiter, and every entry before it was appended.
        if (last) {
            request->ok = last > 0;
            pa_threaded_mainloop_signal(request->loop, 0);
            return;
        }
        // Null name or argument becomes an empty string.
        request->result.push_back({info->index, QString::fromUtf8(info->name ? info->name : ""),
                                   QString::fromUtf8(info->argument ? info->argument : "")});
    };
    if (!Wait(pa_context_get_module_info_list(context, each, &request)))
        return {};
    return request.result;
}

std::vector<TPulseConnection::SourceOutput> TPulseConnection::SourceOutputs()
{
    if (!ready)
        return {};
    TLock lock(mainLoop);
    TRequest<std::vector<SourceOutput>> request{mainLoop};
    const auto each = [](pa_context*, const pa_source_output_info* info, int last, void* data) {
        auto* request = static_cast<TRequest<std::vector<SourceOutput>>*>(data);
        if (last) {
            request->ok = last > 0;
            pa_threaded_mainloop_signal(request->loop, 0);
            return;
        }
        // A missing or non-numeric process id property becomes 0.
        request->result.push_back({info->index, info->source, Property(info->proplist, PA_PROP_APPLICATION_NAME),
                                   Property(info->proplist, PA_PROP_APPLICATION_ID),
                                   Property(info->proplist, PA_PROP_MEDIA_NAME),
                                   Property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong()});
    };
    if (!Wait(pa_context_get_source_output_info_list(context, each, &request)))
        return {};
    return request.result;
}

TPulseConnection::ServerInfo TPulseConnection::Server()
{
    if (!ready)
        return {};
    TLock lock(mainLoop);
    TRequest<ServerInfo> request{mainLoop};
    const auto done = [](pa_context*, const pa_server_info* info, void* data) {
        auto* request = static_cast<TRequest<ServerInfo>*>(data);
        // A null info means the server answered with an error; the result stays empty.
        if (info) {
            request->result.defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            request->result.defaultSource =
                QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
            request->ok = true;
        }
        pa_threaded_mainloop_signal(request->loop, 0);
    };
    if (!Wait(pa_context_get_server_info(context, done, &request)))
        return {};
    return request.result;
}

std::uint32_t TPulseConnection::SourceIndex(const QString& name)
{
    if (!ready)
        return kNoIndex;
    TLock lock(mainLoop);
    TRequest<std::uint32_t> request{mainLoop, kNoIndex};
    const auto each = [](pa_context*, const pa_source_info* info, int last, void* data) {
        auto* request = static_cast<TRequest<std::uint32_t>*>(data);
        // The final call comes on success or on an unknown name alike; only an entry before it
        // sets ok.
        if (last) {
            pa_threaded_mainloop_signal(request->loop, 0);
            return;
        }
        // A lookup by name yields at most one entry.
        request->result = info->index;
        request->ok = true;
    };
    const QByteArray nameBytes = name.toUtf8();
    // An unknown name ends the operation with an error: the index stays unset.
    Wait(pa_context_get_source_info_by_name(context, nameBytes.constData(), each, &request));
    return request.ok ? request.result : kNoIndex;
}
