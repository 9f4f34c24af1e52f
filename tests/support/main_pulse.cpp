#include "PrivatePulseServer.h"

#include <QApplication>
#include <gtest/gtest.h>

// Test main for tests that play and record through real sound devices: a
// private sound server starts before the application object, so Qt's audio
// devices connect to it and never to the machine's own. Tests call
// PrivatePulseServer::Shared().IsRunning() and skip with its Error() when the
// server cannot run here.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVIX_NO_MODAL", "1");
    PrivatePulseServer& server = PrivatePulseServer::Shared();
    // Listing the tests needs no server.
    const bool listing = testing::GTEST_FLAG(list_tests);
    if (listing || !server.Start() || !server.KeepSinksPrompt())
        qputenv("PULSE_SERVER", "unix:/nonexistent");
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.Stop();
    return result;
}
