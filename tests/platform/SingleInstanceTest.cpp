#include "platform/SingleInstance.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <functional>

namespace {

const QString kName = "Test.Quorvix.Mutex";

// Runs a client call on a worker thread while the event loop here serves it.
template <typename Call>
auto FromWorker(Call call)
{
    decltype(call()) result{};
    QThread* worker = QThread::create([&] { result = call(); });
    worker->start();
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker->wait();
    delete worker;
    return result;
}

class SingleInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(running.IsAnotherCopyRunning());
        ASSERT_TRUE(running.Listen(
            [this](quint32 dwData, const QByteArray& data) {
                received << QStringLiteral("copy %1 [%2]").arg(dwData).arg(QString::fromLatin1(data.toPercentEncoding()));
                return quint32(7);
            },
            [this](quint32 message, quint32 wParam, quint32 lParam) {
                received << QStringLiteral("message %1 %2 %3").arg(message).arg(wParam).arg(lParam);
                return quint32(1);
            }));
    }

    TempHome home;
    TSingleInstance running{kName};
    QStringList received;
};

TEST_F(SingleInstanceTest, SecondCopyFindsTheFirstAndWaitsForItsAnswer)
{
    TSingleInstance second(kName);
    EXPECT_TRUE(second.IsAnotherCopyRunning());

    quint32 result = 0;
    EXPECT_TRUE(FromWorker([&] { return TSingleInstance::SendCopyData(kName, 0, QByteArray("P1abc\0", 6), &result); }));
    EXPECT_EQ(result, 7u);
    EXPECT_TRUE(FromWorker([&] { return TSingleInstance::SendMessage(kName, 4025, 4, 5, &result); }));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(received, QStringList({"copy 0 [P1abc%00]", "message 4025 4 5"}));
}

TEST_F(SingleInstanceTest, PayloadsOutsideTheLimitsAreRefused)
{
    EXPECT_FALSE(TSingleInstance::SendCopyData(kName, 0, QByteArray()));
    EXPECT_FALSE(TSingleInstance::SendCopyData(kName, 0, QByteArray(99001, 'x')));
    EXPECT_TRUE(FromWorker([&] { return TSingleInstance::SendCopyData(kName, 0, QByteArray(99000, 'x')); }));
    ASSERT_EQ(received.size(), 1);

    // A peer that announces more than the limit is cut off without reaching the handler.
    const bool answered = FromWorker([&] {
        QLocalSocket socket;
        socket.connectToServer(TSingleInstance::LockFolder() + "/" + kName + ".socket");
        if (!socket.waitForConnected(2000))
            return true;
        char header[12];
        qToLittleEndian<quint32>(74, header);
        qToLittleEndian<quint32>(0, header + 4);
        qToLittleEndian<quint32>(100000, header + 8);
        socket.write(header, 12);
        socket.write(QByteArray(1000, 'x'));
        socket.waitForBytesWritten(2000);
        return socket.waitForReadyRead(1000);
    });
    EXPECT_FALSE(answered);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, NoServerMeansNotFound)
{
    EXPECT_FALSE(TSingleInstance::SendMessage("Nobody.Listens", 4025, 4, 5));
}

TEST_F(SingleInstanceTest, ReleaseLetsANewCopyRun)
{
    TSingleInstance before(kName);
    EXPECT_TRUE(before.IsAnotherCopyRunning());
    running.Release();
    TSingleInstance after(kName);
    EXPECT_FALSE(after.IsAnotherCopyRunning());
    EXPECT_TRUE(TSingleInstance::IsLockHeld(kName));
}

TEST(SingleInstanceLockTest, LockOfAnEndedProcessIsNotHeld)
{
    TempHome home;
    EXPECT_FALSE(TSingleInstance::IsLockHeld("KelvoMutex"));
    // A lock file left by a process that is gone does not count as a running sibling.
    QFile stale(TSingleInstance::LockFolder() + "/KelvoMutex.lock");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\nquorvix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_FALSE(TSingleInstance::IsLockHeld("KelvoMutex"));
}

} // namespace
