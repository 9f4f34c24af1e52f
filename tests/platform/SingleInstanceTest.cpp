#include "platform/SingleInstance.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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

void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A raw client of the hand-over socket that sends what it is told and no more.
class TRawClient
{
public:
    explicit TRawClient(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), std::min<size_t>(native.size(), sizeof address.sun_path - 1));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~TRawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool Connected() const { return fd >= 0; }
    bool Send(const QByteArray& bytes) { return fd >= 0 && ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size(); }
    // True once the server has closed its end.
    bool Dropped() const
    {
        char byte;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int fd = -1;
};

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

TEST_F(SingleInstanceTest, HalfRequestsAreDroppedAndConnectionsAreCapped)
{
    const QString path = TSingleInstance::LockFolder() + "/" + kName + ".socket";
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int index = 0; index < 3 * TSingleInstance::kMaxConnections; ++index) {
        clients.push_back(std::make_unique<TRawClient>(path));
        ASSERT_TRUE(clients.back()->Connected());
        ASSERT_TRUE(clients.back()->Send(QByteArray("\x4a\x00", 2))); // the start of a request, never finished
    }
    Pump(500);
    const auto held = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto& client) { return !client->Dropped(); });
    };
    EXPECT_LE(held(), TSingleInstance::kMaxConnections);
    EXPECT_GT(held(), 0);
    // None of them is kept past the time allowed for a request.
    Pump(TSingleInstance::kRequestTimeoutMs + 500);
    EXPECT_EQ(held(), 0);
    EXPECT_TRUE(received.isEmpty());

    // A whole request is still answered, also when it arrives in pieces.
    quint32 result = 0;
    EXPECT_TRUE(FromWorker([&] { return TSingleInstance::SendMessage(kName, 4025, 4, 5, &result); }));
    EXPECT_EQ(result, 1u);
    TRawClient slow(path);
    ASSERT_TRUE(slow.Send(QByteArray("\xb9\x0f\x00\x00\x04\x00", 6)));
    Pump(300);
    ASSERT_TRUE(slow.Send(QByteArray("\x00\x00\x05\x00\x00\x00", 6)));
    Pump(300);
    EXPECT_EQ(received, QStringList({"message 4025 4 5", "message 4025 4 5"}));
}

TEST_F(SingleInstanceTest, ListensAgainAfterItsServerClosed)
{
    const QString path = TSingleInstance::LockFolder() + "/" + kName + ".socket";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor in use: the server's accept fails and Qt closes the server.
    TRawClient waiting(path);
    ASSERT_TRUE(waiting.Connected());
    const int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit low = saved;
    low.rlim_cur = rlim_t(probe) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(0)) >= 0;)
        filler.push_back(fd);
    QElapsedTimer clock;
    clock.start();
    while (running.IsListening() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const bool closed = !running.IsListening();
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(closed) << "the accept did not fail";

    // Once descriptors are free again the running copy can be reached again.
    clock.restart();
    while (!running.IsListening() && clock.elapsed() < 3 * TSingleInstance::kListenCheckMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(running.IsListening());
    quint32 result = 0;
    EXPECT_TRUE(FromWorker([&] { return TSingleInstance::SendMessage(kName, 4025, 4, 5, &result); }));
    EXPECT_EQ(received, QStringList({"message 4025 4 5"}));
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

// Without XDG_RUNTIME_DIR the folder in the temporary directory is used only
// when it is this user's, with mode 0700, and not a link.
TEST(SingleInstanceLockTest, FallbackFolderMustBePrivate)
{
    TempHome home;
    QTemporaryDir temporary;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR"); // TempHome restores it
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString expected = temporary.path() + QStringLiteral("/quorvix-%1").arg(::getuid());
    const auto isPrivate = [](const QString& folder) {
        struct stat status {};
        return ::lstat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == ::getuid() && (status.st_mode & 07777) == 0700;
    };

    // Missing: made private. Private already: used as it is.
    EXPECT_EQ(TSingleInstance::LockFolder(), expected);
    EXPECT_TRUE(isPrivate(expected));
    EXPECT_EQ(TSingleInstance::LockFolder(), expected);

    // Open to others, or a link to a private folder: passed over, and every
    // copy passes over it the same way, so they still find each other.
    ASSERT_TRUE(QFile::setPermissions(expected, QFileDevice::Permissions(0x7777)));
    QString chosen = TSingleInstance::LockFolder();
    EXPECT_NE(chosen, expected);
    EXPECT_TRUE(isPrivate(chosen)) << chosen.toStdString();
    EXPECT_EQ(TSingleInstance::LockFolder(), chosen);
    EXPECT_TRUE(QDir(expected).removeRecursively());

    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::link(elsewhere.path(), expected));
    chosen = TSingleInstance::LockFolder();
    EXPECT_NE(chosen, expected);
    EXPECT_TRUE(isPrivate(chosen)) << chosen.toStdString();
    ASSERT_TRUE(QFile::remove(expected));

    // Another user's folder, even a private one (only root can make one here).
    if (::getuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(expected));
        ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
        chosen = TSingleInstance::LockFolder();
        EXPECT_NE(chosen, expected);
        EXPECT_TRUE(isPrivate(chosen)) << chosen.toStdString();
    }

    // A lock taken there works.
    TSingleInstance first(kName);
    EXPECT_FALSE(first.IsAnotherCopyRunning());
    EXPECT_TRUE(TSingleInstance::IsLockHeld(kName));
    first.Release();
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

} // namespace
