// Synthesises the starter sounds of the library and draws their pictures, and
// writes the resource list that compiles them into the program.
//
//   quorvix_startergen <output folder>
//
// Each sound is a 16-bit mono WAV file at 16000 samples per second made from
// tones and noise; each picture a 32 x 32 PNG of flat shapes.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Sample index i is i / kRate seconds, so 5 ms is 80 samples and 1.4 s is 22400.
constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;
constexpr int kPictureSize = 32;

using Samples = std::vector<double>;

// The buffer length fixes the sound's duration; the Add functions only mix into it and never grow
// it.
Samples Silence(double seconds)
{
    return Samples(size_t(seconds * kRate), 0.0);
}

// Mixes a sine into out from start seconds on, adding to what is already there. Time t restarts at
// zero for each tone, so phase and decay are relative to the tone's own start, and samples past
// the buffer end are skipped by the loop bound.
void AddTone(Samples& out, double start, double seconds, double frequency, double level, double decay)
{
    const size_t first = size_t(start * kRate);
    const size_t count = size_t(seconds * kRate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // A linear 5 ms attack (80 samples) avoids a click at the onset; after that only the
        // exponential decay shapes the level.
        const double attack = std::min(1.0, t / 0.005);
        out[first + i] += level * attack * std::exp(-decay * t) * std::sin(2 * kPi * frequency * t);
    }
}

// Uses the caller's generator, so successive bursts differ while a fixed seed gives the same sound
// on each run.
void AddNoise(Samples& out, double start, double seconds, double level, double decay, std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const size_t first = size_t(start * kRate);
    const size_t count = size_t(seconds * kRate);
    double low = 0;
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double white = noise(random);
        // One-pole low-pass with state starting at zero for each burst; subtracting it on the next
        // line leaves the high-frequency part of the noise.
        low += 0.3 * (white - low);
        out[first + i] += level * std::exp(-decay * t) * (white - low);
    }
}

// The three partials share one decay, and their levels sum to 0.87, below the clipping limit.
Samples Bell()
{
    Samples s = Silence(1.4);
    for (const auto& [frequency, level] : {std::pair{880.0, 0.5}, {1320.0, 0.25}, {2217.0, 0.12}})
        AddTone(s, 0, 1.4, frequency, level, 3.0);
    return s;
}

Samples Applause()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> when(0.0, 1.9);
    Samples s = Silence(2.0);
    // Each clap starts before 1.9 s and lasts 0.06 s, so it ends by 1.96 s, inside the 2.0 s
    // buffer.
    for (int clap = 0; clap < 70; ++clap)
        AddNoise(s, when(random), 0.06, 0.35, 60.0, random);
    return s;
}

Samples DrumRoll()
{
    std::mt19937 random(11);
    Samples s = Silence(2.2);
    double t = 0;
    // The strokes speed up: gaps of 0.12, 0.108 and 0.0972 s, each 0.9 of the last, until the gap
    // stops at 0.035 s. Strokes go on while t is below 1.6 s.
    for (double gap = 0.12; t < 1.6; gap = std::max(0.035, gap * 0.9)) {
        AddNoise(s, t, 0.08, 0.45, 40.0, random);
        AddTone(s, t, 0.08, 180, 0.3, 30.0);
        t += gap;
    }
    // The closing hit starts at 1.65 s, and 1.65 + 0.55 ends exactly at the 2.2 s buffer end.
    AddNoise(s, 1.65, 0.55, 0.5, 5.0, random);
    AddTone(s, 1.65, 0.5, 90, 0.5, 8.0);
    return s;
}

Samples Whistle()
{
    Samples s = Silence(1.0);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        // The pitch glides from 1400 up to 2100 Hz over the first half second, then down to 1500
        // Hz at 1 s. Both branches give 2100 at t = 0.5, so there is no jump.
        const double frequency = t < 0.5 ? 1400 + 1400 * t : 2100 - 1200 * (t - 0.5);
        // The phase is summed sample by sample because the frequency moves; sin(2π·f·t) with a
        // changing f would jump in phase.
        phase += 2 * kPi * frequency / kRate;
        const double envelope = std::min(1.0, t / 0.02) * std::min(1.0, (1.0 - t) / 0.05);
        // A 30 Hz ripple of ±10% on the level gives a trill, and the peak is 0.5 × 1.1 = 0.55.
        s[i] = 0.5 * envelope * std::sin(phase) * (1 + 0.1 * std::sin(2 * kPi * 30 * t));
    }
    return s;
}

Samples Buzzer()
{
    Samples s = Silence(0.9);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double square = std::sin(2 * kPi * 150 * t) >= 0 ? 1.0 : -1.0;
        const double envelope = std::min(1.0, t / 0.01) * std::min(1.0, (0.9 - t) / 0.05);
        s[i] = 0.35 * envelope * square;
    }
    return s;
}

Samples Fanfare()
{
    Samples s = Silence(1.6);
    // The notes start 0.2 s apart, and each of the first three ends as the next begins. The last
    // rings from 0.6 s to the 1.6 s buffer end.
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    const double starts[] = {0.0, 0.2, 0.4, 0.6};
    const double lengths[] = {0.2, 0.2, 0.2, 1.0};
    for (int n = 0; n < 4; ++n)
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            AddTone(s, starts[n], lengths[n], notes[n] * harmonic, 0.3 / harmonic, 2.0);
    return s;
}

bool WriteWav(const QString& path, const Samples& samples)
{
    QByteArray data;
    data.reserve(int(samples.size() * 2));
    for (double value : samples) {
        const double clipped = std::clamp(value, -1.0, 1.0);
        // Clamped to [-1, 1] and scaled by 32000, under the 16-bit limit of 32767, so no value
        // overflows qint16.
        const qint16 sample = qint16(clipped * 32000);
        char bytes[2];
        qToLittleEndian<qint16>(sample, bytes);
        data.append(bytes, 2);
    }
    QByteArray header(44, '\0');
    char* h = header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts all bytes after the first 8: the remaining 36 header bytes plus the
    // data. Bell's 22400 samples give 44800 data bytes and 44836 here.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(kRate, h + 24);
    qToLittleEndian<quint32>(kRate * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header + data) == header.size() + data.size();
}

using Drawing = std::function<void(QPainter&)>;

// Draws a rounded square shaded from a lighter tint of colour at the top to colour at the bottom.
// It then hands over a painter with a white 2-pixel round pen and a white brush already set;
// drawings that want outlines only clear the brush themselves.
bool WritePicture(const QString& path, const QColor& colour, const Drawing& draw)
{
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kPictureSize);
    fill.setColorAt(0, colour.lighter(125));
    fill.setColorAt(1, colour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    draw(painter);
    painter.end();
    return image.save(path, "PNG");
}

// Name is the base name of both files and of their resource entries, Make builds the samples, and
// Colour and Draw make the picture.
struct TStarter
{
    const char* Name;
    Samples (*Make)();
    QColor Colour;
    Drawing Draw;
};

} // namespace

// Returns 2 without an output folder argument, 1 when the folder, the list or any sound or picture
// cannot be made, and 0 otherwise.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return 1;
    const std::vector<TStarter> starters = {
        {"bell", Bell, QColor(0xf5, 0x9e, 0x0b),
         [](QPainter& p) {
             QPainterPath bell;
             bell.moveTo(9, 22);
             bell.cubicTo(10, 10, 12, 7, 16, 7);
             bell.cubicTo(20, 7, 22, 10, 23, 22);
             bell.closeSubpath();
             p.drawPath(bell);
             p.drawEllipse(QPointF(16, 25), 2.5, 2.5);
         }},
        {"applause", Applause, QColor(0xe5, 0x48, 0x4d),
         [](QPainter& p) {
             p.drawEllipse(QRectF(7, 9, 9, 15));
             p.drawEllipse(QRectF(16, 8, 9, 15));
             p.drawLine(QPointF(5, 7), QPointF(8, 4));
             p.drawLine(QPointF(27, 7), QPointF(24, 4));
         }},
        {"drumroll", DrumRoll, QColor(0x8b, 0x5c, 0xf6),
         [](QPainter& p) {
             p.drawRect(QRectF(8, 13, 16, 11));
             p.drawEllipse(QRectF(8, 9, 16, 7));
             p.drawLine(QPointF(10, 4), QPointF(15, 10));
             p.drawLine(QPointF(22, 4), QPointF(17, 10));
         }},
        {"whistle", Whistle, QColor(0x14, 0xb8, 0xa6),
         [](QPainter& p) {
             p.drawEllipse(QRectF(6, 13, 12, 12));
             p.drawRect(QRectF(12, 13, 14, 6));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(20, 4, 8, 8), 0, 180 * 16);
         }},
        {"buzzer", Buzzer, QColor(0x33, 0x3a, 0x45),
         [](QPainter& p) {
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(9, 9), QPointF(23, 23));
             p.drawLine(QPointF(23, 9), QPointF(9, 23));
         }},
        {"fanfare", Fanfare, QColor(0x2f, 0x7c, 0xf6),
         [](QPainter& p) {
             QPainterPath horn;
             horn.moveTo(6, 14);
             horn.lineTo(18, 14);
             horn.lineTo(26, 8);
             horn.lineTo(26, 24);
             horn.lineTo(18, 18);
             horn.lineTo(6, 18);
             horn.closeSubpath();
             p.drawPath(horn);
         }},
    };
    QFile list(out.filePath("starter.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream qrc(&list);
    qrc << "<RCC>\n  <qresource prefix=\"/starter\">\n";
    for (const TStarter& starter : starters) {
        const QString name = QString::fromLatin1(starter.Name);
        // A starter's WAV and PNG are both written before its two entries go into the list.
        if (!WriteWav(out.filePath(name + ".wav"), starter.Make()) ||
            !WritePicture(out.filePath(name + ".png"), starter.Colour, starter.Draw))
            return 1;
        // Entries are relative to the output folder under the /starter prefix, so bell.wav is read
        // back as :/starter/bell.wav.
        qrc << "    <file>" << name << ".wav</file>\n    <file>" << name << ".png</file>\n";
    }
    qrc << "  </qresource>\n</RCC>\n";
    return 0;
}
