#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(InstallLayoutTest, InstalledProgramFindsShareBesideItsBinFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Any prefix, blanks included: the layout follows the program, not a fixed path.
    const QString prefix = root.path() + "/opt/My Apps";
    ASSERT_TRUE(QDir().mkpath(prefix + "/bin"));
    ASSERT_TRUE(QDir().mkpath(prefix + "/share/quorvix"));
    EXPECT_EQ(TInstallLayout::DataFolder(prefix + "/bin"), prefix + "/share/quorvix");
    EXPECT_EQ(TInstallLayout::DataFolder(prefix + "/bin/"), prefix + "/share/quorvix");
}

TEST(InstallLayoutTest, ProgramWithoutAnInstalledTreeKeepsItsFilesBesideItself)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.path() + "/build/src"));
    EXPECT_EQ(TInstallLayout::DataFolder(root.path() + "/build/src"), root.path() + "/build/src");
    // A bin folder whose share holds another program's files only.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/usr/bin"));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/usr/share/other"));
    EXPECT_EQ(TInstallLayout::DataFolder(root.path() + "/usr/bin"), root.path() + "/usr/bin");
    // The running test program lives in the build tree.
    EXPECT_EQ(TInstallLayout::DataFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

} // namespace
