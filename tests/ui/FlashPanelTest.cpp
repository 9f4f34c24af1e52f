// The send-flash panel with the real feature, hub, settings and language
// tables: what it does with the files partners send, its animations menu and
// what it tells the user. Animated pictures play here; SWF movies find no
// Ruffle in these tests, as on a machine without it.

#include "AnimationFixtures.h"
#include "PanelTestSupport.h"

#include "flash/FlashConstants.h"
#include "flash/FlashFeature.h"
#include "flash/player/FlashPlayForm.h"
#include "hub/HubMessages.h"
#include "ui/FlashPanel.h"

#include <QAction>
#include <QFile>
#include <QMenu>

namespace {

using namespace FlashConstant;

class FlashPanelTest : public PanelTest
{
protected:
    FlashPanelTest()
    {
        panel.SetRuffleFolder(QString());
        panel.OnToggleFeature = [this] { ++toggles; };
        panel.OnTrayNotice = [this](const QString& text) { trayNotices << text; };
    }
    ~FlashPanelTest() override
    {
        for (TFlashPlayForm* player : panel.Players())
            delete player;
    }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.documents() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // A file a partner sent arrives whole, as the partner thread reports it.
    void Arrive(const QString& path) { hub.SendCopyDataText(HubMessage::CopyDataPartnerFileDone, "alice " + path); }

    QStringList MenuNames()
    {
        std::unique_ptr<QMenu> menu(panel.BuildMenu());
        QStringList names;
        for (QAction* action : menu->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName() + " " + action->text());
        return names;
    }

    TFlashFeature feature{[] { return nullptr; }, &hub, home.path() + "/in"};
    TFlashPanel panel{feature};
    int toggles = 0;
    QStringList trayNotices;
};

TEST_F(FlashPanelTest, ReceivedAnimationsAreListedNewestFirstAndPlayed)
{
    feature.Start();
    const QString first = Write("first.gif", AnimationFixtures::Gif(QSize(8, 8), {Qt::red, Qt::blue}, 300));
    const QString second = Write("second.gif", AnimationFixtures::Gif(QSize(8, 8), {Qt::green, Qt::blue}, 300));
    for (const QString& path : {first, second, first})
        Arrive(path);
    EXPECT_EQ(panel.Players().size(), 3);
    EXPECT_EQ(MenuNames(), (QStringList{QString(kEnableEntry) + " " + LanguageText(kEnableText), "-", "SUB_2 " + first,
                                        "SUB_1 " + second, "SUB_0 " + first}));
    EXPECT_TRUE(trayNotices.isEmpty());

    // Entries show their animation again; names without a number are ignored.
    panel.RunMenuEntry("SUB_1");
    EXPECT_EQ(panel.Players().size(), 4);
    for (const char* name : {"SUB_x", "SUB_9", "SUB_"})
        panel.RunMenuEntry(name);
    EXPECT_EQ(panel.Players().size(), kMaxPlayerWindows);
    // One more than the limit is refused with a notice; closing one makes room.
    panel.RunMenuEntry("SUB_0");
    EXPECT_EQ(panel.Players().size(), kMaxPlayerWindows);
    EXPECT_EQ(panel.LastNotice(), LanguageText(kTooManyPlayersText));
    panel.Players().constFirst()->CloseMovie();
    ASSERT_TRUE(WaitUntil([&] { return panel.Players().size() == kMaxPlayerWindows - 1; }));
    EXPECT_TRUE(panel.ShowAnimation(0));

    panel.RunMenuEntry(kEnableEntry);
    EXPECT_EQ(toggles, 1);
}

TEST_F(FlashPanelTest, FilesThatCannotBePlayedAreToldAboutAndKept)
{
    feature.Start();
    const struct
    {
        const char* name;
        QByteArray bytes;
        quint16 notice;
    } cases[] = {
        {"page.swf", "<html>not a movie</html>", kNotAnimationText},
        {"movie.swf", AnimationFixtures::Swf(Qt::blue, Qt::red), kCannotPlayText},
        {"broken.gif", "GIF89a\x01", kNotAnimationText},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = Write(item.name, item.bytes);
        trayNotices.clear();
        Arrive(path);
        EXPECT_EQ(trayNotices, QStringList{LanguageText(item.notice)});
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_TRUE(panel.Players().isEmpty());
    EXPECT_EQ(feature.Animations().Count(), 0);

    // While the feature is off, arrivals are not acted on at all.
    feature.Stop();
    trayNotices.clear();
    Arrive(Write("late.gif", AnimationFixtures::Gif(QSize(8, 8), {Qt::red})));
    EXPECT_TRUE(trayNotices.isEmpty());
    EXPECT_EQ(feature.Animations().Count(), 0);
}

TEST_F(FlashPanelTest, SendingTellsWhyNothingWasSent)
{
    feature.Start();
    const struct
    {
        QString path;
        QString notice; // empty: nothing to say
    } cases[] = {
        {Write("notes.swf", "just words"), LanguageText(kNotAnimationText)},
        // No client: no focused contact, and then sending says nothing, as the Part has it.
        {Write("movie.swf", AnimationFixtures::Swf(Qt::blue, Qt::red)), QString()},
    };
    for (const auto& item : cases) {
        trayNotices.clear();
        panel.SendFile(item.path);
        EXPECT_EQ(trayNotices, item.notice.isEmpty() ? QStringList() : QStringList{item.notice})
            << item.path.toStdString();
    }
}

} // namespace
