/*
 * Tests the TUtils helpers: identity texts, random ranges, audio type by extension, default
 * folders, unique file names, folder write checks, file sizes and MD5. The tests that touch
 * folders create a TempHome. Its documents() is the folder the helpers are expected to report, and
 * its path() serves as scratch space.
 */
#include "app/Utils.h"
#include "app/LanguageManager.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(UtilsTest, IdentityTexts)
{
    TLanguageManager languages;
    EXPECT_EQ(TUtils::GetAppName(), "Quorvix");
    EXPECT_EQ(TUtils::GetVersion(), "2.8.0.0");
    EXPECT_EQ(TUtils::GetTitle(false), "Quorvix");
    EXPECT_EQ(TUtils::GetTitle(true), "Quorvix V2.8");
}

TEST(UtilsTest, RandomNumbersStayInTheirRanges)
{
    bool sawLow = false, sawHigh = false;
    // 5000 draws from 41 possible values make missing either end of RandomBetween very unlikely.
    for (int i = 0; i < 5000; ++i) {
        // RandomFrom(10, 50) may reach 59, so the test treats its second argument as a count
        // starting at the first; RandomBetween includes both ends.
        const int from = TUtils::RandomFrom(10, 50);
        ASSERT_GE(from, 10);
        ASSERT_LE(from, 59);
        const int between = TUtils::RandomBetween(10, 50);
        ASSERT_GE(between, 10);
        ASSERT_LE(between, 50);
        sawLow |= between == 10;
        sawHigh |= between == 50;
    }
    EXPECT_TRUE(sawLow && sawHigh) << "both ends of RandomBetween are included";
    const QString digits = TUtils::RandomDigits(200);
    ASSERT_EQ(digits.size(), 200);
    // Every character of RandomDigits must lie between '0' and '8'.
    for (QChar digit : digits)
        EXPECT_TRUE(digit >= '0' && digit <= '8') << digit.toLatin1();
}

TEST(UtilsTest, AudioTypeByExtension)
{
    const struct
    {
        const char* path;
        int type;
    } cases[] = {
        {"/a/song.ogg", 1}, {"/a/call.WAV", 2}, {"/a/b.c/x.Mp3", 3}, {"x.flac", 4},
        {"x.wma", 5},       {"/a/x.aiff", 0},   {"/a.mp3/noext", 0}, {"x.mp3.txt", 0},
    };
    // Only the last extension counts and case is ignored, so "/a.mp3/noext" has none and
    // "x.mp3.txt" gives 0, as an unknown extension does.
    for (const auto& c : cases)
        EXPECT_EQ(TUtils::GetAudioType(c.path), c.type) << c.path;
    EXPECT_TRUE(TUtils::IsMp3("A.mp3"));
    EXPECT_TRUE(TUtils::IsFlac("/x/A.FLAC"));
    EXPECT_FALSE(TUtils::IsWav("A.wave"));
    // Only the final extension is stripped, so inner dots stay in the name.
    EXPECT_EQ(TUtils::GetNameWithoutExtension("/music/old.take.wav"), "old.take");
}

TEST(UtilsTest, DefaultFoldersAreMadeInTheDocumentsFolder)
{
    TempHome home;
    EXPECT_EQ(TUtils::GetDocumentsFolder(), home.documents());
    EXPECT_EQ(TUtils::GetDefaultRecordFolder(), home.documents() + "/qrxrecord");
    EXPECT_TRUE(QFileInfo(home.documents() + "/qrxrecord").isDir());
    EXPECT_EQ(TUtils::GetDefaultTestFolder(), home.documents() + "/qrxtest");
    EXPECT_TRUE(TUtils::GetTempFolder().endsWith('/'));
    // CreateFolder does not make missing parents, so a two-level path under the home fails.
    EXPECT_FALSE(TUtils::CreateFolder(home.path() + "/missing/parent"));
    EXPECT_TRUE(TUtils::CreateFolder(home.path() + "/one"));
}

TEST(UtilsTest, UniqueFileNamesCountFromZero)
{
    TempHome home;
    const QString wanted = home.path() + "/call.wav";
    // While the wanted name is free, it comes back unchanged.
    EXPECT_EQ(TUtils::MakeUniqueFileName(wanted), wanted);
    for (const QString& taken : {wanted, home.path() + "/call(0).wav"}) {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // With call.wav and call(0).wav taken, counting starts at 0 and the first free name is
    // call(1).wav.
    EXPECT_EQ(TUtils::MakeUniqueFileName(wanted), home.path() + "/call(1).wav");
}

TEST(UtilsTest, CanWriteFolderLeavesNothingBehind)
{
    TempHome home;
    const QString folder = home.path() + "/target";
    QDir().mkpath(folder);
    EXPECT_TRUE(TUtils::CanWriteFolder(folder));
    // The probe CanWriteFolder writes to test the folder must be gone afterwards.
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_FALSE(TUtils::CanWriteFolder(home.path() + "/absent"));
    EXPECT_FALSE(TUtils::CanWriteFolder("/proc")) << "a read-only file system, even for root";
}

TEST(UtilsTest, FileSizeOfMissingFileIsZero)
{
    TempHome home;
    QFile file(home.path() + "/five");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_EQ(TUtils::GetFileSize(home.path() + "/five"), 5);
    // A missing file reports size 0 rather than an error.
    EXPECT_EQ(TUtils::GetFileSize(home.path() + "/none"), 0);
    EXPECT_EQ(TUtils::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
