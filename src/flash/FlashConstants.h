#pragma once

#include <QtGlobal>

// Fixed values of the animations feature: window sizes, the end check, limits,
// language texts and menu entry names.
namespace FlashConstant {

// The player window's client area.
constexpr int kPlayerWidth = 559;
constexpr int kPlayerHeight = 501;
// How often a player window asks whether its animation has ended.
constexpr int kEndCheckMs = 3000;
// A movie whose current frame is at least its frame count minus this has ended.
constexpr int kEndFrameMargin = 2;
// Player windows open at once. Each SWF window runs a browser engine process
// of its own, and every file a partner sends opens one by itself: a partner
// must not be able to cover the screen or exhaust memory by sending many.
constexpr int kMaxPlayerWindows = 4;

// The send-flash panel: its size and the places of its two links.
constexpr int kPanelWidth = 60;
constexpr int kPanelHeight = 35;
constexpr int kSendImage = 1070;
constexpr int kMenuImage = 1012;
constexpr int kSendLinkLeft = 5;
constexpr int kMenuLinkTop = 15;
// The animations menu pops up this far left of the panel's right edge and down.
constexpr int kMenuLeftOfRight = 20;
constexpr int kMenuDown = 21;
// The balloon rectangle above the send button when the partner is not connected.
constexpr int kBalloonWidth = 100;
constexpr int kBalloonHeight = 50;

// Chat entries wider than this get the send button 30 pixels in from their corner.
constexpr int kWideEntryWidth = 700;
constexpr int kWideEntryInset = 30;

// The test contact of the VoIP client: never sent to, never invited.
inline constexpr char kEchoContact[] = "echo123";

// Menu entry names.
inline constexpr char kEnableEntry[] = "NA_ENABLE";
inline constexpr char kAnimationEntryPrefix[] = "SUB_";

// Language texts.
constexpr quint16 kTitleText = 3;
constexpr quint16 kEnableText = 330;
constexpr quint16 kSendHintText = 332;
constexpr quint16 kNotConnectedText = 333;
constexpr quint16 kSendFailedText = 334;
constexpr quint16 kTipText = 336;
constexpr quint16 kTipLinkText = 337;
constexpr quint16 kInviteText = 338;
// "Animations cannot be played here ..." (the player is not installed).
constexpr quint16 kCannotPlayText = 370;
// "... is not an animation Quorvix plays ..."
constexpr quint16 kNotAnimationText = 371;
// "Too many animations are open ..."
constexpr quint16 kTooManyPlayersText = 372;
// The file dialog's second filter, "Animated pictures".
constexpr quint16 kPictureFilterText = 373;
// "... is larger than ... and was not sent."
constexpr quint16 kTooLargeText = 374;

} // namespace FlashConstant
