// Feeds arbitrary bytes as a WAV file to the reader the recording conversions
// use: its chunk walk, its format checks and the reading of every sample.

#include "record/WavHeader.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir;
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = folder->filePath("input.wav");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TWavReader reader;
    if (!reader.Open(path))
        return 0;
    if (reader.Channels() < 1 || reader.SampleRate() <= 0 || reader.Frames() < 0 ||
        reader.Frames() * reader.Channels() * 2 > qint64(size))
        std::abort(); // more audio than the file holds
    std::vector<qint16> samples(std::size_t(reader.Channels()) * 97);
    qint64 frames = 0;
    for (qint64 got; (got = reader.Read(samples.data(), 97)) > 0;)
        frames += got;
    if (frames != reader.Frames())
        std::abort();
    // The header the recordings get, for the size of this file.
    const QByteArray header = TWavHeader::MakeWavHeader(qint64(size), reader.Channels(), reader.SampleRate(), 16);
    if (header.size() != 46)
        std::abort();
    return 0;
}
