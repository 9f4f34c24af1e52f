#pragma once

#include <QColor>
#include <QtGlobal>

// Colours of the toolkit are system colour values: red in the low byte, then
// green and blue. Two values above the colour range have a meaning of their own.
using TColour = quint32;

namespace UnitConstant {

constexpr TColour ColourNone = 0x1FFFFFFF;    // no colour: leave transparent
constexpr TColour ColourDefault = 0x20000000; // the owner's default: leave as it is

constexpr TColour Rgb(int red, int green, int blue)
{
    return TColour(red & 0xFF) | (TColour(green & 0xFF) << 8) | (TColour(blue & 0xFF) << 16);
}

inline QColor ToQColor(TColour colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

inline TColour FromQColor(const QColor& colour)
{
    return Rgb(colour.red(), colour.green(), colour.blue());
}

// Image cache.
constexpr int MissingImageWidth = 100;
constexpr int MissingImageHeight = 20;
constexpr const char* MissingImageText = "MI: %1";
constexpr const char* NoTransparencyMessage = "LoadTranslucentPng: image has no transparency information";
constexpr const char* DefaultImageRoot = ":/images";

// Hyperlink control framework.
constexpr int HoverUpdateMessage = 9127;
constexpr int LinkFreeDoneMessage = 9128;
constexpr TColour DefaultBorderColour = 11450813; // RGB 189, 185, 174
constexpr TColour HighlightColour = 15917007;     // RGB 207, 223, 242
constexpr int MouseMoveSlop = 10;
constexpr int DefaultAnimationPeriod = 100;
constexpr int MinAnimationTick = 10;
constexpr int MaxAnimationTick = 1000;
constexpr int DirectFreeLimit = 1000;
constexpr int DisabledImageAlpha = 90;
constexpr int Translucency65Alpha = 90;
constexpr int Translucency20Alpha = 203;
constexpr int ScrollSmallChange = 10;
constexpr int WheelDivisor = 4;
constexpr int SplitPaintMinArea = 4095;
constexpr int SplitPaintMaxRects = 10;
constexpr int SplitPaintAreaFactor = 5;
constexpr const char* ToolkitFontName = "Tahoma";
constexpr const char* Ellipsis = "...";

// Rich text markup.
constexpr int MaxNestingDepth = 99;
constexpr int BlinkPeriod = 800;
constexpr int BlinkVisibleFrom = 400;
constexpr int PointsPerInch = 72;
constexpr int DefaultDotsPerInch = 96;
constexpr int SeparatorLineHeight = 10;
constexpr int SeparatorAboveBaseline = 5;
constexpr int MinimumLineHeight = 1;
constexpr int AlertMatchColour = 65535; // RGB 255, 255, 0

} // namespace UnitConstant
