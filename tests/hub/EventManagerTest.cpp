/*
 * Tests TEventManager through TEventSource subscribers whose handlers each append a
 * "<name>:<what>" line to one shared log, so every test checks both which handlers ran and in what
 * order. A source joins the hub when it is built and leaves it when it is destroyed. The tests
 * cover dispatch in subscription order, masking of arguments, the size and parsing rules for copy
 * data, changes to the subscriber list and nested sends during a dispatch, handlers that throw,
 * forwarding to the main window, blocking Send and queued Post across threads, and a plain
 * IEventReceiver beside the sources. A worker's Send only returns while the main thread keeps
 * processing events.
 */
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

class EventManagerTest : public testing::Test
{
protected:
    // A subscriber that writes "<name>:<what>" for every call it gets.
    std::unique_ptr<TEventSource> Listener(const QString& name)
    {
        // The source is subscribed just by being built with the hub, since no test calls Subscribe
        // for it. Each handler captures the name by value, so its lines stay tagged after the
        // caller's string is gone.
        auto source = std::make_unique<TEventSource>(name, &hub);
        source->OnSkypeCallStatus = [this, name](TEventSource&, int id, int status) {
            log << QStringLiteral("%1:call %2 %3").arg(name).arg(id).arg(status);
        };
        source->OnRecordState = [this, name](TEventSource&, int code, int argument) {
            log << QStringLiteral("%1:record %2 %3").arg(name).arg(code).arg(argument);
        };
        source->OnRecordFileSaved = [this, name](TEventSource&, int number, const QString& file) {
            log << QStringLiteral("%1:saved %2 [%3]").arg(name).arg(number).arg(file);
        };
        source->OnPartnerFileStart = [this, name](TEventSource&, const QString& partner, const QString& path) {
            log << QStringLiteral("%1:start [%2] [%3]").arg(name, partner, path);
        };
        source->OnPartnerFileProgress = [this, name](TEventSource&, const QString& partner, int percent) {
            log << QStringLiteral("%1:progress [%2] %3").arg(name, partner).arg(percent);
        };
        return source;
    }

    // The sources are locals of each test body, so they are destroyed, and leave the hub, before
    // this fixture member is destroyed.
    TEventManager hub;
    QStringList log;
};

TEST_F(EventManagerTest, DispatchesInSubscriptionOrderWithTheTableArguments)
{
    auto first = Listener("a");
    auto second = Listener("b");
    hub.Subscribe(first.get()); // already there: held once
    hub.Send(HubMessage::SkypeCallStatus, 808, 5);
    hub.Send(HubMessage::RecordState, 0x1204, 77); // only the low byte of the code counts
    // 0x1204 is 4612, and its low byte 0x04 gives the 4 in "a:record 4 77". Each message reaches a
    // before b, which is the order they were built in.
    EXPECT_EQ(log, QStringList({"a:call 808 5", "b:call 808 5", "a:record 4 77", "b:record 4 77"}));
}

TEST_F(EventManagerTest, MessagesWithoutASlotOrRowReachNobody)
{
    auto source = Listener("a");
    int started = 0;
    source->OnStarted = [&](TEventSource&) { ++started; };
    // None of these numbers has a slot or row, so Send returns 0 for each and no handler runs.
    for (int message : {1090, 1095, 1100, 1103, 1105, 1134, 4026, 12345})
        EXPECT_EQ(hub.Send(message, 1, 2), 0);
    hub.Send(HubMessage::SkypeUserMood); // slot left empty: skipped silently
    EXPECT_TRUE(log.isEmpty());
    hub.Send(HubMessage::Started);
    EXPECT_EQ(started, 1);
}

TEST_F(EventManagerTest, CopyDataRules)
{
    auto source = Listener("a");
    // MaxCopyDataBytes x's plus a terminating zero make a payload one byte over the limit.
    const QByteArray tooLong = QByteArray(HubMessage::MaxCopyDataBytes, 'x') + '\0';
    const struct
    {
        int kind;
        QByteArray bytes;
        qintptr result;
        QStringList expected;
    } cases[] = {
        {19, QByteArray("3 /rec/Call \xc3\xa9.mp3\0", 19), 1, {"a:saved 3 [/rec/Call \u00e9.mp3]"}},
        {19, QByteArray("x /rec/a.mp3\0", 13), 1, {}}, // not a number: handler skipped
        {150, QByteArray("alice /tmp/f.swf\0", 17), 1, {"a:start [alice] [/tmp/f.swf]"}},
        {150, QByteArray("nospace\0", 8), 1, {"a:start [] [nospace]"}},
        {152, QByteArray("bob 42\0", 7), 1, {"a:progress [bob] 42"}},
        {152, QByteArray("bob many\0", 9), 1, {}},
        {151, QByteArray("\0", 1), 0, {}},   // one byte: refused
        {151, tooLong, 0, {}},               // over 99000 bytes: refused
        {77, QByteArray("7 x\0", 4), 1, {}}, // unknown kind: no slot
    };
    // Kinds 19, 150 and 152 split the text at its first blank. Kinds 19 and 152 need a number in
    // one part, or the handler is skipped while SendCopyData still returns 1. Kind 150 with no
    // blank gives an empty first part. Only the two size rules return 0.
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(hub.SendCopyData(c.kind, c.bytes), c.result) << c.kind << " " << c.bytes.left(20).constData();
        EXPECT_EQ(log, c.expected) << c.kind << " " << c.bytes.left(20).constData();
    }
    log.clear();
    // 2 + (MaxCopyDataBytes - 3) + 1 bytes is exactly the limit, 99000.
    const QByteArray largest = "a " + QByteArray(HubMessage::MaxCopyDataBytes - 3, 'x') + '\0';
    ASSERT_EQ(largest.size(), HubMessage::MaxCopyDataBytes);
    EXPECT_EQ(hub.SendCopyData(150, largest), 1);
    EXPECT_EQ(log.size(), 1) << "99000 bytes are still accepted";
}

TEST_F(EventManagerTest, UnsubscribingDuringADispatchSkipsNobody)
{
    auto a = Listener("a");
    auto b = Listener("b");
    auto c = Listener("c");
    auto d = Listener("d");
    // c removes a (before it) and itself; d must still be served.
    TEventSource* toRemove = a.get();
    // Unsubscribe clears the pointer variable it is given, so it is passed these named variables
    // rather than the temporaries from a.get() and c.get().
    TEventSource* self = c.get();
    c->OnSkypeCallStatus = [&](TEventSource&, int, int) {
        log << "c:call";
        hub.Unsubscribe(toRemove);
        hub.Unsubscribe(self);
    };
    // a is removed after it has been served and c while it is being served. d comes after both in
    // the list and still gets the call.
    hub.Send(HubMessage::SkypeCallStatus, 1, 5);
    EXPECT_EQ(log, QStringList({"a:call 1 5", "b:call 1 5", "c:call", "d:call 1 5"}));
    EXPECT_EQ(toRemove, nullptr) << "the caller's reference is cleared";
    log.clear();
    hub.Send(HubMessage::SkypeCallStatus, 2, 7);
    EXPECT_EQ(log, QStringList({"b:call 2 7", "d:call 2 7"}));
}

TEST_F(EventManagerTest, NestedSendKeepsTheOuterDispatchWhole)
{
    auto a = Listener("a");
    auto b = Listener("b");
    auto c = Listener("c");
    // Only b's call handler is replaced, so its record handler still logs. With id 1, the nested
    // RecordState runs through a, b and c before the outer call goes on to c.
    b->OnSkypeCallStatus = [&](TEventSource&, int id, int) {
        log << "b:call";
        if (id == 1)
            hub.Send(HubMessage::RecordState, 5, 0);
    };
    hub.Send(HubMessage::SkypeCallStatus, 1, 5);
    EXPECT_EQ(log, QStringList({"a:call 1 5", "b:call", "a:record 5 0", "b:record 5 0", "c:record 5 0", "c:call 1 5"}));
}

TEST_F(EventManagerTest, AThrowingHandlerDoesNotStopTheOthers)
{
    auto a = Listener("a");
    auto b = Listener("b");
    a->OnSkypeCallStatus = [](TEventSource&, int, int) { throw std::runtime_error("broken subscriber"); };
    auto c = Listener("c");
    // Send absorbs both a std::exception and a thrown int. The two throwers replaced their logging
    // handlers, so only b and d write.
    c->OnSkypeCallStatus = [](TEventSource&, int, int) { throw 42; };
    auto d = Listener("d");
    hub.Send(HubMessage::SkypeCallStatus, 3, 7);
    EXPECT_EQ(log, QStringList({"b:call 3 7", "d:call 3 7"}));
}

TEST_F(EventManagerTest, MainWindowMessagesAreForwardedNotDispatched)
{
    std::vector<std::pair<qintptr, qintptr>> forwarded;
    hub.SetMainWindowHandler([&](qintptr w, qintptr l) { forwarded.emplace_back(w, l); });
    auto a = Listener("a");
    // The expected pairs show AttachFailed as code 13. Both messages go only to the main-window
    // handler, never to a.
    hub.Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::AttachFailed), 0);
    hub.Send(HubMessage::ForwardToMainWindowAlias, 20, 9);
    EXPECT_EQ(forwarded, (std::vector<std::pair<qintptr, qintptr>>{{13, 0}, {20, 9}}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(EventManagerTest, SendFromAWorkerWaitsForTheMainThread)
{
    auto a = Listener("a");
    QThread* handlerThread = nullptr;
    a->OnRecordState = [&](TEventSource&, int code, int) {
        handlerThread = QThread::currentThread();
        log << QString::number(code);
    };
    bool sawHandlerBeforeReturn = false;
    QThread* worker = QThread::create([&] {
        hub.Send(HubMessage::RecordState, 4, 0);
        // The send returned: the subscriber already ran.
        sawHandlerBeforeReturn = log.contains("4");
        hub.Post(HubMessage::RecordState, 6, 0);
    });
    worker->start();
    // The worker's Send blocks until its handler has run on this thread. The main thread therefore
    // keeps events moving in 10 ms slices until the worker ends, or that Send could not finish.
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker->wait();
    delete worker;
    EXPECT_TRUE(sawHandlerBeforeReturn);
    EXPECT_EQ(handlerThread, QThread::currentThread());
    // The worker's Post was only queued; this call runs it, after the "4" of the blocking Send.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"4", "6"}));
}

TEST_F(EventManagerTest, PostNeverWaitsEvenOnTheMainThread)
{
    auto a = Listener("a");
    hub.Post(HubMessage::RecordState, 1, 2);
    EXPECT_TRUE(log.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"a:record 1 2"}));
}

TEST_F(EventManagerTest, DestroyingASourceUnsubscribesIt)
{
    auto a = Listener("a");
    {
        auto b = Listener("b");
        EXPECT_TRUE(hub.IsSubscribed(b.get()));
        // The object name is the given name with an "EventSource_" prefix.
        EXPECT_EQ(b->Name(), "EventSource_b");
    }
    // b left its scope and its destructor took it off the hub, so only a answers.
    hub.Send(HubMessage::SkypeCallStatus, 1, 0);
    EXPECT_EQ(log, QStringList({"a:call 1 0"}));
}

} // namespace

// The hub knows its subscribers only as receivers: one that is no event source
// gets every dispatched number with its raw arguments and every copy-data
// payload split at its first blank, in subscription order with the sources;
// the main window's messages and malformed payloads reach it no more than them.
TEST_F(EventManagerTest, AnyReceiverGetsTheRawMessagesBesideTheSources)
{
    // The receiver gets each message number with both arguments unchanged, and copy data already
    // split into two strings.
    struct TRawReceiver : IEventReceiver
    {
        explicit TRawReceiver(QStringList& log) : log(log) {}
        void Receive(int message, qintptr wParam, qintptr lParam) override
        {
            log << QStringLiteral("raw:%1 %2 %3").arg(message).arg(wParam).arg(lParam);
        }
        void ReceiveCopyData(int kind, const QString& first, const QString& second) override
        {
            log << QStringLiteral("raw:copy %1 [%2] [%3]").arg(kind).arg(first, second);
        }
        QStringList& log;
    };
    auto source = Listener("a");
    TRawReceiver raw(log);
    hub.Subscribe(&raw);
    EXPECT_TRUE(hub.IsSubscribed(&raw));
    hub.SetMainWindowHandler([](qintptr, qintptr) {});

    // The source sees 4, the low byte, while the raw receiver sees 4612. Number 12345 has no row,
    // so only the raw receiver logs it. MainWindowCommand goes to the empty handler and shows up
    // nowhere.
    hub.Send(HubMessage::RecordState, 0x1204, 77);
    hub.Send(12345, 1, 2);
    hub.Send(HubMessage::MainWindowCommand, 3, 4);
    // The payload is split at its first blank only, giving "9" and "/tmp/a b.wav" with the later
    // blank kept. The one-byte payload after it is refused with 0 and reaches neither receiver.
    EXPECT_EQ(hub.SendCopyDataText(HubMessage::CopyDataRecordFileSaved, "9 /tmp/a b.wav"), 1);
    EXPECT_EQ(hub.SendCopyData(HubMessage::CopyDataRecordFileSaved, QByteArray(1, '\0')), 0);
    EXPECT_EQ(log,
              QStringList({"a:record 4 77", QStringLiteral("raw:%1 4612 77").arg(HubMessage::RecordState),
                           "raw:12345 1 2", "a:saved 9 [/tmp/a b.wav]",
                           QStringLiteral("raw:copy %1 [9] [/tmp/a b.wav]").arg(HubMessage::CopyDataRecordFileSaved)}));

    IEventReceiver* gone = &raw;
    // As with sources, Unsubscribe nulls the receiver pointer variable it is given.
    hub.Unsubscribe(gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_FALSE(hub.IsSubscribed(&raw));
    log.clear();
    hub.Send(HubMessage::RecordState, 1, 2);
    EXPECT_EQ(log, QStringList({"a:record 1 2"}));
}
