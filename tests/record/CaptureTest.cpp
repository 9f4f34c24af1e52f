// The capture side: the block pool, the writer thread and its capture files.

#include "RecordTestSupport.h"
#include "TempHome.h"

#include "record/CaptureFile.h"
#include "record/DataMemoryPool.h"
#include "record/RecordConstants.h"
#include "record/RecordWriter.h"
#include "record/WavHeader.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <thread>

using namespace RecordTest;

namespace {

// Size of the area reserved at the front of each capture file for the WAV header; audio starts at
// this offset.
constexpr int kHeader = RecordFormat::kWavHeaderBytes;

// Reports a failed Open with its error code through EXPECT rather than ASSERT, so the file is
// returned either way and the calling test goes on to its own checks.
std::shared_ptr<TCaptureFile> openCapture(const QString& path)
{
    auto file = std::make_shared<TCaptureFile>(path);
    int error = 0;
    EXPECT_TRUE(file->Open(error)) << error;
    return file;
}

// The audio part of a capture file: everything after the reserved header area.
QByteArray audioOf(const QString& path)
{
    const QByteArray all = ReadAll(path);
    EXPECT_GE(all.size(), kHeader);
    return all.mid(kHeader);
}

} // namespace

TEST(DataMemoryPool, ReusesReturnedBlocksAndFreesThemPastTheKeepLimit)
{
    TDataMemoryPool pool;
    const std::size_t ready = pool.FreeBlocks();
    EXPECT_EQ(ready, RecordFormat::kPoolInitialBlocks);

    // Running dry allocates instead of failing.
    std::vector<TDataBlock*> taken;
    // Taking ten more blocks than are ready makes the pool allocate beyond its initial stock.
    // Every block must still carry storage, and all of them, new ones included, come back as free
    // on release.
    for (std::size_t i = 0; i < ready + 10; ++i)
        taken.push_back(pool.GetBlock());
    EXPECT_EQ(pool.FreeBlocks(), 0u);
    for (TDataBlock* block : taken)
        ASSERT_NE(block->Data, nullptr);
    for (TDataBlock* block : taken)
        pool.ReleaseBlock(block);
    EXPECT_EQ(pool.FreeBlocks(), ready + 10);

    // Once the queue's storage has grown beyond the keep limit, returned blocks are freed.
    taken.clear();
    std::vector<TDataBlock*> extra;
    // Taking kPoolKeepSlots plus 2048 blocks grows the free queue's storage past the keep limit,
    // so on release some blocks are freed instead of queued, leaving fewer free than were
    // returned.
    for (std::size_t i = 0; i < RecordFormat::kPoolKeepSlots + 2048; ++i)
        extra.push_back(pool.GetBlock());
    for (TDataBlock* block : extra)
        pool.ReleaseBlock(block);
    EXPECT_GT(pool.Capacity(), RecordFormat::kPoolKeepSlots);
    EXPECT_LT(pool.FreeBlocks(), extra.size());
}

class ProcessDataThreadTest : public ::testing::Test
{
protected:
    TempHome home;
    TDataMemoryPool pool;
    QString folder = home.path() + "/capture";
    void SetUp() override { QDir().mkpath(folder); }
};

TEST_F(ProcessDataThreadTest, WritesEachDirectionInOrderAndSplitsLargeChunks)
{
    auto mic = openCapture(folder + "/a.in");
    auto out = openCapture(folder + "/a.ou");
    QByteArray micSent;
    QByteArray outSent;
    {
        TRecordWriter writer(pool);
        // Before SetFiles there is no file to take the data, so the push returns false.
        EXPECT_FALSE(writer.PushMicData("xx", 2)) << "no file yet";
        writer.SetFiles(mic, out);
        writer.SetActive(true);
        // A fixed seed makes the random bytes, and any failure, repeat from run to run.
        std::mt19937 random(7);
        // Chunk sizes include odd ones and chunks of several blocks.
        const std::vector<int> sizes = {1, 7, 640, 8191, 8192, 8193, 20000, 3, 70000};
        for (int round = 0; round < 20; ++round) {
            for (int size : sizes) {
                QByteArray chunk(size, Qt::Uninitialized);
                for (char& c : chunk)
                    c = char(random());
                ASSERT_TRUE(writer.PushMicData(chunk.constData(), chunk.size()));
                micSent += chunk;
                // The output side gets the reversed chunk cut to half its size plus one (1 byte
                // for size 1, 4 for size 7), so the two directions differ in length and content
                // and a mix-up between them shows.
                std::reverse(chunk.begin(), chunk.end());
                ASSERT_TRUE(writer.PushOutputData(chunk.constData(), chunk.size() / 2 + 1));
                outSent += chunk.left(chunk.size() / 2 + 1);
            }
        }
        // A zero length and a null pointer are both refused.
        EXPECT_FALSE(writer.PushMicData(micSent.constData(), 0));
        EXPECT_FALSE(writer.PushMicData(nullptr, 10));
        // FinishFiles ends the current pair; WaitClosed then blocks until the writer thread has
        // drained their queued blocks, so the contents can be compared.
        writer.FinishFiles();
        EXPECT_FALSE(writer.PushOutputData("x", 1)) << "files were finished";
        mic->WaitClosed();
        out->WaitClosed();
    }
    EXPECT_FALSE(mic->WriteFailed());
    // AudioBytes counts only audio, not the reserved header, so it equals the bytes pushed.
    EXPECT_EQ(mic->AudioBytes(), micSent.size());
    EXPECT_EQ(audioOf(mic->Path()), micSent);
    EXPECT_EQ(audioOf(out->Path()), outSent);
}

TEST_F(ProcessDataThreadTest, SlowWriterStillWritesEveryByteOfTenMinutesOfBothSides)
{
    // Ten minutes of call audio arrive far faster than the writer's disk
    // takes them; the stop comes while most of it is still queued.
    constexpr qint64 kBytes = qint64(600) * RecordFormat::kBytesPerSecond;
    auto mic = openCapture(folder + "/slow.in");
    auto out = openCapture(folder + "/slow.ou");
    TRecordWriter writer(pool);
    // Every write sleeps 100 microseconds through the observer, slowing the writer thread so the
    // pushes below outrun it.
    writer.SetWriteObserver([](qint64) { std::this_thread::sleep_for(std::chrono::microseconds(100)); });
    writer.SetFiles(mic, out);
    writer.SetActive(true);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> chunkSize(1, 4000);
    QByteArray micSent;
    QByteArray outSent;
    micSent.reserve(kBytes);
    outSent.reserve(kBytes);
    for (qint64 offset = 0; micSent.size() < kBytes; ++offset) {
        QByteArray chunk(chunkSize(random), Qt::Uninitialized);
        for (char& c : chunk)
            c = char(random());
        writer.PushMicData(chunk.constData(), chunk.size());
        micSent += chunk;
        // Setting the first byte from the loop counter makes the output stream differ from the
        // microphone stream, so bytes written to the wrong file are caught.
        chunk[0] = char(offset);
        writer.PushOutputData(chunk.constData(), chunk.size());
        outSent += chunk;
    }
    // More than 1000 queued blocks shows the backlog exists at the moment of the stop.
    EXPECT_GT(writer.QueuedBlocks(), 1000u) << "the writer was expected to fall behind";
    // The stop comes with the queue still full; the checks after WaitClosed show every queued
    // block was written rather than dropped.
    writer.SetActive(false);
    writer.FinishFiles();
    mic->WaitClosed();
    out->WaitClosed();
    EXPECT_EQ(writer.QueuedBlocks(), 0u);
    EXPECT_EQ(audioOf(mic->Path()), micSent);
    EXPECT_EQ(audioOf(out->Path()), outSent);
}

TEST_F(ProcessDataThreadTest, BlocksQueuedBeforeTheNextRecordingStayWithTheirOwnFiles)
{
    TRecordWriter writer(pool);
    std::atomic<bool> slow{true};
    // The observer sleeps a millisecond per write only while slow is set, so the first recording's
    // 300000 bytes are still queued when the second pair is installed; clearing it later lets both
    // drain quickly.
    writer.SetWriteObserver([&](qint64) {
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto firstMic = openCapture(folder + "/1.in");
    auto firstOut = openCapture(folder + "/1.ou");
    writer.SetFiles(firstMic, firstOut);
    const QByteArray first(300000, 'A');
    writer.PushMicData(first.constData(), first.size());
    writer.PushOutputData(first.constData(), first.size());
    writer.FinishFiles();

    auto secondMic = openCapture(folder + "/2.in");
    auto secondOut = openCapture(folder + "/2.ou");
    // Installing the second pair before the first has drained is the case under test: blocks
    // already queued must still land in the first files.
    writer.SetFiles(secondMic, secondOut);
    const QByteArray second(5000, 'B');
    writer.PushMicData(second.constData(), second.size());
    EXPECT_FALSE(firstMic->IsClosed()) << "the first recording should still be draining";
    slow = false;
    writer.FinishFiles();
    for (const auto& file : {firstMic, firstOut, secondMic, secondOut})
        file->WaitClosed();
    EXPECT_EQ(audioOf(firstMic->Path()), first);
    EXPECT_EQ(audioOf(firstOut->Path()), first);
    EXPECT_EQ(audioOf(secondMic->Path()), second);
    // Nothing was pushed to the second output file, so its audio part is empty.
    EXPECT_EQ(audioOf(secondOut->Path()), QByteArray());
}

TEST_F(ProcessDataThreadTest, DestroyingTheWriterFinishesWhatIsQueued)
{
    auto mic = openCapture(folder + "/end.in");
    const QByteArray data(100000, 'z');
    {
        TRecordWriter writer(pool);
        // A null output file leaves that direction without a destination, so output pushes return
        // false.
        writer.SetFiles(mic, nullptr);
        writer.PushMicData(data.constData(), data.size());
        EXPECT_FALSE(writer.PushOutputData("x", 1)) << "no output file";
    }
    // The writer's destructor wrote all 100000 queued bytes and closed the microphone file before
    // returning.
    EXPECT_TRUE(mic->IsClosed());
    EXPECT_EQ(audioOf(mic->Path()), data);
}

TEST_F(ProcessDataThreadTest, WriteErrorsAreReportedByTheCaptureFile)
{
    // A file-size limit stands in for a full disk: writes past it fail.
    auto mic = openCapture(folder + "/limited.in");
    auto out = openCapture(folder + "/fine.ou");
    TRecordWriter writer(pool);
    writer.SetFiles(mic, out);
    const QByteArray data(20000, 'q');
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it turns
    // the oversize write into a failed write call instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    std::atomic<bool> limited{false};
    // On its first call only, as exchange guarantees, the observer lowers the soft file-size limit
    // to 4096 bytes, so later writes past that size fail.
    writer.SetWriteObserver([&](qint64) {
        if (!limited.exchange(true)) {
            rlimit small = saved;
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
    });
    writer.PushMicData(data.constData(), data.size());
    writer.FinishFiles();
    mic->WaitClosed();
    out->WaitClosed();
    // The saved limit comes back only after both files are closed, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(mic->WriteFailed());
    // Only what fit below the limit was counted, so AudioBytes falls short of the 20000 bytes
    // pushed.
    EXPECT_LT(mic->AudioBytes(), data.size());
    // Nothing was pushed to the output file, so it reports no failure.
    EXPECT_FALSE(out->WriteFailed());
}

TEST_F(ProcessDataThreadTest, CaptureFileCannotBeCreatedInAMissingFolder)
{
    TCaptureFile file(folder + "/missing/x.in");
    int error = 0;
    EXPECT_FALSE(file.Open(error));
    // The missing parent folder makes Open fail with ENOENT, and no file is left behind.
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(QFile::exists(file.Path()));
}

// A capture file is a WAV file from its first byte, and its header keeps up
// with the audio at least once a second of audio: what a crash leaves plays.
TEST(CaptureFile, HeaderClaimsTheAudioWrittenSoFar)
{
    TempHome home;
    const QString path = home.path() + "/live.in";
    auto file = openCapture(path);
    // A freshly opened capture file already reads as a valid WAV with zero frames.
    TWavReader empty;
    ASSERT_TRUE(empty.Open(path));
    EXPECT_EQ(empty.Frames(), 0);

    const QByteArray second(int(TCaptureFile::kHeaderRefreshBytes), '\x11');
    // After one chunk and then three more, four in all, each kHeaderRefreshBytes long, the header
    // read while the file is open must claim exactly the audio written; mono 16-bit samples make
    // two bytes per frame.
    for (const int chunks : {1, 3}) {
        for (int i = 0; i < chunks; ++i)
            file->Write(second.constData(), second.size());
        // Read as a crash would leave it: the file is still open for writing.
        TWavReader reader;
        ASSERT_TRUE(reader.Open(path));
        EXPECT_EQ(reader.SampleRate(), RecordFormat::kSampleRate);
        EXPECT_EQ(reader.Frames() * 2, file->AudioBytes());
    }
    const QByteArray part(1000, '\x22');
    file->Write(part.constData(), part.size());
    file->Close();
    TWavReader reader;
    ASSERT_TRUE(reader.Open(path));
    // The last 1000 bytes are less than a refresh interval, so only Close brings the header to
    // four chunks plus 1000 bytes.
    EXPECT_EQ(reader.Frames() * 2, 4 * second.size() + part.size()) << "the header is exact once closed";
}
