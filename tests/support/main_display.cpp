// Tests of real windows on a virtual X server of their own.
#include "VirtualDisplay.h"

#include "flash/player/AnimationPlayers.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

// The X connection's session-bus helpers keep a buffer of the system's libdbus,
// fontconfig its font cache, the sanitizer runtime its own tables,
// and Chromium in the web engine its process-wide objects, until the process
// ends; the leak checker is told they are not the program's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libubsan.so\n";
}

// Chromium inside the web engine frees some objects through a base of another
// size; AddressSanitizer would stop the test on the engine's own code.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    TVirtualDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.Error()));
        return 1;
    }
    qputenv("DISPLAY", display.Name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    // Dialogs answer at once instead of waiting for a person.
    qputenv("QUORVIX_NO_MODAL", "1");
    // No graphics card here: the web engine draws in software.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    AnimationPlayers::PrepareApplication();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
