#include "AudioFixtures.h"
#include "PanelTestSupport.h"

#include "audio/FileAudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/HubMessages.h"
#include "ui/ChangerControl.h"
#include "ui/ShrSimpleButton.h"
#include "ui/TextFormat.h"
#include "ui/UiConstants.h"

#include <QKeyEvent>
#include <QSlider>
#include <QTemporaryDir>

namespace {

class ChangerControlTest : public PanelTest
{
protected:
    ChangerControlTest()
    {
        panel.resize(510, UiConstant::ChangerPanelHeight);
        panel.show();
        Settle();
    }

    void Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(panel.Slider(), &press);
    }

    TChangerControl panel;
};

TEST_F(ChangerControlTest, PresetsSetTheirLevels)
{
    const int levels[] = {-10, -5, 0, 5, 10};
    for (int i = 0; i < UiConstant::PresetCount; ++i) {
        SCOPED_TRACE(i);
        panel.SetLevel(i == 0 ? 3 : -3); // away from the preset's level
        ClickLink(panel, panel.PresetButton(i));
        EXPECT_EQ(panel.CurrentLevel(), levels[i]);
        EXPECT_EQ(panel.Slider()->value(), levels[i]);
        EXPECT_EQ(config->PitchLevel(), levels[i]);
    }
}

// The "Normal" preset at level 0 changes nothing and writes nothing: the
// stored 18 (allowed by the settings, beyond the slider) stays for the engine.
TEST_F(ChangerControlTest, StoredLevelBeyondTheSliderStaysUntilTheUserMovesIt)
{
    config->SetPitchLevel(18);
    panel.SetLevel(config->PitchLevel());
    EXPECT_EQ(panel.Slider()->value(), 0);
    EXPECT_EQ(panel.CurrentLevel(), 0);
    EXPECT_EQ(config->PitchLevel(), 18);

    ClickLink(panel, panel.PresetButton(2));
    EXPECT_EQ(config->PitchLevel(), 18);

    hub.Send(HubMessage::SkypeAttachment, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(config->PitchLevel(), 1);
}

TEST_F(ChangerControlTest, StepButtonsMoveOneLevelAndStopAtTheEnds)
{
    const struct
    {
        int start;
        bool higher;
        int expected;
    } cases[] = {{0, true, 1}, {0, false, -1}, {14, true, 15}, {-14, false, -15}, {15, true, 15}, {-15, false, -15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.higher ? " higher" : " lower"));
        panel.SetLevel(c.start);
        // A level written elsewhere shows whether the click wrote anything.
        config->SetPitchLevel(20);
        ClickLink(panel, c.higher ? panel.HigherButton() : panel.LowerButton());
        EXPECT_EQ(panel.CurrentLevel(), c.expected);
        EXPECT_EQ(panel.Slider()->value(), c.expected);
        EXPECT_EQ(config->PitchLevel(), c.expected == c.start ? 20 : c.expected);
    }
}

// The slider is off until the VoIP client lets the program in, then drives the level.
TEST_F(ChangerControlTest, SliderWorksOnceTheClientIsAttached)
{
    Key(Qt::Key_End);
    EXPECT_EQ(panel.CurrentLevel(), 0);
    EXPECT_FALSE(panel.Slider()->isEnabled());

    hub.Send(HubMessage::SkypeAttachment, 1); // still waiting for the user's permission
    EXPECT_FALSE(panel.Slider()->isEnabled());
    hub.Send(HubMessage::SkypeAttachment, 0);
    ASSERT_TRUE(panel.Slider()->isEnabled());

    Key(Qt::Key_End);
    EXPECT_EQ(config->PitchLevel(), 15);
    Key(Qt::Key_Home);
    EXPECT_EQ(config->PitchLevel(), -15);
    Key(Qt::Key_Right);
    EXPECT_EQ(config->PitchLevel(), -14);
    EXPECT_EQ(panel.CurrentLevel(), -14);

    // A click on the groove's right end moves the level up.
    QSlider& slider = *panel.Slider();
    const QPoint end(slider.width() - 3, slider.height() / 2);
    Mouse(slider, QEvent::MouseButtonPress, end, Qt::LeftButton);
    Mouse(slider, QEvent::MouseButtonRelease, end, Qt::NoButton);
    EXPECT_GT(slider.value(), -14);
    EXPECT_EQ(config->PitchLevel(), slider.value());
    EXPECT_EQ(panel.CurrentLevel(), slider.value());
    EXPECT_EQ(slider.toolTip(), FormatText(LanguageText(313), {QString::number(slider.value())}));
}

TEST_F(ChangerControlTest, TextsFollowTheLanguage)
{
    panel.SetLevel(7);
    for (int language : {1, 4, 2, 0}) {
        SCOPED_TRACE(language);
        SelectLanguage(language);
        for (int i = 0; i < UiConstant::PresetCount; ++i) {
            EXPECT_EQ(panel.PresetButton(i)->Caption(), LanguageText(quint16(254 + i)));
            EXPECT_EQ(panel.PresetButton(i)->Hint(), LanguageText(quint16(254 + i)));
        }
        EXPECT_EQ(panel.HigherButton()->Hint(), LanguageText(60));
        EXPECT_EQ(panel.LowerButton()->Hint(), LanguageText(58));
        EXPECT_EQ(panel.Slider()->toolTip(), FormatText(LanguageText(313), {"7"}));
        // Arabic lays the panel out from the right: "lower" on the right, the first preset rightmost.
        const bool rightToLeft = language == 4;
        EXPECT_EQ(panel.LowerButton()->Bounds().left() > panel.HigherButton()->Bounds().left(), rightToLeft);
        EXPECT_EQ(panel.PresetButton(0)->Bounds().left() > panel.PresetButton(4)->Bounds().left(), rightToLeft);
    }
    EXPECT_NE(LanguageText(254), QString());
}

TEST(ChangerBandTest, BandLevelGivesBarTop)
{
    const struct
    {
        int level;
        int top;
    } cases[] = {
        {0, 19},   // silence: the lowest bar
        {10, 19},  // 0.5 rounds to the even 0
        {30, 14},  // 1.5 rounds to 2
        {50, 14},  // 2.5 rounds to 2
        {100, 5},  // full scale of the meter
        {130, 2},  // 6.5 rounds to 6
        {133, 0},  // 7 steps reach above the top: the fullest bar
        {140, 0},  // likewise
        {5000, 0}, // far beyond
        {-1, 0},   // read as an unsigned number, the largest there is
    };
    for (const auto& c : cases)
        EXPECT_EQ(TChangerControl::BandTop(c.level), c.top) << c.level;
}

// The meter's bars, fed from a file through the audio device layer: a loud
// tone fills its own band's bar, silence leaves every bar at the bottom, and
// the panel draws exactly those bars.
TEST_F(ChangerControlTest, MeterBarsFollowTheMicrophone)
{
    QTemporaryDir folder;
    auto measure = [&](const QString& name, const AudioFixtures::Samples& samples) {
        const QString file = folder.filePath(name);
        EXPECT_TRUE(AudioFixtures::WriteWav(file, samples, CallAudio::kSampleRate, 1));
        panel.LevelMeter()->SetMeasuring(false);
        panel.LevelMeter()->SetDeviceFactory([file] { return std::make_unique<TFileAudioInput>(file, true); });
        panel.SetBandLevels({100, 100, 100, 100, 100, 100, 100, 100}); // a state no input below gives
        EXPECT_TRUE(panel.LevelMeter()->SetMeasuring(true));
    };

    const double centres[] = {62.5, 187.5, 375, 750, 1500, 2500, 4000, 6500};
    for (int band = 0; band < 8; ++band) {
        SCOPED_TRACE(band);
        measure(QString("tone%1.wav").arg(band),
                AudioFixtures::Tone(centres[band], 1.0, CallAudio::kSampleRate, 32767));
        ASSERT_TRUE(WaitUntil([&] {
            const auto& tops = panel.BandTops();
            return tops[size_t(band)] == 5 && std::count(tops.begin(), tops.end(), 5) == 1;
        }));
        for (int other = 0; other < 8; ++other) {
            if (other != band) {
                EXPECT_GT(panel.BandTops()[size_t(other)], 5) << "band " << other;
            }
        }
    }

    measure("silence.wav", AudioFixtures::Samples(16000, 0));
    ASSERT_TRUE(WaitUntil([&] {
        const auto& tops = panel.BandTops();
        return std::all_of(tops.begin(), tops.end(), [](int top) { return top == 19; });
    }));

    // The picture: eight bars, each as high as its top says, in its colour.
    panel.SetBandLevels({0, 20, 40, 60, 80, 100, 130, 140});
    const QImage shown = panel.grab().toImage();
    const int expectedTops[] = {19, 17, 14, 11, 8, 5, 2, 0};
    for (int band = 0; band < 8; ++band) {
        SCOPED_TRACE(band);
        const QRect bar = panel.BarRect(band);
        EXPECT_EQ(bar.width(), 6);
        EXPECT_EQ(bar.top(), expectedTops[band]);
        const QColor colour = UnitConstant::ToQColor(UiConstant::MeterColours[band]);
        int filled = 0;
        for (int y = 0; y < 20; ++y)
            if (shown.pixelColor(bar.center().x(), y) == colour)
                ++filled;
        EXPECT_EQ(filled, 20 - expectedTops[band]);
    }
    EXPECT_EQ(UnitConstant::ToQColor(UiConstant::MeterColours[0]), QColor(0, 128, 0));
    EXPECT_EQ(UnitConstant::ToQColor(UiConstant::MeterColours[1]), QColor(255, 0, 0));
    EXPECT_EQ(UnitConstant::ToQColor(UiConstant::MeterColours[2]), QColor(0, 0, 255));

    // Off, the meter draws nothing.
    panel.LevelMeter()->SetMeasuring(false);
    const QImage off = panel.grab().toImage();
    const QRect lastBar = panel.BarRect(7);
    EXPECT_NE(off.pixelColor(lastBar.center().x(), 10), UnitConstant::ToQColor(UiConstant::MeterColours[7]));
}

} // namespace
