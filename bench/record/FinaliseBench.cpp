// Finalising a one-hour two-sided call to each compressed format, against the
// ffmpeg command-line tool encoding the same mixed WAV with the same settings,
// both timed in the same run. Counters:
//   finalise_s  mixing both capture files and compressing the mix (what the
//               finalisation thread does), in seconds
//   encode_s    compressing the mixed WAV alone
//   cli_s       `ffmpeg -i mix.wav <same settings> out` for the same WAV
//   ratio_encode, ratio_finalise  our time / the command-line tool's time
// The command-line tool needs `ffmpeg` on the PATH.

#include "record/AudioConvert.h"
#include "record/RecordConstants.h"
#include "record/RecordFormats.h"
#include "record/WavHeader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace RecordFormat;

constexpr int kSeconds = 3600;

struct Fixture
{
    QTemporaryDir folder;
    QString mic;
    QString out;
    QString mixed;
    bool ready = false;

    Fixture()
    {
        mic = folder.filePath("call.in");
        out = folder.filePath("call.ou");
        mixed = folder.filePath("mix.wav");
        ready = Write(mic, 1) && Write(out, 2) && TAudioConvert::MixWav(mic, out, mixed);
    }

    // One minute of a speech-like signal, repeated for the hour, after the
    // reserved header area, then the header: a capture file as the writer
    // leaves it and the finalisation finds it.
    static bool Write(const QString& path, int speaker)
    {
        std::vector<qint16> minute(std::size_t(60) * kSampleRate);
        double phase = 0;
        for (std::size_t i = 0; i < minute.size(); ++i) {
            const double t = double(i) / kSampleRate;
            phase += 2 * M_PI * (100.0 + 30 * speaker) * (1 + 0.15 * std::sin(2 * M_PI * 0.7 * t)) / kSampleRate;
            double voice = 0;
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                voice += std::sin(harmonic * phase) / harmonic;
            minute[i] = qint16(6000 * std::max(0.0, std::sin(2 * M_PI * 3.5 * t + speaker)) * voice);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kWavHeaderBytes, '\0')) != kWavHeaderBytes)
            return false;
        const auto bytes = qint64(minute.size() * sizeof(qint16));
        for (int m = 0; m < kSeconds / 60; ++m) {
            if (file.write(reinterpret_cast<const char*>(minute.data()), bytes) != bytes)
                return false;
        }
        file.close();
        return TWavHeader::WriteWavHeader(path, kChannels, kSampleRate, kBitsPerSample);
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The command-line equivalent of each format's settings.
QString cliSettings(int format)
{
    const TRecordFormat* row = RecordFormats::ForRecordSetting(format);
    if (!row || !row->Encoder.Codec)
        return {};
    const TEncoderSettings& encoder = row->Encoder;
    QString settings = QStringLiteral("-c:a %1").arg(QString::fromLatin1(encoder.Codec));
    if (encoder.BitRate)
        settings += QStringLiteral(" -b:a %1").arg(*encoder.BitRate);
    if (encoder.CompressionLevel)
        settings += QStringLiteral(" -compression_level %1").arg(*encoder.CompressionLevel);
    if (encoder.Quality)
        settings += QStringLiteral(" -q:a %1").arg(*encoder.Quality * 10);
    return settings + QStringLiteral(" -f %1").arg(QString::fromLatin1(encoder.Container));
}

template <typename Work> double seconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_FinaliseOneHourCall(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("cannot write the capture files");
        return;
    }
    const int format = int(state.range(0));
    const QString extension = TAudioConvert::Extension(format);
    for (auto _ : state) {
        const QString finalMix = f.folder.filePath("final.wav");
        const QString finalOut = f.folder.filePath("final" + extension);
        const QString ours = f.folder.filePath("ours" + extension);
        const QString cli = f.folder.filePath("cli" + extension);
        bool ok = true;
        const double finalise = seconds([&] {
            ok = TAudioConvert::MixWav(f.mic, f.out, finalMix) && TAudioConvert::Compress(format, finalMix, finalOut);
        });
        const double encode = seconds([&] { ok = ok && TAudioConvert::Compress(format, f.mixed, ours); });
        const QString command = QStringLiteral("ffmpeg -nostdin -y -hide_banner -loglevel error -i '%1' %2 '%3'")
                                    .arg(f.mixed, cliSettings(format), cli);
        int status = 0;
        const double tool = seconds([&] { status = std::system(command.toLocal8Bit().constData()); });
        if (!ok || status != 0) {
            state.SkipWithError(ok ? "the ffmpeg command failed" : "our conversion failed");
            return;
        }
        state.SetIterationTime(finalise);
        state.counters["finalise_s"] = finalise;
        state.counters["encode_s"] = encode;
        state.counters["cli_s"] = tool;
        state.counters["ratio_encode"] = encode / tool;
        state.counters["ratio_finalise"] = finalise / tool;
        state.counters["size_ratio"] = double(QFile(ours).size()) / double(std::max<qint64>(1, QFile(cli).size()));
        for (const QString& path : {finalMix, finalOut, ours, cli})
            QFile::remove(path);
    }
    state.SetLabel(extension.mid(1).toStdString());
}

BENCHMARK(BM_FinaliseOneHourCall)
    ->DenseRange(0, RecordFormats::RecordSettingCount() - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
