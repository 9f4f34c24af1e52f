/*
 * Collects compile-time numbers for the main window's panels: image and language-text numbers,
 * dialog button and result codes, and pixel geometry, grouped by the panel that uses them. Several
 * arrays are sized by shared counts such as PresetCount, MeterBands and the three dialog icons. An
 * entry added to one array of a group therefore needs matching entries in the parallel arrays.
 */
#pragma once

#include "call/PitchLevel.h"
#include "unit/UnitConstants.h"

// Numbers the main window's panels share with the image cache, the language
// tables and the settings: image numbers, string numbers, results and geometry.
namespace UiConstant {

// ---------------------------------------------------------------- changer panel
constexpr int PitchMinimum = PitchLevel::kMin;
constexpr int PitchMaximum = PitchLevel::kMax;
// PresetImages, PresetCaptions, PresetLevels and TickPositions are parallel, one entry per preset
// from the lowest level to the highest. PresetGaps holds the spaces between neighbouring presets,
// so it has one entry fewer.
constexpr int PresetCount = 5;
constexpr int PresetImages[PresetCount] = {1055, 1056, 1057, 1058, 1059};
constexpr int PresetCaptions[PresetCount] = {254, 255, 256, 257, 258};
constexpr int PresetLevels[PresetCount] = {-10, -5, 0, 5, 10};
constexpr int PresetGaps[PresetCount - 1] = {8, 6, 5, 5};
constexpr int PresetLeft = 80;
constexpr int PresetTop = 72;
constexpr int HigherImage = 1060;
constexpr int LowerImage = 1061;
constexpr int HigherCaption = 60;
constexpr int LowerCaption = 58;
constexpr int StepButtonPadding = 6;
constexpr int SliderHintText = 313; // "Current pitch: %d."
constexpr int SliderLeft = 30;
constexpr int SliderTop = 30;
constexpr int SliderRightMargin = 40;
constexpr int SliderBottom = 60;
constexpr int LowerButtonOffset = 18;
constexpr int TickImage = 1064;
// The ticks stand about 70 pixels apart: 104, 174, 244, 313, 383.
constexpr int TickPositions[PresetCount] = {104, 174, 244, 313, 383};
// TColour values here put red in the low byte: 255 is red, 32768 green and 16711680 blue.
constexpr TColour StripColour = 32768; // green
constexpr int StripLeft = 50;
constexpr int StripRightMargin = 45;
constexpr int StripTop = 25;
constexpr int StripBottom = 30;
constexpr int MeterBands = 8;
constexpr int MeterBottom = 20;
constexpr int MeterLowestTop = 19;
constexpr int MeterFullestTop = 0;
constexpr int MeterBarWidth = 6;
// Bars 6 wide placed every 12 pixels leave a 6-pixel gap between neighbours.
constexpr int MeterBarStep = 12;
constexpr int MeterLeftOfCentre = 50;
constexpr int MeterLevelDivisor = 20;
constexpr int MeterTopPerStep = 3;
// Green, red, blue as the bars go from left to right.
constexpr TColour MeterColours[MeterBands] = {32768, 255, 16711680, 32768, 255, 16711680, 32768, 16711680};
constexpr int ChangerPanelHeight = 150;

// ---------------------------------------------------------------- status bar
constexpr int SwitchOnImage = 1030;
constexpr int SwitchOffImage = 1031;
constexpr int VoiceChangeEnabledText = 162;
constexpr int VoiceChangeDisabledText = 163;
constexpr int SwitchRightMargin = 5;
constexpr int SwitchTop = 3;
constexpr int StateTextGap = 20;
constexpr int StateTextDownOffset = 4;
constexpr int MessageTextLeft = 5;
constexpr int StatusBarHeight = 40;
// Codes of hub message 1132 the status bar acts on.
constexpr int ServerMessagesReceived = 2;
constexpr int ServerMessageNext = 4;
constexpr int ServerMessagesFailed = 5;

// ---------------------------------------------------------------- confirm dialog
constexpr int AttentionIcon = 0;
constexpr int ErrorIcon = 1;
constexpr int InformationIcon = 2;
constexpr int DialogIconImages[3] = {1014, 1015, 1016};
// The button sets are not numbered consecutively (there is no 3), so a set is matched by name
// rather than by range.
constexpr int ButtonsOk = 0;
constexpr int ButtonsOkCancel = 1;
constexpr int ButtonsYes = 2;
constexpr int ButtonsYesNo = 4;
constexpr int ButtonsYesNoCancel = 5;
// The results are distinct but not consecutive: 1, 2, 6, 7.
constexpr int ResultOk = 1;
constexpr int ResultCancel = 2;
constexpr int ResultYes = 6;
constexpr int ResultNo = 7;
constexpr int AgainNone = 0;
constexpr int AgainLocalPlayTip = 1;
constexpr int AgainAppFlashTip = 2;
constexpr int OkText = 184;
constexpr int YesText = 185;
constexpr int NoText = 186;
constexpr int CancelText = 187;
constexpr int AgainText = 183; // "No longer prompt"
constexpr int DialogWidth = 351;
constexpr int DialogHeight = 207;
constexpr int DialogButtonTop = 144;
constexpr int DialogButtonWidth = 75;
constexpr int DialogButtonHeight = 25;
// The lefts step by 80, which is one 75-pixel button plus a 5-pixel gap.
constexpr int DialogButtonLefts[4] = {12, 92, 172, 252}; // OK, Yes, No, Cancel at design
constexpr int AgainBoxLeft = 22;
constexpr int AgainBoxTop = 184;
constexpr int AgainBoxWidth = 13;
constexpr int AgainBoxHeight = 15;
constexpr int AgainBoxSpace = 10; // below the box, dropped with it
// Two buttons side by side therefore stand 2 * 5 = 10 pixels apart.
constexpr int PairGap = 5;        // half the gap between two buttons
constexpr int TripleGap = 15;
constexpr int CountDownInterval = 1000;
constexpr int PopGrowth = 3;
constexpr int PopSteps = 5;
constexpr int PopStepMilliseconds = 10;
constexpr int DialogIconLeft = 10;
constexpr int DialogIconTop = 16;
constexpr int MessageLeft = 93;
constexpr int MessageTop = 20;
constexpr int DialogTextRightMargin = 10;
constexpr int DetailGap = 10;
constexpr int AgainLabelLeft = 40;
constexpr int AgainLabelTop = 185;
constexpr int AgainLabelRightMargin = 20;
constexpr int MessagePoints = 10;
constexpr int DetailPoints = 8;
constexpr int BackgroundStyleShared = 1;

// ---------------------------------------------------------------- hint balloons
constexpr int BalloonInformation = 0;
constexpr int BalloonError = 1;
constexpr int BalloonWarning = 2;
constexpr int StemHeight = 20;
constexpr int StemWidth = 20;
constexpr int StemDistance = 20;
constexpr int BalloonMargin = 10;
constexpr int BalloonRoundness = 7;
constexpr int BalloonBorderWidth = 1;
// The hex value 0xE1FFFF, read with red in the low byte, gives 255, 255, 225.
constexpr TColour BalloonColour = 14811135; // RGB 255, 255, 225
constexpr int BalloonFontPoints = 8;
constexpr int BalloonIconSize = 16;
constexpr int BalloonMinimumWidth = 41;
constexpr int BalloonMinimumHeight = 22;
constexpr int BalloonLowerContentTop = 22;
constexpr int BalloonTopOffset = 2; // the stem's tip row of a balloon below its anchor
constexpr int BalloonAnimationSpeed = 300;
// The two durations differ: 2000 ms for a short balloon and 15000 ms for the one after it.
constexpr int ShortBalloonDuration = 2000;
constexpr int BalloonDurationAfterShort = 15000;
constexpr int BalloonNarrowStep = 10;
constexpr int BalloonScrollAllowance = 20;
constexpr const char* BalloonIconNames[3] = {"INFO", "ERROR", "WARNING"};

// ---------------------------------------------------------------- navigation list
constexpr int NavigationFaceImage = 1003;
constexpr int NavigationMinimumWidth = 110;
constexpr int NavigationMinimumHeight = 100;
constexpr int EntryLeft = 8;
constexpr int EntryTop = 8;
constexpr int EntryHeight = 60;
constexpr int EntrySpacing = 3;
constexpr int EntryWidthAllowance = 11;
constexpr int EntryAnimationPeriod = 30;
constexpr int FaceBorder = 8;
constexpr int EntryImageLeft = 10;
constexpr int EntryCaptionGap = 15;
constexpr int EntryCaptionAllowance = 20;
constexpr int CaptionPoints = 10;
constexpr TColour CaptionColour = 4953727; // RGB 127, 150, 75
constexpr int TipHeight = 45;
constexpr int TipHeadTop = 8;
constexpr int TipHeadHeight = 37;
constexpr int TipHeadSourceRow = 120;
constexpr int TipBandHeight = 40;
constexpr int TipBodySourceRow = 158;
constexpr int TipFootSourceRow = 160;
constexpr int TipFootAboveBottom = 83;
constexpr int TipBodyAllowance = 128;
constexpr int TipTitleLeft = 10;
constexpr int TipDescriptionGap = 25;
constexpr int TipRightMargin = 5;
constexpr TColour TipDescriptionColour = 8421504; // grey

} // namespace UiConstant
