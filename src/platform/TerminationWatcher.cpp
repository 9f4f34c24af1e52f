/*
 * Uses the self-pipe pattern. The signal handler only writes the signal number as one byte into a
 * socket pair. A QSocketNotifier on the other end wakes the event loop, which reads the byte and
 * calls the handler, or quits when there is none. The socket pair is process-wide, so only the
 * first watcher installs the handlers.
 */
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to this pipe; the event loop does the rest.
int signalSockets[2] = {-1, -1};

} // namespace

TTerminationWatcher::TTerminationWatcher(Handler handler, QObject* parent)
    : QObject(parent), handler(std::move(handler))
{
    // An already-open pair means another watcher owns the signals. This one stays inert with a
    // null notifier, so its destructor leaves the shared state alone.
    if (signalSockets[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TTerminationWatcher::OnActivated);
    struct sigaction action
    {
    };
    action.sa_handler = &TTerminationWatcher::OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TTerminationWatcher::~TTerminationWatcher()
{
    if (!notifier)
        return;
    // The default actions are restored before the sockets close, so a late signal does not write
    // to a closed descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TTerminationWatcher::OnSignal(int signalNumber)
{
    // write is allowed inside a signal handler, and its result is ignored because nothing else
    // could be done there.
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void TTerminationWatcher::OnActivated()
{
    char byte = 0;
    // Reads one byte per activation; a second queued signal keeps the socket readable, and the
    // notifier fires again.
    [[maybe_unused]] const ssize_t got = ::read(signalSockets[1], &byte, 1);
    if (handler)
        handler(int(byte));
    else
        QCoreApplication::quit();
}
