// The server's message list: its reply format, the time windows and the
// rotation rule of the displays.

#include "online/ServerMessages.h"

#include <gtest/gtest.h>

namespace {

// Same field layout as the fixture's Message, but start and end come before id here.
QString Message(const QString& text, const QString& link, const QString& start, const QString& end,
                const QString& id = "m01")
{
    return QStringList{text, link, "", start, end, id}.join("$$$$$");
}

QString Reply(const QStringList& groups)
{
    // Parse takes its groups from the third "@@@@@" part; the first two parts and anything after
    // the third are not read as groups.
    return "head@@@@@v2@@@@@" + groups.join('\t') + "@@@@@tail";
}

// A fixed "now" keeps every window check independent of the clock.
const QDateTime noon(QDate(2026, 12, 13), QTime(12, 0));
// Window bounds wide enough to contain every "now" used here.
const QString always1 = "2000-01-01 00:00:00";
const QString always2 = "2099-12-31 23:59:59";

} // namespace

TEST(ServerMessagesTest, SplitsTheReplyIntoGroupsAndMessages)
{
    TServerMessageGroups groups;
    const QString reply = Reply(
        {Message("A", "https://a", always1, always2) + "*****" + Message("B", "https://b", "10:00", "11:00", "idB"),
         Message("C", "", always1, always2, "x")});
    // Groups are split on tabs, and messages inside a group on "*****".
    ASSERT_EQ(TServerMessages::Parse(reply, groups), TServerMessages::TParse::Messages);
    ASSERT_EQ(groups.size(), 2);
    ASSERT_EQ(groups[0].size(), 2);
    ASSERT_EQ(groups[1].size(), 1);
    EXPECT_EQ(groups[0][0].Text, "A");
    EXPECT_EQ(groups[0][0].Link, "https://a");
    EXPECT_EQ(groups[0][1].Start, "10:00");
    EXPECT_EQ(groups[0][1].End, "11:00");
    EXPECT_EQ(groups[0][1].Id, "idB");
    EXPECT_EQ(groups[1][0].Link, "");
    // Server texts stay as they are, markup included.
    ASSERT_EQ(TServerMessages::Parse(Reply({Message("<b>x</b> & y", "javascript:alert(1)", always1, always2)}), groups),
              TServerMessages::TParse::Messages);
    // Parse was given the groups filled above and now holds the new text at [0][0], so it replaces
    // earlier contents instead of adding to them.
    EXPECT_EQ(groups[0][0].Text, "<b>x</b> & y");
    EXPECT_EQ(groups[0][0].Link, "javascript:alert(1)");
}

TEST(ServerMessagesTest, OddRepliesAreReadAsThePartSplitsThem)
{
    const QString one = Message("A", "https://a", always1, always2);
    // Fewer than three parts or an empty third gives NoMessages. Two-field pieces are skipped.
    // Three or five fields fail the whole reply. With seven fields the first six are used.
    const struct
    {
        const char* name;
        QString reply;
        TServerMessages::TParse parse;
        int messages;
    } cases[] = {
        {"two parts only", "a@@@@@" + one, TServerMessages::TParse::NoMessages, 0},
        {"no separators", one, TServerMessages::TParse::NoMessages, 0},
        {"empty third part", "a@@@@@b@@@@@", TServerMessages::TParse::NoMessages, 0},
        {"empty groups around", Reply({"", one, ""}), TServerMessages::TParse::Messages, 1},
        {"message separators at the ends", Reply({"*****" + one + "*****"}), TServerMessages::TParse::Messages, 1},
        {"field separators only", Reply({"$$$$$"}), TServerMessages::TParse::NoMessages, 0},
        {"a piece of two fields is skipped", Reply({"x$$$$$y*****" + one}), TServerMessages::TParse::Messages, 1},
        {"three fields fail the reply", Reply({one + "*****a$$$$$b$$$$$c"}), TServerMessages::TParse::Malformed, 0},
        {"five fields fail the reply", Reply({one, "a$$$$$b$$$$$c$$$$$d$$$$$e"}), TServerMessages::TParse::Malformed,
         0},
        {"seven fields: the first six", Reply({one + "$$$$$more"}), TServerMessages::TParse::Messages, 1},
        {"field separator at the end", Reply({"A$$$$$https://a$$$$$$$$$$" + always1 + "$$$$$" + always2 + "$$$$$"}),
         TServerMessages::TParse::Messages, 1},
        {"more parts after the third", Reply({one}) + "@@@@@x@@@@@y", TServerMessages::TParse::Messages, 1},
    };
    // Messages are counted over all groups, so a Malformed reply must leave none behind.
    for (const auto& c : cases) {
        TServerMessageGroups groups;
        EXPECT_EQ(TServerMessages::Parse(c.reply, groups), c.parse) << c.name;
        int count = 0;
        for (const auto& group : groups)
            count += int(group.size());
        EXPECT_EQ(count, c.messages) << c.name;
    }
}

TEST(ServerMessagesTest, ValidOnlyInsideTheWindowWithALongEnoughId)
{
    const QDate today(2026, 12, 13);
    auto at = [&](int hour, int minute) { return QDateTime(today, QTime(hour, minute)); };
    // Daily bounds compare only the time of day, so another date still passes. Dated bounds
    // compare the full date-time. Both ends are exclusive: 10:00 and 11:00 themselves fail. An id
    // needs at least three characters. Empty, unreadable or date-only bounds fail.
    const struct
    {
        const char* name;
        QString start, end, id;
        QDateTime now;
        bool valid;
    } cases[] = {
        {"daily window, inside", "10:00", "11:00", "abc", at(10, 30), true},
        {"daily window, before", "10:00", "11:00", "abc", at(9, 59), false},
        {"daily window, after", "10:00", "11:00", "abc", at(11, 30), false},
        {"daily window, on the start", "10:00", "11:00", "abc", at(10, 0), false},
        {"daily window, on the end", "10:00", "11:00", "abc", at(11, 0), false},
        {"daily window, another day", "10:00:00", "11:00:00", "abc", QDateTime(QDate(2030, 1, 2), QTime(10, 1)), true},
        {"dated window, inside", "2026-12-01 00:00:00", "2026-12-31 00:00:00", "abc", noon, true},
        {"dated window, over", "2026-11-01 00:00:00", "2026-12-01 00:00:00", "abc", noon, false},
        {"dated window, to come", "2027-01-01 00:00:00", "2027-02-01 00:00:00", "abc", noon, false},
        {"id of two characters", always1, always2, "ab", noon, false},
        {"no id", always1, always2, "", noon, false},
        {"empty start", "", always2, "abc", noon, false},
        {"empty end", always1, "", "abc", noon, false},
        {"unreadable end", always1, "soon", "abc", noon, false},
        {"a date as daily start is no time", "2026-12-01", "2026-12-31", "abc", noon, false},
    };
    for (const auto& c : cases) {
        // The third field stays empty; the id is given as UTF-8 bytes.
        TServerMessage message{"text", "https://a", "", c.start, c.end, c.id.toUtf8()};
        EXPECT_EQ(TServerMessages::IsValid(message, c.now), c.valid) << c.name;
    }
}

TEST(ServerMessagesTest, DisplaysRotateThroughTheFirstGroup)
{
    // Every helper message has the three-character id "abc", so only its window decides validity.
    auto message = [](const QString& text, const QString& start = always1, const QString& end = always2) {
        return TServerMessage{text, "https://" + text, "", start, end, "abc"};
    };
    const TServerMessageGroups groups = {
        {message("expired", always1, "2001-01-01 00:00:00"), message("1"), message("2"), message("3")},
        {message("other group")},
    };
    // Each display keeps its own index; three valid messages give 1, 2, 3, 1, ...
    int index = 0;
    QStringList shown;
    for (int tick = 0; tick < 5; ++tick) {
        // Only valid messages of the chosen group count: the expired one is skipped, ValidCount is
        // 3 not 4, and "other group" is never shown.
        const TServerMessageChoice choice = TServerMessages::Pick(groups, index, noon);
        shown.append(choice.Text);
        EXPECT_EQ(choice.ValidCount, 3);
        // Wraps like a display: after "3" the Index is 2, and 2 + 1 >= 3 gives 0.
        index = choice.Index + 1 >= choice.ValidCount ? 0 : choice.Index + 1;
    }
    EXPECT_EQ(shown, (QStringList{"1", "2", "3", "1", "2"}));

    // The first group without a valid message: the rotation is the next one's.
    const TServerMessageGroups later = {{message("expired", always1, "2001-01-01 00:00:00")},
                                        {message("A"), message("B")}};
    // Index 1 in the second group's two valid messages picks "B".
    EXPECT_EQ(TServerMessages::Pick(later, 1, noon).Text, "B");
    EXPECT_EQ(TServerMessages::Pick(later, 1, noon).ValidCount, 2);

    // An index past the end of a list that shrank starts again at 0.
    const TServerMessageChoice restarted = TServerMessages::Pick(groups, 7, noon);
    // Index 7 with three valid messages starts again at the first valid one and reports Index 0.
    EXPECT_EQ(restarted.Text, "1");
    EXPECT_EQ(restarted.Index, 0);

    // Nothing valid: nothing to show, and the index goes back to 0.
    const TServerMessageGroups expired = {{message("old", always1, "2001-01-01 00:00:00")}};
    const TServerMessageChoice none = TServerMessages::Pick(expired, 2, noon);
    EXPECT_TRUE(none.Text.isEmpty());
    EXPECT_EQ(none.ValidCount, 0);
    // An empty group list also gives empty text.
    EXPECT_TRUE(TServerMessages::Pick({}, 0, noon).Text.isEmpty());
}
