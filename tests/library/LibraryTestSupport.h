#pragma once

#include "library/EmotionRecord.h"

#include <QByteArray>
#include <QString>

namespace LibraryTest {

// A 16-bit mono WAV file of a tone: frequency in Hz, seconds at 16000 Hz.
QByteArray ToneWav(double frequency, double seconds, double level = 0.5);
// A small PNG picture of one colour.
QByteArray PngPicture(int size = 16);
bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// The bytes of an entry file as the format lays it out, built by hand.
QByteArray EntryBytes(const QByteArray& sound, const QByteArray& picture, const TEmotionRecord& record);

} // namespace LibraryTest
