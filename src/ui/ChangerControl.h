#pragma once

#include "unit/HyperlinkControl.h"
#include "voice/AudioIndicator.h"

#include <QPointer>
#include <array>
#include <memory>

class QSlider;
class TControlHyperlink;
class TEventSource;
class TShrSimpleButton;
class TShrStatic3BitmapButton;

// The changer panel at the top of the Changer page: a slider from -15 to 15,
// five preset buttons, two step buttons and, during a call, a level meter of
// the microphone in eight bars. It does not talk to the call audio engine: it
// writes "pitchlevel", which the engine reads for every block.
class TChangerControl : public THyperlinkControl
{
    Q_OBJECT
public:
    explicit TChangerControl(QWidget* parent = nullptr);
    ~TChangerControl() override;

    // Ignored outside the slider's range and when equal to the current level;
    // otherwise moves the slider and sets "pitchlevel" (held until exit).
    void SetLevel(int value);
    int CurrentLevel() const { return currentLevel; }
    // Repaints the slider and the panel in the shared colour just set.
    void RefreshColours();

    // Switched on while the engine is attached to a call.
    TAudioIndicator* LevelMeter() const { return levelMeter.get(); }
    // The meter's callback: eight band levels in band order.
    void SetBandLevels(const TAudioIndicator::Levels& levels);
    // The top edge of a bar for a band level, 0 (fullest) to 19 (lowest).
    static int BandTop(int level);
    const std::array<int, 8>& BandTops() const { return bandTops; }
    // The bars' rectangles in panel coordinates, left to right as drawn.
    QRect BarRect(int band) const;

    QSlider* Slider() const { return slider; }
    TShrStatic3BitmapButton* PresetButton(int index) const { return presets.at(size_t(index)); }
    TShrSimpleButton* HigherButton() const { return higher; }
    TShrSimpleButton* LowerButton() const { return lower; }

    void ArrangeLinks() override;
    void ApplyTexts() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LinkClicked(THyperlink* link);
    void PlaceLinks();
    bool Mirrored() const;
    QRect Place(const QRect& rect) const;

    int currentLevel = 0;
    QSlider* slider = nullptr;
    TControlHyperlink* sliderLink = nullptr;
    std::array<TShrStatic3BitmapButton*, 5> presets{};
    TShrSimpleButton* higher = nullptr;
    TShrSimpleButton* lower = nullptr;
    std::array<int, 8> bandTops{};
    std::unique_ptr<TAudioIndicator> levelMeter;
    std::unique_ptr<TEventSource> events;
};
