#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Dialogs answer at once instead of waiting for a person.
    qputenv("QUORVIX_NO_MODAL", "1");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
