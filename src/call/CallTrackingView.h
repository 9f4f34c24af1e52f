#pragma once

#include <QString>
#include <functional>

// What the call tracking asks of the main window.
class ICallTrackingView
{
public:
    virtual ~ICallTrackingView() = default;
    virtual bool IsWindowInFront() = 0;
    // The status line's text, made anew in the new language whenever the
    // interface language changes.
    using TStatusText = std::function<QString()>;
    // The recording panel's status line.
    virtual void ShowStatus(const TStatusText& text) = 0;
    virtual void ShowTrayInfo(const QString& text, bool force, int units) = 0;
    virtual void ShowTrayError(const QString& text, int units) = 0;
    // A balloon at the voice-change switch, titled with the program's title.
    virtual void ShowSwitchBalloon(const QString& text) = 0;
    // A modal error message; the program closes afterwards.
    virtual void ShowFatalError(const QString& message, const QString& detail) = 0;
    virtual void SetLevelIndicator(bool on) = 0;
    virtual void StopSoundEffect() = 0;
    // Starts the flash animations feature (send button, application, partner).
    virtual void StartFlashFeature() = 0;
    virtual void RefreshControls() = 0;
    virtual void UpdateTrayTip() = 0;
};
