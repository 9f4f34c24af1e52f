#pragma once

#include "WindowDragger.h"
#include "online/ServerMessages.h"
#include "unit/HyperlinkControl.h"

#include <QString>
#include <functional>
#include <memory>

class TEventSource;
class TRichText;
class TShrSimpleButton;

// The status bar at the bottom of the main window: whether the voice change is
// enabled, the on/off button, and the rotating server messages. Dragging the
// bar moves the window.
class TStatusControl : public THyperlinkControl
{
    Q_OBJECT
public:
    explicit TStatusControl(QWidget* parent = nullptr);
    ~TStatusControl() override;

    // Ignored when unchanged; otherwise switches the button's picture and the text.
    void SetEnabledState(bool on);
    bool EnabledState() const { return enabledState; }

    // Set by the main window: what a click on the switch does.
    std::function<void()> OnSwitchClick;
    // The server-message service: starts the rotation clock unless it runs, and
    // picks the message at a rotation index among the valid ones.
    std::function<void()> StartServerMessages;
    std::function<TServerMessageChoice(int index)> PickServerMessage;

    TShrSimpleButton* SwitchButton() const { return switchButton; }
    TRichText* StateText() const { return stateText; }
    TRichText* MessageText() const { return messageText; }
    int MessageIndex() const { return messageIndex; }

    void ArrangeLinks() override;
    void ApplyTexts() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ServerMessage(int code);
    void PlaceLinks();

    bool enabledState = true;
    int messageIndex = 0;
    TShrSimpleButton* switchButton = nullptr;
    TRichText* stateText = nullptr;
    TRichText* messageText = nullptr;
    TWindowDragger dragger{this};
    std::unique_ptr<TEventSource> events;
};
