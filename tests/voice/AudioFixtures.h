#pragma once

#include "EventLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// Generated audio for the voice engine's tests: tones, WAV files, files of
// every format made with the ffmpeg command, and measurements of what comes back.
namespace AudioFixtures {

using Samples = std::vector<std::int16_t>;

// A sine tone; the same samples go to every channel (interleaved).
Samples Tone(double frequency, double seconds, int sampleRate, double amplitude, int channels = 1);
QByteArray ToBytes(const Samples& samples);
Samples FromBytes(const QByteArray& bytes);

// A 16-bit PCM WAV file.
bool WriteWav(const QString& path, const Samples& samples, int sampleRate, int channels);

// Encodes a WAV file into another format with the ffmpeg command; the format
// follows the extension of target (mp3, wma, flac, ogg, wav). Empty on success,
// else ffmpeg's complaint.
QString Encode(const QString& sourceWav, const QString& target);

// The frequency of the strongest tone in the samples, found by a scan of the
// spectrum from low to high Hz, refined to better than 0.05 Hz.
double MeasureFrequency(const Samples& samples, int sampleRate, double low, double high);

// 1200 * log2(a / b).
double Cents(double a, double b);

using TestSupport::WaitUntil;

} // namespace AudioFixtures
