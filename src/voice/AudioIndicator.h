#pragma once

#include <QByteArray>
#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <vector>

struct AVTXContext;
class TAudioInputDevice;

// The level meter of the changer panel: captures from the default recording
// device, measures the level of 8 frequency bands and discards the sound. Every
// analysed window of 512 samples (32 ms) hands the 8 levels, rounded to whole
// numbers from 0 (below -60 dB of full scale) to 100 (a full-scale tone), to
// the owner's callback in band order 0 to 7.
class TAudioIndicator : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBandCount = 8;
    static constexpr int kWindowSize = 512;
    static constexpr int kMaxLevel = 100;
    static constexpr double kFloorDecibels = -60.0;
    // Upper edge of each band in Hz; the last one is the Nyquist frequency.
    static constexpr std::array<int, kBandCount> kBandEdges = {125, 250, 500, 1000, 2000, 3000, 5000, 8000};

    using Levels = std::array<int, kBandCount>;
    using Callback = std::function<void(const Levels& levels)>;
    using DeviceFactory = std::function<std::unique_ptr<TAudioInputDevice>()>;

    explicit TAudioIndicator(Callback callback, QObject* parent = nullptr);
    ~TAudioIndicator() override;

    // The recording device to capture from; without one, the file named by
    // QUORVIX_AUDIO_INPUT_FILE or the null device. Start-up hands the system's.
    void SetDeviceFactory(DeviceFactory factory) { deviceFactory = std::move(factory); }

    // Starts or stops the capture; a repeated value changes nothing. Returns
    // false when the device could not be started.
    bool SetMeasuring(bool on);
    bool IsMeasuring() const { return device != nullptr; }

    // Analyses captured samples (16-bit little-endian mono at 16 kHz).
    void Feed(const QByteArray& pcm);

private:
    void Analyse();

    Callback callback;
    DeviceFactory deviceFactory;
    std::unique_ptr<TAudioInputDevice> device;
    std::vector<float> window;
    std::vector<float> samples;
    std::vector<float> windowed;
    std::vector<float> spectrum;
    std::vector<int> bandStartBins;
    int filled = 0;
    AVTXContext* transform = nullptr;
    void (*transformFunction)(AVTXContext*, void*, void*, ptrdiff_t) = nullptr;
};
