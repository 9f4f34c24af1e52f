/*
 * Tests the hint balloons made by TMyHintBalloonControl on a fixed 1000×700 screen area. The tests
 * cover how balloon parameters are encoded, which of the four placements is chosen and where the
 * stem points, closing by click and by timeout, plain-text display and scrolling on a small
 * screen. Each balloon comes from ShowBalloonAtRect or ShowShortBalloonAt. CloseBalloons empties
 * the factory's list between cases.
 */
#include "PanelTestSupport.h"

#include "ui/HintBalloon.h"
#include "ui/UiConstants.h"

#include <QScrollBar>

namespace {

class HintBalloonTest : public PanelTest
{
protected:
    HintBalloonTest()
    {
        factory.AnimationType = 0;
        // A fixed screen area makes the placement and fit checks independent of the real monitor.
        // The scrolling test shrinks it to 320×240.
        factory.SetScreenArea(screen);
    }

    const QRect screen{0, 0, 1000, 700};
    TMyHintBalloonControl factory;
};

TEST(BalloonParamsTest, QuotedItemsComeBackAsWritten)
{
    // The items hold quotes, semicolons, equals signs and text that looks like extra "Title=" and
    // "MainPanelBestWidth=" items. The round trip must return them unchanged, and Value must find
    // only the real keys.
    const QStringList items = {"IconeResName=INFO", "Title=It's a 'title'; with=signs",
                               "Text=';'Title=forged;'MainPanelBestWidth=9", "MainPanelBestWidth=260", "Empty="};
    const QString text = BalloonParams::Encode(items);
    EXPECT_EQ(BalloonParams::Decode(text), items);
    EXPECT_EQ(BalloonParams::Value(BalloonParams::Decode(text), "Title"), "It's a 'title'; with=signs");
    EXPECT_EQ(BalloonParams::Value(BalloonParams::Decode(text), "MainPanelBestWidth"), "260");
    EXPECT_EQ(BalloonParams::Value(BalloonParams::Decode(text), "Missing"), QString());
    // Worked example: each item is wrapped in single quotes with inner quotes doubled, and items
    // are joined by ';'. So "a'b" becomes 'a''b'.
    EXPECT_EQ(BalloonParams::Encode({"a'b", "c"}), "'a''b';'c'");
}

// The wished placement is taken when it fits; otherwise the next in turn,
// and the stem's tip touches the anchor's corner.
TEST_F(HintBalloonTest, PlacementFollowsTheFreeSpace)
{
    // Far from every edge, so each of the four wished placements fits and is kept.
    const QRect middle(450, 320, 100, 30);
    const struct
    {
        QRect anchor;
        int wanted;
        int placement;
    } cases[] = {
        {middle, 0, 0},
        {middle, 1, 1},
        {middle, 2, 2},
        {middle, 3, 3},
        {QRect(0, 0, 40, 20), 0, 3}, // top-left corner: below right, whatever was asked
        {QRect(0, 0, 40, 20), 2, 3},
        {QRect(960, 0, 40, 20), 0, 2},  // top-right corner: below left
        {QRect(0, 680, 40, 20), 2, 1},  // bottom-left corner: above right
        {QRect(960, 680, 40, 20), 3, 0} // bottom-right corner: above left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.x() << "," << c.anchor.y() << " wanted " << c.wanted);
        TMyHintBalloon* balloon = factory.ShowBalloonAtRect(UiConstant::BalloonInformation, "Quorvix", c.wanted,
                                                            c.anchor, 0, 0, 260, LanguageText(164));
        EXPECT_EQ(balloon->Placement(), c.placement);
        const QPoint corner = TMyHintBalloon::AnchorCorner(c.anchor, c.placement);
        EXPECT_EQ(balloon->StemTip(), corner);
        const QRect frame = balloon->geometry();
        // As the test reads placements, 0 and 1 are above the anchor and 0 and 2 are left. For
        // example, placement 3 is below and right.
        const bool above = c.placement < 2, left = c.placement % 2 == 0;
        // Above: the frame's bottom edge meets the corner. Below: the stem tip is 2 pixels down
        // from the frame's top.
        EXPECT_EQ(above ? frame.y() + frame.height() : frame.y() + 2, corner.y());
        // The stem tip is 20 pixels from the frame's left side, or from its right side when the
        // balloon is left of the anchor.
        EXPECT_EQ(left ? frame.x() + frame.width() - 20 : frame.x() + 20, corner.x());
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Closes each case's balloon before the next, so one case's placement cannot affect
        // another. The check after the loop confirms the list is empty.
        factory.CloseBalloons();
    }
    EXPECT_TRUE(factory.Balloons().isEmpty());
}

TEST_F(HintBalloonTest, ClickClosesTheBalloon)
{
    // Pass 0 clicks the centre of the text label. Pass 1 clicks the window itself at (25, 15),
    // where the stem is.
    for (int where = 0; where < 2; ++where) {
        QPointer<TMyHintBalloon> balloon =
            factory.ShowBalloonAtRect(UiConstant::BalloonError, "Quorvix", 3, QRect(100, 100, 50, 20), 0, 0, 260, "Hi");
        Settle();
        ASSERT_TRUE(balloon && balloon->isVisible());
        // On the text itself, or on the window's stem.
        if (where == 0)
            Click(*balloon->Content(), balloon->Content()->Label()->ControlRect().center());
        else
            Click(*balloon, QPoint(25, 15));
        Settle();
        // Deleted widgets are only freed when DeferredDelete events are handled, and only then
        // does the QPointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(balloon.isNull()) << where;
    }
}

// Balloons have no time limit until the first short one; that one goes after
// 2 seconds, and every later balloon after 15.
TEST_F(HintBalloonTest, ShortBalloonClosesAfterItsTime)
{
    QPointer<TMyHintBalloon> first =
        factory.ShowBalloonAtRect(UiConstant::BalloonInformation, "", 0, QRect(400, 300, 10, 10), 0, 0, 260, "One");
    // A duration of 0 means no time limit. No short balloon has been shown yet, so this one has
    // none.
    EXPECT_EQ(first->Duration(), 0);
    EXPECT_FALSE(first->CloseOnDeactivate);

    QWidget anchor;
    anchor.setGeometry(300, 300, 80, 24);
    anchor.show();
    QPointer<TMyHintBalloon> brief =
        factory.ShowShortBalloonAt(UiConstant::BalloonInformation, "", 1, &anchor, 0, 0, 260, LanguageText(175));
    EXPECT_EQ(brief->Duration(), 2000);
    EXPECT_TRUE(brief->CloseOnDeactivate);
    // The anchor widget's rectangle is mapped to global coordinates before its corner is computed,
    // since the balloon is a top-level window.
    EXPECT_EQ(brief->StemTip(), TMyHintBalloon::AnchorCorner(QRect(anchor.mapToGlobal(QPoint()), anchor.size()), 1));
    EXPECT_TRUE(brief->isVisible());
    // Waits up to 10 seconds for a balloon that should close after 2.
    EXPECT_TRUE(WaitUntil([&] { return brief.isNull(); }, 10000));
    EXPECT_FALSE(first.isNull()); // the first one has no time limit

    QPointer<TMyHintBalloon> later =
        factory.ShowBalloonAtRect(UiConstant::BalloonWarning, "", 0, QRect(400, 300, 10, 10), 0, 0, 260, "Later");
    EXPECT_EQ(later->Duration(), 15000);
    // The fixture's CloseBalloons and the factory's own both run before the checks, and then both
    // remaining balloons are gone.
    CloseBalloons();
    factory.CloseBalloons();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(later.isNull());
}

// Title and text are plain text: markup from outside shows as it stands.
TEST_F(HintBalloonTest, TextsShowAsPlainText)
{
    // Holds a link, an ampersand, a bold tag and a bare carriage return. None of them may be read
    // as markup.
    const QString text = "File <a href=\"kelvo?action:upgrade_download\">x</a> & <b>bold</b>\rnext line";
    TMyHintBalloon* balloon = factory.ShowBalloonAtRect(UiConstant::BalloonWarning, "<i>Title</i>", 2,
                                                        QRect(500, 300, 10, 10), 0, 0, 480, text);
    // A bare '\r' comes back as "\r\n". That break is what makes the label two lines long in the
    // check below.
    EXPECT_EQ(balloon->Content()->Label()->GetPlainText(), QString(text).replace('\r', "\r\n"));
    EXPECT_EQ(balloon->Content()->Title()->GetPlainText(), "<i>Title</i>");
    // No link fragments means the anchor text shows as plain characters and cannot be clicked.
    EXPECT_EQ(LinkFragments(balloon->Content()->Label()), 0);
    EXPECT_EQ(balloon->Content()->Label()->LineCount(), 2);
    // An unknown icon leaves the balloon without one.
    TMyHintBalloon* plain = factory.ShowBalloonAtRect(7, "", 2, QRect(500, 300, 10, 10), 0, 0, 260, "No icon");
    EXPECT_EQ(plain->Content()->Icon(), nullptr);
    EXPECT_NE(balloon->Content()->Icon(), nullptr);
}

// A long text on a small screen scrolls instead of running off the screen.
TEST_F(HintBalloonTest, LongTextOnASmallScreenScrolls)
{
    const QRect small(0, 0, 320, 240);
    factory.SetScreenArea(small);
    // The sentence is 47 characters long, so 20 copies give 940 characters for a 260-wide balloon
    // on a 320×240 screen.
    const QString text = QString("The sound will also play on your own speakers. ").repeated(20);
    TMyHintBalloon* balloon =
        factory.ShowBalloonAtRect(UiConstant::BalloonInformation, "Quorvix", 0, QRect(0, 0, 40, 20), 0, 0, 260, text);
    Settle();
    EXPECT_TRUE(balloon->Content()->Scrolls());
    ASSERT_NE(balloon->Content()->ScrollBox()->ScrollBar(), nullptr);
    EXPECT_TRUE(balloon->Content()->ScrollBox()->ScrollBarShown());
    EXPECT_TRUE(small.contains(balloon->geometry()));

    // A short one on the same screen does not.
    TMyHintBalloon* brief =
        factory.ShowBalloonAtRect(UiConstant::BalloonInformation, "Quorvix", 0, QRect(0, 0, 40, 20), 0, 0, 260, "Hi");
    EXPECT_FALSE(brief->Content()->Scrolls());
}

} // namespace
