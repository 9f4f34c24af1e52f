#pragma once

#include <QtGlobal>

// Codes of hub message 4024, the commands addressed to the main window. Other
// programs send some of them too (the system-command codes), so the numbers
// never change.
enum class WindowCommand : qintptr {
    // The voice test's player: 1 playing, 0 stopped, 2 the file could not be played.
    TestPlayerState = 10,
    // The call's audio could not be taken over, or given back.
    AttachFailed = 13,
    DetachFailed = 14,
    // The voice test: 0 started, 1 stopped, 2 failed.
    VoiceTestState = 18,
    ToggleRecording = 20,
    // Ends the program in order, under the same rules as the Exit entries.
    CloseProgram = 21,
    // The window system's own commands.
    Minimize = 61472,
    Close = 61536,
    Maximize = 61488,
    Restore = 61728,
};

constexpr qintptr CommandCode(WindowCommand command)
{
    return static_cast<qintptr>(command);
}
