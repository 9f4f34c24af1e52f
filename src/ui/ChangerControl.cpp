/*
 * Builds the pitch panel and keeps one level in step among the slider, the five presets, the two
 * step buttons and the "pitchlevel" setting; every route goes through SetLevel. The event source
 * re-reads texts and direction on a language change, and enables the slider once attachment status
 * 0 arrives. The level meter's callback turns each band level into a bar top through BandTop, and
 * paintEvent draws those bars only while the meter measures. Every rectangle is built left to
 * right and passed through Place, which mirrors it for right-to-left layouts.
 */
#include "ChangerControl.h"

#include "LanguageDirection.h"
#include "ShrSimpleButton.h"
#include "TextFormat.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "unit/ControlHyperlink.h"
#include "unit/ImageCache.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <cmath>

using namespace UiConstant;
using UnitConstant::ToQColor;

namespace {

// The caption line of a preset may use the room up to its neighbours.
constexpr int kPresetCaptionWidth = 68;

} // namespace

TChangerControl::TChangerControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    // The bars start at the lowest top, so the meter shows empty until the first levels arrive.
    bandTops.fill(MeterLowestTop);

    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(PitchMinimum, PitchMaximum);
    slider->setValue(0);
    slider->setCursor(Qt::PointingHandCursor);
    // Enabled once the VoIP client has let the program in.
    slider->setEnabled(false);
    // Dragging the slider and the buttons both end in SetLevel, so the stored setting and the
    // tooltip follow either way.
    connect(slider, &QSlider::valueChanged, this, [this](int value) { SetLevel(value); });
    sliderLink = new TControlHyperlink(slider);
    Root()->Insert(sliderLink);

    for (int i = 0; i < PresetCount; ++i) {
        presets[size_t(i)] = new TShrStatic3BitmapButton(PresetImages[i], PresetCaptions[i], kPresetCaptionWidth);
        Root()->Insert(presets[size_t(i)]);
    }
    higher = new TShrSimpleButton(HigherImage, HigherCaption, StepButtonPadding);
    lower = new TShrSimpleButton(LowerImage, LowerCaption, StepButtonPadding);
    Root()->Insert(higher);
    Root()->Insert(lower);
    OnLinkClick = [this](THyperlinkControl*, THyperlink* link) { LinkClicked(link); };

    // The handlers below capture this, which is why the destructor drops the event source first.
    events = std::make_unique<TEventSource>("TChangerControl", TEventManager::Instance());
    events->OnLanguageChanged = [this](TEventSource&) {
        ApplyLanguageDirection();
        ApplyTexts();
    };
    events->OnSkypeAttachment = [this](TEventSource&, int status) {
        if (status == 0 && slider)
            slider->setEnabled(true);
    };
    levelMeter =
        std::make_unique<TAudioIndicator>([this](const TAudioIndicator::Levels& levels) { SetBandLevels(levels); });

    ApplyLanguageDirection();
    PlaceLinks();
    ApplyTexts();
}

TChangerControl::~TChangerControl()
{
    // Drops the language and attachment handlers before anything else is torn down, then stops the
    // meter and its callback.
    events.reset();
    levelMeter.reset();
}

void TChangerControl::SetLevel(int value)
{
    // Out-of-range values are ignored rather than clamped: Higher at the slider's maximum asks for
    // maximum + 1 and changes nothing. A repeated value also returns here.
    if (!slider || value < slider->minimum() || value > slider->maximum() || value == currentLevel)
        return;
    currentLevel = value;
    // Moving the slider calls back here with the same value, which stops above.
    slider->setValue(value);
    if (TGlobalConfig* config = TGlobalConfig::Instance())
        config->SetPitchLevel(value);
    // The tooltip shows the slider's value, so it is refreshed after each change.
    ApplyTexts();
}

void TChangerControl::RefreshColours()
{
    // The slider has no background of its own; repainting shows the new colour.
    if (slider)
        slider->update();
    update();
}

int TChangerControl::BandTop(int level)
{
    // The meter's levels are read as unsigned 32-bit numbers.
    const double steps = std::nearbyint(double(quint32(level)) / MeterLevelDivisor);
    const double top = MeterBottom - steps * MeterTopPerStep;
    if (top >= MeterBottom)
        return MeterLowestTop;
    // The loudest sound shows the fullest bar.
    if (top <= 0)
        return MeterFullestTop;
    return int(top);
}

void TChangerControl::SetBandLevels(const TAudioIndicator::Levels& levels)
{
    for (int band = 0; band < MeterBands; ++band)
        bandTops[size_t(band)] = BandTop(levels[size_t(band)]);
    // Only the strip from the top down to MeterBottom, where the bars are drawn, is repainted.
    update(QRect(0, 0, width(), MeterBottom));
}

QRect TChangerControl::BarRect(int band) const
{
    const int top = bandTops[size_t(band)];
    // The bars start MeterLeftOfCentre left of the centre, and each band steps MeterBarStep
    // further right. Each bar runs from its top down to MeterBottom.
    return Place(QRect(width() / 2 - MeterLeftOfCentre + band * MeterBarStep, top, MeterBarWidth, MeterBottom - top));
}

bool TChangerControl::Mirrored() const
{
    return layoutDirection() == Qt::RightToLeft;
}

QRect TChangerControl::Place(const QRect& rect) const
{
    return MirroredRect(rect, width(), Mirrored());
}

void TChangerControl::PlaceLinks()
{
    const QRect sliderRect(QPoint(SliderLeft, SliderTop), QPoint(width() - SliderRightMargin - 1, SliderBottom - 1));
    sliderLink->SetBounds(Place(sliderRect));
    // The positions are those of the pictures; the padding reaches around them.
    const QPoint padding(StepButtonPadding, StepButtonPadding);
    lower->SetBounds(
        Place(QRect(QPoint(sliderRect.left() - LowerButtonOffset, SliderTop) - padding, lower->GetImageSize())));
    higher->SetBounds(Place(QRect(QPoint(sliderRect.right() + 1, SliderTop) - padding, higher->GetImageSize())));
    int pictureLeft = PresetLeft;
    for (int i = 0; i < PresetCount; ++i) {
        TShrStatic3BitmapButton* preset = presets[size_t(i)];
        const QSize size = preset->GetImageSize();
        // One picture is a third of the image's width. The button, which is wider for its caption,
        // is centred on that picture, so the caption reaches equally to both sides.
        const int pictureWidth = TImageCache::Instance() ? TImageCache::Instance()->ImageWidth(PresetImages[i]) / 3 : 0;
        preset->SetBounds(Place(QRect(QPoint(pictureLeft - (size.width() - pictureWidth) / 2, PresetTop), size)));
        if (i + 1 < PresetCount)
            pictureLeft += pictureWidth + PresetGaps[i];
    }
}

void TChangerControl::ArrangeLinks()
{
    PlaceLinks();
    THyperlinkControl::ArrangeLinks();
}

void TChangerControl::ApplyTexts()
{
    if (slider)
        slider->setToolTip(FormatText(LanguageText(SliderHintText), {QString::number(slider->value())}));
    THyperlinkControl::ApplyTexts();
}

void TChangerControl::LinkClicked(THyperlink* link)
{
    for (int i = 0; i < PresetCount; ++i)
        if (link == presets[size_t(i)]) {
            SetLevel(PresetLevels[i]);
            return;
        }
    if (link == higher)
        SetLevel(currentLevel + 1);
    else if (link == lower)
        SetLevel(currentLevel - 1);
}

void TChangerControl::paintEvent(QPaintEvent* event)
{
    THyperlinkControl::paintEvent(event);
    // Only a live control draws the strip, the ticks and the bars over the base painting.
    if (!IsLive())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(Place(QRect(QPoint(StripLeft, StripTop), QPoint(width() - StripRightMargin - 1, StripBottom - 1))),
                     ToQColor(StripColour));
    if (TImageCache* cache = TImageCache::Instance()) {
        const QSize tick = cache->ImageSize(TickImage);
        // Each tick hangs from the slider's last row at its listed position, mirrored like the
        // rest.
        for (int x : TickPositions) {
            const QRect place = Place(QRect(QPoint(x, SliderBottom - 1), tick));
            cache->DrawImageAt(painter, TickImage, 255, place.left(), place.top());
        }
    }
    // The bars are drawn only while the meter measures; otherwise the stored tops stay unshown.
    if (levelMeter && levelMeter->IsMeasuring())
        for (int band = 0; band < MeterBands; ++band)
            painter.fillRect(BarRect(band), ToQColor(MeterColours[band]));
}
