// The check reply: descrambling with the vendor key, and what a reply says.

#include "online/ReplyScrambler.h"
#include "online/OnlineConstants.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// One scrambler with the vendor key, shared by every test in this file.
const TReplyScrambler vendor = TReplyScrambler::Vendor();

} // namespace

TEST(ReplyScramblerTest, DescramblesWhatTheServerSends)
{
    // Written by the server's algorithm by hand, not by Scramble().
    EXPECT_EQ(vendor.Descramble("5ADB3B1D1F"), QByteArray("0000"));
    EXPECT_EQ(vendor.Descramble("C3A2E560C79F3AE23A9386C2AB64A771A87BB26D"), QByteArray("0005 http://h/x.deb"));
    // Hex digits are accepted in either case.
    EXPECT_EQ(vendor.Descramble("c3a2e560c79f3ae23a9386c2ab64a771a87bb26d"), QByteArray("0005 http://h/x.deb"))
        << "lower-case digits read the same";
    // The same seed reproduces the hand-written bytes, so Scramble is deterministic for a given
    // seed.
    EXPECT_EQ(vendor.Scramble("0000", 0x5A), QByteArray("5ADB3B1D1F"));
}

TEST(ReplyScramblerTest, EveryCharacterAndSeedComesBack)
{
    QByteArray all;
    // Codes run 1 to 254; code zero is left out because Scramble returns an empty array for it, as
    // the last test shows.
    for (int code = 1; code < 255; ++code)
        all.append(char(code));
    for (const int seed : {0, 1, 127, 200, 254, 255}) {
        const QByteArray scrambled = vendor.Scramble(all, quint8(seed));
        // Two hex digits for each character plus two more: 254 characters give 510 digits.
        ASSERT_EQ(scrambled.size(), 2 * (all.size() + 1));
        EXPECT_EQ(vendor.Descramble(scrambled), all) << "seed " << seed;
    }
    // The key runs cyclically past its 14 characters.
    const QByteArray longer = QByteArray("0008 https://www.example.org/a/very/long/path/installer.deb");
    EXPECT_EQ(vendor.Descramble(vendor.Scramble(longer, 77)), longer);
    // A different 14-character key does not give the text back.
    EXPECT_NE(TReplyScrambler("another key 14").Descramble(vendor.Scramble(longer, 77)), longer);
}

TEST(ReplyScramblerTest, ReadsTheStatusAndTheAddress)
{
    const struct
    {
        QByteArray text;
        int result;
        QString url;
    } cases[] = {
        {"0000", VersionCheck::Latest, {}},
        {"0005 https://h.example/q.deb", VersionCheck::Available, "https://h.example/q.deb"},
        {"0008 https://h.example/q.deb", VersionCheck::Required, "https://h.example/q.deb"},
        {"0005  http://h/x  extra", VersionCheck::Available, "http://h/x"},
        {"0005", VersionCheck::Available, {}},
        {"0001 http://h/x", VersionCheck::Failed, {}},
        {"00000", VersionCheck::Failed, {}},
        {" ", VersionCheck::Failed, {}},
    };
    for (const auto& c : cases) {
        // Blanks and line ends on both sides must be skipped by Read.
        const QByteArray body = "  \r\n" + vendor.Scramble(c.text, 99) + "\n";
        const TCheckReply reply = TCheckReply::Read(body);
        EXPECT_EQ(reply.Result, c.result) << c.text.constData();
        EXPECT_EQ(reply.DownloadUrl, c.url) << c.text.constData();
    }
}

TEST(ReplyScramblerTest, MalformedRepliesFail)
{
    // The same scrambled "0000" is cut and altered by the cases below.
    const QByteArray latest = vendor.Scramble("0000", 12);
    // 1023 characters are read, 1024 are too many.
    QByteArray padded = "0000" + QByteArray(510, ' ');
    // 510 characters give 2 × 511 = 1022 digits; 511 characters give the 1024 of the failing case.
    ASSERT_EQ(vendor.Scramble(padded.left(510), 3).size(), 1022);
    const struct
    {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"empty", ""},
        {"blanks only", " \t\r\n "},
        {"seed only", "5A"},
        {"odd count of digits", latest + "1"},
        {"a digit missing inside", latest.left(5) + latest.mid(6)},
        {"not hex", latest.left(4) + "G7" + latest.mid(6)},
        {"blank inside", latest.left(4) + " " + latest.mid(4)},
        {"1024 characters", vendor.Scramble(padded.left(511), 3)},
        {"far too long", QByteArray(64 * 1024, 'A')},
    };
    for (const auto& c : cases) {
        const TCheckReply reply = TCheckReply::Read(c.body);
        EXPECT_EQ(reply.Result, VersionCheck::Failed) << c.name;
        EXPECT_TRUE(reply.DownloadUrl.isEmpty()) << c.name;
    }
    EXPECT_EQ(TCheckReply::Read(vendor.Scramble(padded.left(510), 3)).Result, VersionCheck::Latest)
        << "1022 characters are still read";
    // Empty input gives no value, not an empty array.
    EXPECT_EQ(vendor.Descramble(""), std::nullopt);
    EXPECT_EQ(vendor.Scramble(QByteArray("a\0b", 3), 1), QByteArray()) << "a zero code cannot be carried";
}
