// The sound library at scale and on its way into a call. Counters:
//   ScanToGrid   a folder of 2000 entries (each a short sound with a PNG
//                picture) scanned on the worker thread, handed over, and the
//                grid shaped and drawn once; rss_mb is the list's memory (the
//                growth of the process's resident size over the first scan)
//   SendEntry    from the send (a double click) to the first block of effect
//                audio the call path can mix: the playable copy (digest and
//                extraction) of a 3-second entry, its decoding, the first pull
// Run on Qt's offscreen platform.

#include "record/WavHeader.h"
#include "record/RecordConstants.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "library/EmotionFileManager.h"
#include "ui/EmotionGrid.h"
#include "unit/ImageCache.h"
#include "voice/SoundEffect.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kEntries = 2000;

QByteArray ToneWav(double frequency, double seconds)
{
    const int rate = 16000;
    const int count = int(seconds * rate);
    QByteArray data(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(12000 * std::sin(2 * M_PI * frequency * i / rate)), data.data() + 2 * i);
    return TWavHeader::MakeWavHeader(RecordFormat::kWavHeaderBytes + data.size(), 1, rate, 16) + data;
}

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void ScanToGrid(benchmark::State& state)
{
    QTemporaryDir folder;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString picture = folder.filePath("picture.png");
    {
        QFile file(picture);
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    const QByteArray sound = ToneWav(500, 0.5);
    const QString entries = folder.filePath("library");
    QDir().mkpath(entries);
    for (int i = 0; i < kEntries; ++i) {
        const QString path = QStringLiteral("%1/sound%2.wav").arg(entries).arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(sound);
        file.close();
        TEmotionFileManager::WriteEntry(path, picture, QStringLiteral("Sound %1").arg(i), QString());
    }
    TEventManager hub;
    TImageCache images;
    TEmotionFileManager library;
    TEmotionGrid grid;
    grid.SetLibrary(&library);
    grid.resize(12 * 35 + 20, 200);
    TEventSource events("bench", &hub);
    bool ready = false;
    events.OnLibraryChanged = [&](TEventSource&, int code, int count) {
        if (code == 1) {
            grid.SetEntryCount(count);
            grid.grab();
            ready = true;
        }
    };
    double grown = 0;
    bool first = true;
    for (auto _ : state) {
        const double before = ResidentMegabytes();
        ready = false;
        QElapsedTimer clock;
        clock.start();
        library.StartLoading(entries);
        while (!ready)
            QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (first)
            grown = ResidentMegabytes() - before;
        first = false;
        if (library.Count() != kEntries)
            state.SkipWithError("not every entry was listed");
    }
    state.counters["entries"] = library.Count();
    state.counters["rss_mb"] = grown;
}

void SendEntry(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString entry = folder.filePath("fanfare.wav");
    {
        QFile file(entry);
        file.open(QIODevice::WriteOnly);
        file.write(ToneWav(660, 3.0));
    }
    TEmotionFileManager::WriteEntry(entry, {}, QStringLiteral("Fanfare"), QString());
    TEventManager hub;
    TEmotionFileManager library;
    library.SetPlayableCopyFolder(folder.filePath("copies"));
    TSoundEffect effect;
    effect.SetPlayableCopyProvider([&library](const QString& path) { return library.GetPlayableCopy(path); });
    char block[640];
    for (auto _ : state) {
        // Each send makes its copy anew, as the first send of an entry does.
        QDir(folder.filePath("copies")).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        effect.Start(entry, true);
        while (!effect.Ready() && effect.PlayState() != TSoundEffect::StateFailed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::int64_t pulled = effect.Pull(block, sizeof(block));
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (pulled != std::int64_t(sizeof(block)))
            state.SkipWithError("no effect audio");
        effect.Stop();
    }
}

} // namespace

BENCHMARK(ScanToGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SendEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
