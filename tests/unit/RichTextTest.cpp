/*
 * Tests the rich-text stack end to end: the style table, the markup parser that turns elements
 * into styled text, link, image and rule items, and TRichText laid out inside a shown
 * THyperlinkControl. Layout tests read the placed fragments by walking the text's chain of
 * children. Click tests route mouse events through the control to the global link handler or to
 * the text's own OnLinkClick. Tests that set a global handler or a layout direction restore them
 * before returning, because both are process-wide.
 */
#include "unit/RichText.h"
#include "unit/HyperlinkControl.h"
#include "unit/ImageCache.h"
#include "unit/LinkCallback.h"
#include "unit/RichTextHyperlinks.h"
#include "unit/RichTextItems.h"
#include "unit/RichTextParser.h"
#include "unit/ToolkitAssertion.h"
#include "unit/ToolkitText.h"

#include "QtPrinters.h"
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Parses the markup with the Regular style at the given resolution and moves the parser's items
// out, so the parser can go out of scope.
std::vector<std::unique_ptr<TRichTextItem>> ParseItems(const QString& markup, int dotsPerInch = 96)
{
    TRichTextParser parser(TextStyles::Regular(), dotsPerInch, false);
    parser.Parse(markup);
    return std::move(parser.Items);
}

// items.at throws std::out_of_range for a bad index, and a failed cast throws too, so a wrong
// expectation fails the test instead of dereferencing null.
const TTextRichTextItem& TextItem(const std::vector<std::unique_ptr<TRichTextItem>>& items, size_t index)
{
    auto* text = dynamic_cast<const TTextRichTextItem*>(items.at(index).get());
    if (!text)
        throw std::runtime_error("not a text item");
    return *text;
}

// The fragments of a rich text: (shown text, rectangle).
std::vector<std::pair<QString, QRect>> Fragments(const TCustomRichText& text)
{
    std::vector<std::pair<QString, QRect>> result;
    // The children form a singly linked list from FirstChild through NextSibling. Plain runs and
    // link runs both carry a Fragment, and any other child gets an empty string along with its
    // bounds.
    for (TBaseHyperlink* link = text.FirstChild; link; link = link->NextSibling) {
        if (auto* plain = dynamic_cast<TRTTextBaseHyperlink*>(link))
            result.emplace_back(plain->Fragment.Shown(), link->Bounds());
        else if (auto* hyperlink = dynamic_cast<TRTLinkHyperlink*>(link))
            result.emplace_back(hyperlink->Fragment.Shown(), link->Bounds());
        else
            result.emplace_back(QString(), link->Bounds());
    }
    return result;
}

// Slots run from 1 to 77, and slots 0 and 78 give nullptr. ByName ignores case, as "regularred"
// shows.
TEST(TextStyles, TableHasItsSlotOrderAndTellingRows)
{
    EXPECT_EQ(TextStyles::BySlot(1)->Name(), "Regular");
    EXPECT_EQ(TextStyles::BySlot(12)->Name(), "RegularRed");
    EXPECT_EQ(TextStyles::BySlot(22)->Name(), "Small");
    EXPECT_EQ(TextStyles::BySlot(77)->Name(), "GreenButtonHugeAction");
    EXPECT_EQ(TextStyles::BySlot(0), nullptr);
    EXPECT_EQ(TextStyles::BySlot(78), nullptr);
    for (int slot = 1; slot < TextStyles::SlotCount; ++slot)
        EXPECT_GT(TextStyles::BySlot(slot)->Resolved().Size, 0) << slot;

    const TTextStyleRec& regular = TextStyles::Regular()->Resolved();
    EXPECT_EQ(regular.Size, 11);
    EXPECT_EQ(regular.LinkColour, UnitConstant::Rgb(0, 0x66, 0xFF));
    EXPECT_EQ(regular.HoverStyle, fsUnderline);
    const TTextStyleRec& red = TextStyles::ByName("regularred")->Resolved();
    EXPECT_EQ(red.Colour, UnitConstant::Rgb(255, 0, 0));
    EXPECT_EQ(red.FontStyle, fsBold);
    EXPECT_EQ(red.Size, 11) << "inherited";
    EXPECT_EQ(TextStyles::ByName("Small")->Resolved().Size, 9);
    const TTextStyleRec& green = TextStyles::ByName("GreenButtonHugeAction")->Resolved();
    EXPECT_EQ(green.Size, 20);
    EXPECT_EQ(green.ShadowColour, UnitConstant::Rgb(0x87, 0xC8, 0x0A));
    EXPECT_EQ(green.ShadowAlpha, 100);
    EXPECT_EQ(TextStyles::ByName("nonsense"), nullptr);
}

TEST(RichTextParser, ElementsSetStylesFlagsAndAlignment)
{
    const auto items = ParseItems("plain<b>bold</B><span class=\"regularred\">red</span>"
                                  "<span class=\"NoSuchClass\">same</span><center>mid</center>"
                                  "<font size=\"+2\">big</font><font size=\"12px\">px</font>"
                                  "<font size=\"12\">pt</font><font color=\"#102030\">c</font>"
                                  "<font color=\"102030\">k</font><trunc full=\"yes\">w</trunc>"
                                  "<shadowstyle><blink>sb</blink></shadowstyle><hl>h</hl>");
    // There are thirteen items, one per element or text run in markup order. The center element
    // shows in item 4 through its Alignment rather than through a style.
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(TextItem(items, 0).Style, TextStyles::Regular());
    EXPECT_TRUE(TextItem(items, 1).Style->Resolved().FontStyle & fsBold);
    EXPECT_EQ(TextItem(items, 2).Style, TextStyles::ByName("RegularRed"));
    EXPECT_EQ(TextItem(items, 3).Style, TextStyles::Regular()) << "an unknown class keeps the style";
    EXPECT_EQ(items[4]->Alignment, iaCenter);
    // Two points at 96 dpi are 2 * 96 / 72 = 2.67 px, and added to 11 px that gives 13.67, which
    // ends up as 14.
    EXPECT_EQ(TextItem(items, 5).Style->Resolved().Size, 14) << "+2 points at 96 dpi on 11 px";
    EXPECT_EQ(TextItem(items, 6).Style->Resolved().Size, 12);
    // A bare size is read as points: 12 * 96 / 72 = 16 px, while "12px" at item 6 stays 12.
    EXPECT_EQ(TextItem(items, 7).Style->Resolved().Size, 16);
    EXPECT_EQ(TextItem(items, 8).Style->Resolved().Colour, UnitConstant::Rgb(0x10, 0x20, 0x30));
    // Without the leading '#' the colour is not parsed, and the value falls to 0.
    EXPECT_EQ(TextItem(items, 9).Style->Resolved().Colour, 0u) << "malformed colours are black";
    EXPECT_EQ(TextItem(items, 10).Flags, int(tfTruncWhole));
    EXPECT_EQ(TextItem(items, 11).Flags, int(tfShadow | tfBlink));
    EXPECT_EQ(TextItem(items, 12).Style->Resolved().Background, UnitConstant::HighlightColour);
    EXPECT_EQ(TextStyles::Regular()->Resolved().FontStyle, 0) << "predefined styles stay untouched";
}

TEST(RichTextParser, LinksImagesRulesBreaksAndUnknownElements)
{
    // The parser is built directly instead of through ParseItems because the test also reads
    // parser.Accelerator after parsing.
    TRichTextParser parser(TextStyles::Regular(), 96, false);
    parser.Parse("a<br/>b<a href=\"kelvo?url:http://x/?q=1&amp;r=2\">go <b>on</b></a>"
                 "<a href=\"skype:someone\" alt=\"Call\">call</a>"
                 "<img id=\"1030\" href=\"kelvo?action:upgrade_check\" alt=\"hint\" vshift=\"3\"/>"
                 "<img src=\"pic.png\"/><img id=\"logo\"/><hr color=\"#FF0000\"/>"
                 "<smiley alt=\":-)\">hidden <b>too</b></smiley><nocopy>nc</nocopy>"
                 "<ks>f</ks>ile");
    const auto& items = parser.Items;
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(TextItem(items, 0).Text, "a");
    // A br adds no item of its own; its line break leads the next text run.
    EXPECT_EQ(TextItem(items, 1).Text, "\r\nb");
    auto* go = dynamic_cast<TLinkRichTextItem*>(items[2].get());
    ASSERT_NE(go, nullptr);
    // Entities inside attribute values are decoded, so &amp; in the href becomes &.
    EXPECT_EQ(go->Target, "kelvo?url:http://x/?q=1&r=2");
    EXPECT_EQ(go->Text, "go ");
    // Elements nested in a link stay links: "on" is a second link item with the bold style added.
    auto* on = dynamic_cast<TLinkRichTextItem*>(items[3].get());
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->Style->Resolved().FontStyle & fsBold);
    auto* call = dynamic_cast<TLinkRichTextItem*>(items[4].get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->AlternativeText, "Call");
    auto* image = dynamic_cast<TImageRichTextItem*>(items[5].get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ImageNumber, 1030);
    EXPECT_EQ(image->Target, "kelvo?action:upgrade_check");
    EXPECT_EQ(image->VerticalShift, 3);
    // An image given by src, or by an id that is not a number, gets ImageNumber 0.
    EXPECT_EQ(dynamic_cast<TImageRichTextItem*>(items[6].get())->ImageNumber, 0);
    EXPECT_EQ(dynamic_cast<TImageRichTextItem*>(items[7].get())->ImageNumber, 0);
    auto* rule = dynamic_cast<TSeparatorRichTextItem*>(items[8].get());
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->Colour, UnitConstant::Rgb(255, 0, 0));
    // In the plain text, the smiley's inner text and markup are replaced by its alt text, and
    // nocopy content contributes nothing.
    EXPECT_EQ(items[9]->PlainText(), ":-)");
    EXPECT_EQ(items[10]->PlainText(), "") << "no-copy";
    // ks marks its text as the accelerator: the letter, upper-cased, becomes parser.Accelerator
    // and the run is underlined. The text after the element is a separate item.
    EXPECT_EQ(parser.Accelerator, QChar('F'));
    EXPECT_EQ(TextItem(items, 11).Text, "f");
    EXPECT_TRUE(TextItem(items, 11).Style->Resolved().FontStyle & fsUnderline);
}

TEST(RichTextParser, OutsideTextsInLinkMarkupStayText)
{
    const QString url = "http://example.org/\"><a href=\"kelvo?action:upgrade_download";
    const QString text = "<b>Win</b> & <br/>";
    // The url holds a quote and a closing bracket, and the text holds markup. LinkMarkup must
    // escape both, so that parsing yields exactly one link whose target and text are the inputs
    // verbatim.
    const auto items = ParseItems(LinkMarkup(url, text));
    ASSERT_EQ(items.size(), 1u);
    auto* link = dynamic_cast<const TLinkRichTextItem*>(items[0].get());
    ASSERT_NE(link, nullptr);
    // Target is stored as bytes, hence the UTF-8 conversion, and LinkMarkup prefixes the url with
    // kelvo?url:.
    EXPECT_EQ(QString::fromUtf8(link->Target), "kelvo?url:" + url);
    EXPECT_EQ(link->Text, text);
}

class RichTextTest : public testing::Test
{
protected:
    // The control is sized and shown so that texts placed in it get real geometry and can receive
    // mouse events.
    RichTextTest()
    {
        control.resize(300, 200);
        control.show();
    }

    // Creates a text with the given layout options and inserts it under the control's root. It
    // sets the bounds first and then parses the markup with the given trust.
    TRichText* Add(int options, const QRect& bounds, const QString& markup, TLinkTrust trust = TLinkTrust::Outside)
    {
        auto* text = new TRichText(options);
        control.Root()->Insert(text);
        text->SetBounds(bounds);
        text->SetText(markup, trust);
        return text;
    }

    // Declared before control, so it is constructed before the control and destroyed after it.
    TImageCache cache;
    THyperlinkControl control;
};

TEST_F(RichTextTest, BrokenMarkupShowsAsPlainText)
{
    // Invalid markup is not dropped: the raw string, tags and all, becomes the plain text.
    TRichText* text = Add(roAutoHeight, QRect(0, 0, 280, 10), "<b>unclosed & <i>wrong</b>");
    EXPECT_EQ(text->GetPlainText(), "<b>unclosed & <i>wrong</b>");
    text->SetText("&#;");
    EXPECT_EQ(text->GetPlainText(), "&#;");
    // Each SetText parses afresh, so valid markup that follows broken markup is parsed normally.
    text->SetText("ok <b>fine</b>");
    EXPECT_EQ(text->GetPlainText(), "ok fine");
}

TEST_F(RichTextTest, AutoHeightWrapsAtWordsWithinTheWidth)
{
    TRichText* text =
        Add(roAutoHeight, QRect(10, 10, 90, 5), "one two three four five six seven eight nine ten<br/>eleven");
    // At 90 px the ten words cannot fit on one or two lines, hence more than three. The height
    // grows to fit the content while the width stays the same.
    EXPECT_GT(text->LineCount(), 3);
    EXPECT_EQ(text->Bounds().height(), text->ContentHeight());
    EXPECT_EQ(text->Bounds().width(), 90);
    QString joined;
    for (const auto& [shown, rect] : Fragments(*text)) {
        // A 90-wide box ends at pixel 89 even though it sits at x = 10, so fragment rectangles are
        // measured from the text's own left edge.
        EXPECT_LE(rect.right(), 89) << shown.toStdString();
        EXPECT_FALSE(shown.startsWith(' ')) << "no blanks at a line start";
        joined += shown + '|';
    }
    EXPECT_TRUE(joined.contains("eleven"));
    // The br forces "eleven" onto its own line instead of letting it share a fragment with "ten".
    EXPECT_FALSE(joined.contains("ten eleven")) << "the break starts a new line";
}

TEST_F(RichTextTest, SingleLineEndsAtTheLastFittingWordOrWithAnEllipsis)
{
    const QString words = "alpha beta gamma delta epsilon zeta eta theta";
    const QFontMetrics metrics(TextStyles::Regular()->Font());
    // The width ends inside "gamma", so only "alpha beta" fits as whole words.
    const int width = metrics.horizontalAdvance("alpha beta gam");

    TRichText* plain = Add(roSingleLine, QRect(0, 0, width, 0), words);
    auto fragments = Fragments(*plain);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].first, "alpha beta");
    EXPECT_EQ(plain->LineCount(), 1);
    EXPECT_GT(plain->Bounds().height(), 0);

    // Inside trunc, the cut run ends with "..." instead, still within the width.
    TRichText* truncated = Add(roSingleLine, QRect(0, 40, width, 0), "<trunc>" + words + "</trunc>");
    fragments = Fragments(*truncated);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_TRUE(fragments[0].first.endsWith("..."));
    EXPECT_TRUE(fragments[0].first.startsWith("alpha beta"));
    EXPECT_LE(fragments[0].second.width(), width);

    // With full="yes", the run that does not fit is dropped whole, leaving only "keep " on the
    // line.
    TRichText* whole = Add(roSingleLine, QRect(0, 80, width, 0), "keep <trunc full=\"yes\">" + words + "</trunc>");
    fragments = Fragments(*whole);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].first, "keep ") << "the blank ends the run, not the line";
}

TEST_F(RichTextTest, AutoWidthFollowsTheLongestLine)
{
    // The given width of 10 is replaced by the advance of the longer of the two lines.
    TRichText* text = Add(roAutoWidth, QRect(0, 0, 10, 100), "short<br/>a much longer line");
    const QFontMetrics metrics(TextStyles::Regular()->Font());
    EXPECT_EQ(text->Bounds().width(), metrics.horizontalAdvance("a much longer line"));
    EXPECT_EQ(text->LineCount(), 2);
}

TEST_F(RichTextTest, ImagesAndRulesArePlaced)
{
    // The expected fragments are the image, " text", the rule and "below", in that order.
    TRichText* text = Add(roAutoHeight, QRect(0, 0, 200, 0), "<img id=\"1030\"/> text<hr/>below");
    auto fragments = Fragments(*text);
    ASSERT_GE(fragments.size(), 4u);
    EXPECT_EQ(fragments[0].second.size(), QSize(32, 32));
    EXPECT_EQ(fragments[2].second.height(), 1) << "the rule";
    // The rule spans the full 200-pixel width at one pixel high, and the line after it starts
    // lower.
    EXPECT_EQ(fragments[2].second.width(), 200);
    EXPECT_GT(fragments[3].second.top(), fragments[2].second.top());
}

TEST_F(RichTextTest, LinkClicksReachTheHandlerWithTheTextsTrust)
{
    TRichText* text = Add(roAutoHeight, QRect(0, 0, 280, 0), "see <a href=\"kelvo?action:upgrade_check\">here</a>");
    std::vector<std::pair<QString, TLinkTrust>> calls;
    SetGlobalLinkHandler([&](const QString& target, TLinkTrust trust) { calls.emplace_back(target, trust); });
    auto fragments = Fragments(*text);
    ASSERT_EQ(fragments.size(), 2u);
    // Fragment 1 is the link "here", and its centre is a point that lies over it.
    const QPoint inside = fragments[1].second.center();
    // Sends a press or a release at that point; the release reports no buttons held, as a real
    // release does.
    auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, QPointF(inside), QPointF(control.mapToGlobal(inside)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&control, &event);
    };
    QMouseEvent move(QEvent::MouseMove, QPointF(inside), QPointF(control.mapToGlobal(inside)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Hovering over the link first makes the control show the pointing hand.
    QApplication::sendEvent(&control, &move);
    EXPECT_EQ(control.cursor().shape(), Qt::PointingHandCursor);
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "kelvo?action:upgrade_check");
    // Texts added without a trust default to Outside, and the click carries that trust.
    EXPECT_EQ(calls[0].second, TLinkTrust::Outside);

    // The program's own texts click with full trust; a handler of the text wins.
    text->SetText("see <a href=\"kelvo?action:upgrade_check\">here</a>", TLinkTrust::Program);
    // Calling LinkClicked directly uses the trust given to the last SetText.
    text->LinkClicked("kelvo?x:y");
    EXPECT_EQ(calls.back().second, TLinkTrust::Program);
    QString own;
    text->OnLinkClick = [&](TRichText*, const QString& target) { own = target; };
    text->LinkClicked("kelvo?x:z");
    EXPECT_EQ(own, "kelvo?x:z");
    // With OnLinkClick set, the global handler is not called, so calls still holds two entries.
    EXPECT_EQ(calls.size(), 2u);
    // The handler captures the local calls vector by reference, so it must be cleared before the
    // vector goes away.
    SetGlobalLinkHandler(nullptr);
}

TEST_F(RichTextTest, PaintsTextAndLinksInTheirColours)
{
    // A white background lets dark glyph pixels and blue link pixels be told apart.
    control.SetColor(UnitConstant::Rgb(255, 255, 255));
    Add(roAutoHeight, QRect(5, 5, 280, 0), "<font size=\"20px\"><b>MMMM</b> <a href=\"x\">MMMM</a></font>");
    control.ArrangeLinks();
    const QImage image = control.grab().toImage();
    int dark = 0, blue = 0;
    // Counts pixels in the top 40 rows across the text's width: near-black ones come from the bold
    // run and strongly blue ones from the link.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 280; ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.red() < 60 && c.green() < 60 && c.blue() < 60;
            blue += c.blue() > 200 && c.red() < 80 && c.green() < 140;
        }
    EXPECT_GT(dark, 50);
    EXPECT_GT(blue, 50);
}

TEST_F(RichTextTest, RightToLeftRunsFillLinesFromTheRight)
{
    // The direction is set only around Add, so the parse inside SetText sees right-to-left, and
    // left-to-right is restored at once.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    TRichText* text = Add(roAutoHeight, QRect(0, 0, 280, 0), QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(text->Options() & roRightToLeft);
    auto fragments = Fragments(*text);
    ASSERT_EQ(fragments.size(), 1u);
    // A right-to-left run is placed against the right edge, and 279 is the last pixel of the
    // 280-wide box.
    EXPECT_EQ(fragments[0].second.right(), 279);
    auto* item = dynamic_cast<const TTextRichTextItem*>(text->Items().at(0).get());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Flags & tfRightToLeft);
    text->SetText("plain");
    EXPECT_FALSE(text->Options() & roRightToLeft) << "every parse decides again";
}

TEST_F(RichTextTest, SelectionAndBlinking)
{
    TRichText* text = Add(roAutoHeight, QRect(0, 0, 280, 0), "a<nocopy>b</nocopy><blink>c</blink>");
    text->SelectAll();
    // The nocopy content is left out of the selected text.
    EXPECT_EQ(text->SelectedText(), "ac");
    text->ClearSelection();
    EXPECT_EQ(text->SelectedText(), "");
    EXPECT_TRUE(text->HasBlinkingItems());
    EXPECT_TRUE(text->Animating);
    // BlinkShowing is checked at its edges: hidden at 399 and 800, shown at 400 and 799.
    EXPECT_FALSE(TCustomRichText::BlinkShowing(399));
    EXPECT_TRUE(TCustomRichText::BlinkShowing(400));
    EXPECT_TRUE(TCustomRichText::BlinkShowing(799));
    EXPECT_FALSE(TCustomRichText::BlinkShowing(800));
    text->SetText("steady");
    // Text without blink items stops the animation.
    EXPECT_FALSE(text->Animating);
    // Asking for both single-line and auto-height raises EToolkitAssertion from the constructor.
    EXPECT_THROW(TRichText(roSingleLine | roAutoHeight), EToolkitAssertion);
}

} // namespace
