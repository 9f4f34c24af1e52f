#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>

// Small animation files made byte by byte, for the players and the checks of
// what is an animation.
namespace AnimationFixtures {

// Stage size of the movies, in pixels.
constexpr int kStageWidth = 400;
constexpr int kStageHeight = 300;

// An uncompressed SWF movie: the background colour, then one rectangle of the
// shape colour over the middle of the stage (all but an eighth of the width
// and a sixth of the height on each side), shown from frame 1; the frames
// after it add nothing, and the last one stops the movie.
QByteArray Swf(const QColor& background, const QColor& shape, int frames = 2, int frameRate = 12, int version = 6);
// The same movie zlib-compressed ("CWS").
QByteArray CompressedSwf(const QByteArray& plainSwf);
// An animated GIF, one frame of one colour each, looping for ever, with the
// given delay per frame in hundredths of a second.
QByteArray Gif(const QSize& size, const QList<QColor>& frames, int delayCentiseconds = 20);

} // namespace AnimationFixtures
