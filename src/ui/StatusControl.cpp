/*
 * Builds the status bar from three hyperlink parts (the message text, the state text and the
 * switch button) and keeps them current from hub events. A language change redoes the direction
 * and the texts, the voice-change event sets the enabled state, and server-message codes drive the
 * message rotation. PlaceLinks lays the parts out from the right edge, mirrored for right-to-left
 * layouts, and ArrangeLinks runs it before the base class arranges. A left press away from every
 * link goes to the window dragger, so dragging the bar moves the window.
 */
#include "StatusControl.h"

#include "LanguageDirection.h"
#include "ShrSimpleButton.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "unit/RichText.h"
#include "unit/XmlParser.h"

#include <QMouseEvent>

using namespace UiConstant;

namespace {

// Wide enough for any one line the bar shows, so the text measures its own width.
constexpr int kMeasureWidth = 4000;

} // namespace

TStatusControl::TStatusControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    switchButton = new TShrSimpleButton(SwitchOnImage, VoiceChangeEnabledText);
    stateText = new TRichText(roSingleLine);
    messageText = new TRichText(roSingleLine);
    Root()->Insert(messageText);
    Root()->Insert(stateText);
    Root()->Insert(switchButton);
    // Only the switch button triggers OnSwitchClick; clicks on the message link are left to the
    // base control.
    OnLinkClick = [this](THyperlinkControl*, THyperlink* link) {
        if (link == switchButton && OnSwitchClick)
            OnSwitchClick();
    };

    // The destructor resets this source first, so no hub callback reaches the control while its
    // parts are torn down.
    events = std::make_unique<TEventSource>("TStatusControl", TEventManager::Instance());
    events->OnLanguageChanged = [this](TEventSource&) {
        ApplyLanguageDirection();
        ApplyTexts();
    };
    // Any value other than 1 counts as off.
    events->OnVoiceChangeSwitched = [this](TEventSource&, int on) { SetEnabledState(on == 1); };
    events->OnServerMessage = [this](TEventSource&, int code) { ServerMessage(code); };

    // Run here so the bar has its direction and texts before any language event arrives.
    ApplyLanguageDirection();
    ApplyTexts();
}

TStatusControl::~TStatusControl()
{
    events.reset();
}

void TStatusControl::SetEnabledState(bool on)
{
    if (on == enabledState)
        return;
    enabledState = on;
    switchButton->SetImage(on ? SwitchOnImage : SwitchOffImage, false);
    ApplyTexts();
    update();
}

void TStatusControl::ApplyTexts()
{
    stateText->SetText(LanguageText(enabledState ? VoiceChangeEnabledText : VoiceChangeDisabledText),
                       TLinkTrust::Program);
    THyperlinkControl::ApplyTexts();
}

void TStatusControl::PlaceLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const QSize button = switchButton->GetImageSize();
    switchButton->SetBounds(MirroredRect(QRect(QPoint(width() - button.width() - SwitchRightMargin, SwitchTop), button),
                                         width(), mirrored));

    // The state text first gets a very wide box of zero height, so ContentWidth and ContentHeight
    // report its natural one-line size; the second SetBounds then gives it its real place.
    stateText->SetBounds(QRect(0, 0, kMeasureWidth, 0));
    const int textWidth = stateText->ContentWidth();
    const int textHeight = stateText->ContentHeight();
    const int top = (height() - textHeight) / 2 + StateTextDownOffset;
    // The box ends at width() - button.width(). Example: with width 400, text 80 and button 30,
    // the box starts at 400 - 80 - 30 - 20 = 270 and is 100 wide, reaching 370.
    const QRect state(width() - textWidth - button.width() - StateTextGap, top, textWidth + StateTextGap, textHeight);
    stateText->SetBounds(MirroredRect(state, width(), mirrored));

    // The message ends MessageTextLeft short of the state box, and its width is clamped to zero on
    // a narrow bar. With state.left() at 270, it spans 5 to 265, a width of 260.
    const int messageRight = state.left() - MessageTextLeft;
    PlaceRichText(messageText, MirroredRect(QRect(MessageTextLeft, top, std::max(0, messageRight - MessageTextLeft), 0),
                                            width(), mirrored));
}

void TStatusControl::ArrangeLinks()
{
    PlaceLinks();
    THyperlinkControl::ArrangeLinks();
}

void TStatusControl::ServerMessage(int code)
{
    // Hub messages can still arrive while the control is being destroyed; they are dropped then.
    if (IsDestroying())
        return;
    if (code == ServerMessagesReceived) {
        if (StartServerMessages)
            StartServerMessages();
    } else if (code == ServerMessageNext) {
        if (!PickServerMessage)
            return;
        const TServerMessageChoice choice = PickServerMessage(messageIndex);
        // Both parts come from the server: LinkMarkup escapes them.
        if (!choice.Text.isEmpty() && !choice.Link.isEmpty()) {
            messageText->SetText(LinkMarkup(choice.Link, choice.Text), TLinkTrust::Outside);
            ArrangeLinks();
        }
        // Goes on after the message picked, which is the first again when the
        // list became shorter than the index.
        messageIndex = choice.Index + 1;
        // Example: picking index 2 of 3 valid messages gives 3, which wraps to 0.
        if (messageIndex >= choice.ValidCount)
            messageIndex = 0;
    } else if (code == ServerMessagesFailed) {
        // A failure clears the message and lays the bar out again so the freed space is used.
        messageText->SetText(QString(), TLinkTrust::Outside);
        ArrangeLinks();
    }
}

void TStatusControl::mousePressEvent(QMouseEvent* event)
{
    THyperlinkControl::mousePressEvent(event);
    // The base handler runs first so link presses keep their behaviour; a drag starts only when no
    // link is hot.
    if (event->button() == Qt::LeftButton && !HotLink())
        dragger.Press(event->globalPosition().toPoint());
}

void TStatusControl::mouseMoveEvent(QMouseEvent* event)
{
    // While Move reports a drag, the base control gets no move events, so link hovering does not
    // change during a drag.
    if (event->buttons() & Qt::LeftButton && dragger.Move(event->globalPosition().toPoint()))
        return;
    THyperlinkControl::mouseMoveEvent(event);
}

void TStatusControl::mouseReleaseEvent(QMouseEvent* event)
{
    // The dragger is reset on every release, before the base handles it.
    dragger.Release();
    THyperlinkControl::mouseReleaseEvent(event);
}
