// Downloads from a real HTTP server on the loopback address: what the client
// takes (http and https only, also after redirects; bounded size; time-outs;
// cancel) and the codes the download thread reports.

#include "EventLoop.h"
#include "LibraryTestSupport.h"
#include "LocalHttpServer.h"
#include "TempHome.h"
#include "library/DownloadEmotionThread.h"
#include "net/HttpClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <gtest/gtest.h>

using TOutcome = THttpClient::TOutcome;
using TRoute = TLocalHttpServer::TRoute;

namespace {

// The small limits keep the failure cases fast. 64 KiB is 65536 bytes, which is below the
// 100000-byte answers, and a one-second stall ends the half-sent ones.
THttpClient::TOptions QuickOptions()
{
    THttpClient::TOptions options;
    options.MaxBytes = 64 * 1024;
    options.ConnectTimeoutSeconds = 2;
    options.StallTimeoutSeconds = 1;
    return options;
}

// Each byte is i*7+3 cut to a char, e.g. 3, 10, 17; i = 37 gives 262, which is stored as 6.
// Neighbouring bytes differ, so a lost, doubled or reordered piece makes the compare fail.
QByteArray Body(int size)
{
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i)
        body[i] = char(i * 7 + 3);
    return body;
}

// A value of -1 leaves AnnouncedLength unset. The truncated and stalled routes below announce
// 10000 while their body holds less.
TRoute Answer(const QByteArray& body, TRoute::TMode mode = TRoute::Whole, qint64 announced = -1)
{
    TRoute route;
    route.Body = body;
    route.Mode = mode;
    route.AnnouncedLength = announced;
    return route;
}

TRoute SlowAnswer(const QByteArray& body, int chunk, int delayMs)
{
    TRoute route = Answer(body, TRoute::Slow);
    route.SlowChunk = chunk;
    route.SlowDelayMs = delayMs;
    return route;
}

TRoute NotFound()
{
    TRoute route = Answer("gone");
    route.Status = 404;
    return route;
}

TRoute Redirect(const QByteArray& location)
{
    TRoute route;
    route.Status = 302;
    route.Location = location;
    return route;
}

} // namespace

TEST(HttpClientTest, OutcomesOfEveryKindOfServerAnswer)
{
    TLocalHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QByteArray body = Body(20000);
    const auto base = server.Url("").toUtf8();
    server.SetRoute("/whole", Answer(body));
    server.SetRoute("/nolength", Answer(body, TRoute::NoLength));
    server.SetRoute("/truncated", Answer(body.left(5000), TRoute::Truncated, 10000));
    server.SetRoute("/stalled", Answer(body.left(1), TRoute::Stalled, 10000));
    server.SetRoute("/big", Answer(Body(100000)));
    server.SetRoute("/big-nolength", Answer(Body(100000), TRoute::NoLength));
    server.SetRoute("/missing-page", NotFound());
    server.SetRoute("/to-whole", Redirect(base + "/whole"));
    server.SetRoute("/to-file", Redirect("file:///etc/passwd"));
    server.SetRoute("/to-ftp", Redirect("ftp://127.0.0.1/x.mp3"));
    for (int hop = 0; hop < 6; ++hop)
        server.SetRoute(QStringLiteral("/hop%1").arg(hop), Redirect(base + "/hop" + QByteArray::number(hop + 1)));
    server.SetRoute("/hop6", Answer(body));

    // Listening on port 0 takes a free port. Closing it at once leaves a port on which nothing
    // answers, for the failed-connection case.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    struct TCase
    {
        QString Url;
        TOutcome Expected;
        qint64 Received; // -1: not checked
    };
    // /truncated sends 5000 of a claimed 10000 bytes and /stalled sends 1 byte, then both stop.
    // /big announces its length and nothing is written. Without a length, the received count
    // depends on where the limit cuts in, hence -1. The https case speaks TLS to a plain HTTP
    // server and fails.
    const TCase cases[] = {
        {server.Url("/whole"), TOutcome::Complete, body.size()},
        {server.Url("/nolength"), TOutcome::Complete, body.size()},
        {server.Url("/truncated"), TOutcome::Incomplete, 5000},
        {server.Url("/stalled"), TOutcome::Stalled, 1},
        {server.Url("/big"), TOutcome::TooLarge, 0},
        {server.Url("/big-nolength"), TOutcome::TooLarge, -1},
        {server.Url("/missing-page"), TOutcome::Failed, 0},
        {server.Url("/to-whole"), TOutcome::Complete, body.size()},
        {server.Url("/to-file"), TOutcome::Refused, 0},
        {server.Url("/to-ftp"), TOutcome::Refused, 0},
        {server.Url("/hop0"), TOutcome::Refused, 0},
        {server.Url("/hop2"), TOutcome::Complete, body.size()},
        {"file:///etc/passwd", TOutcome::Refused, 0},
        {"ftp://127.0.0.1/x", TOutcome::Refused, 0},
        {"not a url", TOutcome::Refused, 0},
        {QStringLiteral("https://127.0.0.1:%1/whole").arg(server.Port()), TOutcome::Failed, 0},
        {QStringLiteral("http://127.0.0.1:%1/whole").arg(closedPort), TOutcome::Failed, 0},
    };
    const THttpClient client(QuickOptions());
    for (const TCase& test : cases) {
        QByteArray received;
        QBuffer sink(&received);
        sink.open(QIODevice::WriteOnly);
        const THttpClient::TResult result = client.Get(test.Url, sink);
        EXPECT_EQ(result.Outcome, test.Expected)
            << test.Url.toStdString() << ": " << THttpClient::OutcomeName(result.Outcome) << " "
            << result.Error.toStdString();
        if (test.Received >= 0) {
            EXPECT_EQ(received.size(), test.Received) << test.Url.toStdString();
        }
        // Whatever the outcome, no case writes more than the 65536-byte limit into the sink.
        EXPECT_LE(received.size(), QuickOptions().MaxBytes) << test.Url.toStdString();
        if (test.Expected == TOutcome::Complete) {
            EXPECT_EQ(received, body) << test.Url.toStdString();
        }
    }
    // The refused schemes never asked the server anything beyond the redirect.
    EXPECT_EQ(server.Requests("/to-file"), 1);
    // Five redirects are followed, the sixth is not.
    EXPECT_EQ(server.Requests("/hop5"), 2);
    // From /hop2, four redirects reach /hop6, the only time it is asked for. From /hop0, the fifth
    // redirect lands on /hop5 and its redirect, the sixth, is refused, so /hop5 is asked for
    // twice.
    EXPECT_EQ(server.Requests("/hop6"), 1);
}

TEST(HttpClientTest, CancelEndsARunningTransfer)
{
    TLocalHttpServer server;
    // The answer is 60 chunks of 1000 bytes, 50 ms apart, about three seconds in all. The progress
    // handler sets the flag once 5000 bytes are in, after about five chunks.
    server.SetRoute("/slow", SlowAnswer(Body(60000), 1000, 50));
    std::atomic<bool> cancel{false};
    THttpClient::TEvents events;
    qint64 lastProgress = 0;
    events.Progress = [&](qint64 received) {
        lastProgress = received;
        if (received >= 5000)
            cancel.store(true);
    };
    QByteArray received;
    QBuffer sink(&received);
    sink.open(QIODevice::WriteOnly);
    // The flag is passed by pointer, so the client sees it change during the transfer and stops
    // well short of 60000 bytes with Cancelled.
    const auto result = THttpClient(QuickOptions()).Get(server.Url("/slow"), sink, events, &cancel);
    EXPECT_EQ(result.Outcome, TOutcome::Cancelled) << result.Error.toStdString();
    EXPECT_LT(received.size(), 60000);
    EXPECT_GE(lastProgress, 5000);
}

TEST(DownloadEmotionThreadTest, ReportsTheCodesOfTheInstallWindowAndCleansUp)
{
    TempHome home;
    TLocalHttpServer server;
    const QByteArray body = Body(30000);
    // Six chunks of 5000 bytes arrive 20 ms apart, so progress comes in steps.
    server.SetRoute("/good.mp3", SlowAnswer(body, 5000, 20));
    server.SetRoute("/cut.mp3", Answer(body.left(1000), TRoute::Truncated, 30000));
    server.SetRoute("/away.mp3", Redirect("file:///etc/hostname"));

    struct TCase
    {
        const char* Path;
        QList<int> Ends; // the last codes, in order
        bool FileKept;
    };
    // Every run opens with code 1. The good download ends 2, 4, 5 and keeps its file. The cut one
    // ends 2, 5 and the redirect to a file URL ends 2, 6; both delete the temporary file.
    const TCase cases[] = {
        {"/good.mp3", {2, 4, 5}, true},
        {"/cut.mp3", {2, 5}, false},
        {"/away.mp3", {2, 6}, false},
    };
    for (const TCase& test : cases) {
        const QString temp = TDownloadEmotionThread::NewTempFileName();
        EXPECT_TRUE(temp.endsWith(".qrx"));
        TDownloadEmotionThread thread(server.Url(test.Path), temp, QuickOptions());
        QList<int> codes;
        QList<qint64> values;
        // Queued to qApp, the lambda runs on the main thread, so codes and values change only
        // while this thread processes events, never from the download thread.
        QObject::connect(
            &thread, &TDownloadEmotionThread::progress, qApp,
            [&](int code, qint64 value) {
                codes << code;
                values << value;
            },
            Qt::QueuedConnection);
        thread.start();
        // WaitUntil waits until the thread has ended and a code of 5 or more has arrived. The
        // extra processEvents then delivers any signal still queued.
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return thread.isFinished() && !codes.isEmpty() && codes.last() >= 5; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(codes.first(), 1) << test.Path;
        EXPECT_EQ(codes.mid(codes.size() - test.Ends.size()), test.Ends) << test.Path;
        EXPECT_EQ(QFileInfo::exists(temp), test.FileKept) << test.Path;
        if (test.FileKept) {
            EXPECT_EQ(LibraryTest::ReadFile(temp), body);
            // The value sent with code 3 is the full size, 30000, and the last code 5 carries 0 on
            // success. A failed transfer that ends in 5 carries 1 instead.
            EXPECT_EQ(values.at(codes.indexOf(3)), body.size());
            EXPECT_EQ(values.at(codes.lastIndexOf(5)), 0);
            QFile::remove(temp);
        } else if (test.Ends.last() == 5) {
            EXPECT_EQ(values.last(), 1);
        }
    }
}
