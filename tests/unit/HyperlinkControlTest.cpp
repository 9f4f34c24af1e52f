/*
 * Tests the hyperlink tree and the Qt control that hosts it. They cover sibling chains and
 * removal, how containers sort and dock, the scroll bar and the wheel, mouse hover and clicks,
 * click handlers that free things, painting, translucency, animation timing and background
 * freeing. The ControlTest fixture shows a 200 x 100 control and sends hand-built mouse and wheel
 * events straight to it with sendEvent, so every state change can be checked as soon as the call
 * returns. Tests that need no widget use the free TEST form and build their own objects.
 */
#include "unit/HyperlinkControl.h"
#include "unit/AnimatedHyperlink.h"
#include "unit/BitmapHyperlink.h"
#include "unit/HyperlinkContainer.h"
#include "unit/ImageCache.h"
#include "unit/ToolkitAssertion.h"
#include "unit/ToolkitText.h"

#include "unit/LinkCallback.h"
#include "unit/RichText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A link that fills its rectangle with one colour and counts its clicks.
class TColourLink : public THyperlink
{
public:
    explicit TColourLink(QColor colour, const QRect& rect = {}) : colour(colour)
    {
        // lfHot lets the control pick this link as its hot link under the mouse; the hover test
        // clears it on the inert link, which is then only reported by LinkUnderMouse.
        SetFlags(lfHot);
        bounds = rect;
    }
    // Painting tests find each link by reading back this solid colour at chosen pixels.
    void PaintSelf(QPainter& painter) override { painter.fillRect(bounds, colour); }
    QColor colour;
};

// A container whose children stand for content of a given height.
THyperlinkContainer* AddContainer(THyperlink* parent, int kind, int size, int order = 0)
{
    auto* container = new THyperlinkContainer(kind);
    // DockSize is the height taken when docked top or bottom, and Order ranks containers of the
    // same kind, lower first, because Insert places a container by kind and Order rather than at
    // the end.
    container->DockSize = size;
    container->Order = order;
    parent->Insert(container);
    return container;
}

class ControlTest : public testing::Test
{
protected:
    ControlTest()
    {
        control.resize(200, 100);
        control.show();
        QCoreApplication::processEvents();
    }

    void Mouse(QEvent::Type type, QPoint point, Qt::MouseButton button = Qt::LeftButton)
    {
        // A release reports no held buttons and a move reports no changing button, as real Qt
        // events do; only the press carries the button in both fields.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(point), QPointF(control.mapToGlobal(point)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&control, &event);
    }
    void Click(QPoint point)
    {
        // The move comes first so the control already has a hot link when the press arrives; the
        // hover test shows the hot link is set by moves.
        Mouse(QEvent::MouseMove, point);
        Mouse(QEvent::MouseButtonPress, point);
        Mouse(QEvent::MouseButtonRelease, point);
    }
    void Wheel(QPoint point, int delta)
    {
        // The delta is the vertical angle delta, where 120 is one notch; the scroll test shows one
        // notch moves the position by 30, a quarter of it.
        QWheelEvent event(QPointF(point), QPointF(control.mapToGlobal(point)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&control, &event);
    }

    // Declared before control, so the cache is constructed before the control and destroyed after
    // it.
    TImageCache cache;
    THyperlinkControl control;
};

TEST(HyperlinkTree, ChainsKeepOrderAndReinsertingAChildChangesNothing)
{
    THyperlink parent;
    auto* a = new THyperlink;
    auto* b = new THyperlink;
    auto* c = new THyperlink;
    a->NextSibling = b;
    b->PrevSibling = a;
    b->NextSibling = c;
    c->PrevSibling = b;
    // Inserting a child whose NextSibling chain is already linked takes the whole chain, so a, b
    // and c all join and count as three.
    parent.Insert(a);
    ASSERT_EQ(parent.ChildCount(), 3);
    EXPECT_EQ(parent.FirstChild, a);
    EXPECT_EQ(parent.LinkByIndex(1), b);
    EXPECT_EQ(parent.LastChild, c);
    auto* d = new THyperlink;
    parent.Insert(d);
    EXPECT_EQ(parent.LastChild, d);
    // b is already a child, so this insert neither moves it nor adds it twice: the count stays 4
    // and b stays at index 1.
    parent.Insert(b);
    EXPECT_EQ(parent.ChildCount(), 4);
    EXPECT_EQ(parent.LinkByIndex(1), b);
    EXPECT_EQ(b->fParent, &parent);

    // Removal unlinks and resets; destroying a child takes it out of the tree.
    b->SetState(lsPressed);
    // RemoveChild both relinks a to c and puts b back to lsNormal, so a removed link keeps no
    // pressed or hover state.
    parent.RemoveChild(b);
    EXPECT_EQ(b->fParent, nullptr);
    EXPECT_EQ(b->State(), lsNormal);
    EXPECT_EQ(a->NextSibling, c);
    delete b;
    delete c;
    EXPECT_EQ(a->NextSibling, d);
    EXPECT_EQ(parent.ChildCount(), 2);

    THyperlink other;
    // other is not a's parent, so removal is refused with an EToolkitAssertion and the tree stays
    // as it is; the RemoveRange call below is refused the same way.
    EXPECT_THROW(other.RemoveChild(a), EToolkitAssertion);
    EXPECT_THROW(parent.RemoveRange(a, nullptr, false), EToolkitAssertion);
}

TEST(HyperlinkTree, ContainersSortByKindThenOrderAndBeforePlainLinks)
{
    THyperlink parent;
    auto* plain = new THyperlink;
    parent.Insert(plain);
    auto* bottom = AddContainer(&parent, THyperlinkContainer::ckBottom, 10);
    auto* fill = AddContainer(&parent, THyperlinkContainer::ckFill, 0);
    auto* topLate = AddContainer(&parent, THyperlinkContainer::ckTop, 10, 5);
    auto* topEarly = AddContainer(&parent, THyperlinkContainer::ckTop, 10, 1);
    std::vector<TBaseHyperlink*> order;
    for (TBaseHyperlink* link = parent.FirstChild; link; link = link->NextSibling)
        order.push_back(link);
    // Insertion order was plain, bottom, fill, top 5, top 1; the result is ckTop by Order, then
    // ckFill, then ckBottom, then plain links.
    EXPECT_EQ(order, (std::vector<TBaseHyperlink*>{topEarly, topLate, fill, bottom, plain}));
}

TEST_F(ControlTest, DockedContainersLayOutByOrderAndHiddenOnesTakeNoSpace)
{
    control.SetEdgeBorders(ebTop | ebBottom);
    control.SetTopMargin(4);
    THyperlinkContainer* root = control.Root();
    auto* second = AddContainer(root, THyperlinkContainer::ckTop, 20, 2);
    auto* first = AddContainer(root, THyperlinkContainer::ckTop, 10, 1);
    auto* fill = AddContainer(root, THyperlinkContainer::ckFill, 0);
    auto* footer = AddContainer(root, THyperlinkContainer::ckBottom, 15);
    control.ArrangeLinks();
    // Client 200 x 100, top border and margin 4 above, bottom border below.
    EXPECT_EQ(root->Bounds(), QRect(0, 5, 200, 94));
    EXPECT_EQ(first->ControlRect(), QRect(0, 5, 200, 10));
    EXPECT_EQ(second->ControlRect(), QRect(0, 15, 200, 20));
    // Top containers stack from 5: first 5..14, second 15..34; the footer ends at the root's
    // bottom, 99 - 15 = 84; fill takes what is left, 84 - 35 = 49.
    EXPECT_EQ(footer->ControlRect(), QRect(0, 84, 200, 15));
    EXPECT_EQ(fill->ControlRect(), QRect(0, 35, 200, 49));

    first->SetVisible(false);
    control.ArrangeLinks();
    EXPECT_EQ(second->ControlRect(), QRect(0, 5, 200, 20));
    // With first hidden, second moves up to 5 and ends at 24, so fill starts at 25 and grows to 84
    // - 25 = 59.
    EXPECT_EQ(fill->ControlRect(), QRect(0, 25, 200, 59));
}

TEST_F(ControlTest, ScrollBarFollowsContentAndTheWheelMovesByAQuarterDelta)
{
    auto* area = AddContainer(control.Root(), THyperlinkContainer::ckFill, 0);
    area->EnableScrollBar();
    auto* content = new TColourLink(Qt::red, QRect(0, 0, 50, 60));
    area->Insert(content);
    control.ArrangeLinks();
    // 60 pixels of content fit in the 100 pixel area, so no bar is shown and the position stays 0.
    EXPECT_FALSE(area->ScrollBarShown());
    EXPECT_EQ(area->ScrollPosition(), 0);

    content->SetBounds(QRect(0, 0, 50, 400));
    control.ArrangeLinks();
    ASSERT_TRUE(area->ScrollBarShown());
    // Maximum is the content height, 400, and the page is the visible height, 100.
    EXPECT_EQ(area->ScrollMaximum(), 400);
    EXPECT_EQ(area->ScrollPage(), 100);
    EXPECT_LT(area->Bounds().width(), 200) << "the bar takes its width";

    Wheel(QPoint(20, 20), -120);
    // One notch down: 120 / 4 = 30.
    EXPECT_EQ(area->ScrollPosition(), 30);
    Wheel(QPoint(20, 20), 120);
    Wheel(QPoint(20, 20), 120);
    EXPECT_EQ(area->ScrollPosition(), 0) << "not below 0";
    for (int i = 0; i < 20; ++i)
        Wheel(QPoint(20, 20), -120);
    // Twenty notches would be 600, so the position stops at 400 - 100 = 300.
    EXPECT_EQ(area->ScrollPosition(), 300) << "not beyond maximum - page";
    // Children are drawn shifted up by the scroll position.
    EXPECT_EQ(area->GetChildOrigin().y(), area->Bounds().top() - 300);

    // Shrinking content clamps the position and hides the bar.
    content->SetBounds(QRect(0, 0, 50, 150));
    control.ArrangeLinks();
    // The new maximum position is 150 - 100 = 50, so 300 is clamped down to 50.
    EXPECT_EQ(area->ScrollPosition(), 50);
    content->SetBounds(QRect(0, 0, 50, 20));
    control.ArrangeLinks();
    EXPECT_FALSE(area->ScrollBarShown());
    EXPECT_EQ(area->ScrollPosition(), 0);
}

TEST_F(ControlTest, HoverPressAndClickWithDoubleClickSwallowed)
{
    auto* link = new TColourLink(Qt::blue, QRect(10, 10, 40, 20));
    link->Cursor = Qt::PointingHandCursor;
    link->SetHint("go there");
    auto* inert = new TColourLink(Qt::gray, QRect(100, 10, 40, 20));
    inert->ClearFlags(lfHot);
    control.Root()->Insert(link);
    control.Root()->Insert(inert);
    std::vector<THyperlink*> clicks;
    control.OnLinkClick = [&](THyperlinkControl* sender, THyperlink* clicked) {
        EXPECT_EQ(sender, &control);
        // lfInClick is set only while the handler runs; the check after the release shows it
        // cleared again.
        EXPECT_TRUE(clicked->HasFlags(lfInClick));
        clicks.push_back(clicked);
    };

    Mouse(QEvent::MouseMove, {20, 15});
    EXPECT_EQ(control.HotLink(), link);
    EXPECT_EQ(link->State(), lsHover);
    EXPECT_EQ(control.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(control.CurrentHint(), "go there");
    Mouse(QEvent::MouseButtonPress, {20, 15});
    EXPECT_EQ(link->State(), lsPressed);
    Mouse(QEvent::MouseButtonRelease, {20, 15});
    EXPECT_EQ(link->State(), lsHover);
    EXPECT_FALSE(link->HasFlags(lfInClick));
    // The second click comes within the double-click time and is dropped; only the first and third
    // reach OnLinkClick.
    Click({20, 15}); // within the double-click time: swallowed
    Click({20, 15}); // a third click fires again
    EXPECT_EQ(clicks, (std::vector<THyperlink*>{link, link}));

    Mouse(QEvent::MouseMove, {110, 15});
    EXPECT_EQ(control.HotLink(), nullptr);
    // The inert link lacks lfHot, so it is never hot, yet it is still reported as the link under
    // the mouse, and the arrow cursor returns.
    EXPECT_EQ(control.LinkUnderMouse(), inert);
    EXPECT_EQ(link->State(), lsNormal);
    EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);
    link->SetEnabled(false);
    Mouse(QEvent::MouseMove, {20, 15});
    EXPECT_EQ(control.HotLink(), nullptr) << "a disabled link is not hot";
}

TEST_F(ControlTest, AClickHandlerMayFreeTheLinkOrReleaseTheControl)
{
    auto* doomed = new TColourLink(Qt::blue, QRect(10, 10, 40, 20));
    control.Root()->Insert(doomed);
    // The handler deletes the link being clicked; the control must drop its hot link pointer, and
    // the root ends up empty.
    control.OnLinkClick = [&](THyperlinkControl*, THyperlink* link) { delete link; };
    Click({20, 15});
    EXPECT_EQ(control.Root()->ChildCount(), 0);
    EXPECT_EQ(control.HotLink(), nullptr);

    auto* panel = new THyperlinkControl;
    panel->resize(100, 50);
    panel->show();
    panel->Root()->Insert(new TColourLink(Qt::red, QRect(0, 0, 50, 50)));
    QPointer<THyperlinkControl> watch(panel);
    bool clicked = false;
    panel->OnLinkClick = [&](THyperlinkControl* sender, THyperlink*) {
        clicked = true;
        sender->Release();
    };
    const QPoint point(10, 10);
    // The events are built by hand because the fixture's Mouse helper only targets the fixture's
    // control.
    QMouseEvent move(QEvent::MouseMove, point, panel->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, point, panel->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, panel->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QApplication::sendEvent(panel, &press);
    QApplication::sendEvent(panel, &release);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(watch) << "destruction waits for the event loop";
    // Release only posts a deferred delete; flushing DeferredDelete events makes the QPointer go
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
}

TEST_F(ControlTest, ARichTextMayReplaceTheClickedLinkWithANewText)
{
    // The way a status line moves on: its link's handler gives it a new text.
    auto* line = new TRichText();
    control.Root()->Insert(line);
    line->SetText("<a href=\"first\">First</a>", TLinkTrust::Program);
    line->SetBounds(QRect(0, 0, 200, 0));
    QStringList clicked;
    int controlClicks = 0;
    control.OnLinkClick = [&](THyperlinkControl*, THyperlink*) { ++controlClicks; };
    SetGlobalLinkHandler([&](const QString& target, TLinkTrust) {
        clicked.append(target);
        line->SetText(QStringLiteral("<a href=\"next\">Link %1</a>").arg(clicked.size()), TLinkTrust::Program);
    });
    // Two clicks as a patient user makes them, not a double click.
    const int doubleClick = QApplication::doubleClickInterval();
    // An interval of 0 keeps the second click from being swallowed as a double click; the old
    // interval is put back after the loop.
    QApplication::setDoubleClickInterval(0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(line->FirstChild, nullptr);
        Click(line->FirstChild->ControlRect().center());
    }
    QApplication::setDoubleClickInterval(doubleClick);
    // An empty handler removes the global link handler, so no later test calls into this test's
    // local variables.
    SetGlobalLinkHandler({});
    EXPECT_EQ(clicked, (QStringList{"first", "next"}));
    EXPECT_EQ(controlClicks, 0) << "a link that is gone is not handed on";
    EXPECT_EQ(line->GetPlainText(), "Link 2");
}

TEST_F(ControlTest, ExceptionInClickHandlerClearsTheClickFlag)
{
    auto* link = new TColourLink(Qt::blue, QRect(10, 10, 40, 20));
    control.Root()->Insert(link);
    // Even when the handler throws, the control must not leave lfInClick set on the link.
    control.OnLinkClick = [](THyperlinkControl*, THyperlink*) { throw std::runtime_error("handler failed"); };
    Click({20, 15});
    EXPECT_FALSE(link->HasFlags(lfInClick));
}

TEST_F(ControlTest, PaintsBackgroundBordersSeparatorsAndChildrenInOrder)
{
    control.SetColor(UnitConstant::Rgb(10, 20, 30));
    control.SetEdgeBorders(ebLeft | ebTop | ebRight | ebBottom);
    auto* header = AddContainer(control.Root(), THyperlinkContainer::ckTop, 20);
    control.Root()->Insert(new TColourLink(Qt::red, QRect(50, 40, 30, 30)));
    // Red covers root points 50..79 by 40..69 and blue 60..89 by 50..79, so pixel 65,55 lies in
    // both and shows blue, the link inserted later.
    control.Root()->Insert(new TColourLink(Qt::blue, QRect(60, 50, 30, 30))); // later on top
    auto* hidden = new TColourLink(Qt::green, QRect(120, 40, 30, 30));
    hidden->SetVisible(false);
    control.Root()->Insert(hidden);
    control.ArrangeLinks();
    const QImage image = control.grab().toImage();
    const QColor border = UnitConstant::ToQColor(UnitConstant::DefaultBorderColour);
    EXPECT_EQ(image.pixelColor(0, 50), border);
    EXPECT_EQ(image.pixelColor(199, 50), border);
    EXPECT_EQ(image.pixelColor(100, 99), border);
    // A separator line is drawn along the header's bottom row.
    EXPECT_EQ(image.pixelColor(100, header->ControlRect().bottom()), border) << "separator below the header";
    EXPECT_EQ(image.pixelColor(30, 80), QColor(10, 20, 30));
    // Root child coordinates start inside the border.
    EXPECT_EQ(image.pixelColor(52, 42), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(65, 55), QColor(Qt::blue));
    // The hidden green link covers 120..149 by 40..69 in root points, but only the background
    // colour shows there.
    EXPECT_EQ(image.pixelColor(130, 50), QColor(10, 20, 30));

    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    // The two corners give a negative width, and painting that rectangle throws.
    EXPECT_THROW(control.BufferedPaint(QRect(QPoint(5, 5), QPoint(2, 8)), painter), std::runtime_error);
}

TEST(HyperlinkBackground, TranslucencyMixesTheSharedColourWithWhite)
{
    const TColour black = UnitConstant::Rgb(0, 0, 0);
    EXPECT_EQ(THyperlinkControl::TranslucentColour(black, bt65Percent), UnitConstant::Rgb(89, 89, 89));
    EXPECT_EQ(THyperlinkControl::TranslucentColour(black, bt20Percent), UnitConstant::Rgb(202, 202, 202));
    EXPECT_EQ(THyperlinkControl::TranslucentColour(UnitConstant::Rgb(1, 2, 3), bt100Percent),
              UnitConstant::Rgb(1, 2, 3));
    // 7 is not a known translucency level and is refused with an assertion.
    EXPECT_THROW(THyperlinkControl::TranslucentColour(black, TBackgroundTranslucency(7)), EToolkitAssertion);

    THyperlinkControl control;
    control.resize(20, 20);
    // With a shared background, the control paints the shared colour mixed by its own
    // translucency: black at 65 percent reads back as 89 grey.
    control.SetBackgroundStyle(bsSharedBackground);
    control.SetBackgroundTranslucency(bt65Percent);
    control.show();
    SetSharedColor(black);
    EXPECT_EQ(control.grab().toImage().pixelColor(10, 10), QColor(89, 89, 89));
    // The shared colour is read by every shared-background control, so it is set back to white for
    // later tests.
    SetSharedColor(UnitConstant::Rgb(255, 255, 255));
}

TEST(HyperlinkAnimation, TickIsTheGreatestCommonMultipleOfTen)
{
    struct Case
    {
        std::vector<int> periods;
        int tick;
    } cases[] = {
        {{100, 150}, 50}, {{100, 250}, 50}, {{30, 70}, 10}, {{100}, 100}, {{2000}, 1000}, {{15}, 10}, {{}, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(THyperlinkControl::ComputeAnimationTick(c.periods), c.tick);
}

TEST(HyperlinkAnimation, MovesSlowDownNearTheTarget)
{
    // 3 pixels at speed 2: two steps.
    QPointF point = TAnimatedHyperlink::MoveCornerStep({0, 0}, {3, 0});
    // A fifth of 3 is 0.6, below the 2 pixel minimum step, so the first step goes 2 pixels.
    EXPECT_EQ(point, QPointF(2, 0));
    // Only 1 pixel is left, and the step stops exactly on the target rather than passing it.
    EXPECT_EQ(TAnimatedHyperlink::MoveCornerStep(point, {3, 0}), QPointF(3, 0));
    // 100 pixels: the first step is a fifth of the distance.
    EXPECT_EQ(TAnimatedHyperlink::MoveCornerStep({0, 0}, {100, 0}), QPointF(20, 0));
    // Vertical only.
    EXPECT_EQ(TAnimatedHyperlink::MoveCornerStep({5, 0}, {5, 50}), QPointF(5, 10));
    // Diagonal keeps the direction.
    const QPointF diagonal = TAnimatedHyperlink::MoveCornerStep({0, 0}, {-30, -40});
    EXPECT_NEAR(diagonal.x(), -6, 1e-9);
    EXPECT_NEAR(diagonal.y(), -8, 1e-9);
}

class TCountingLink : public TAnimatedHyperlink
{
public:
    // Returns false on the third step, which ends the animation, so steps stops at 3.
    bool AnimateStep() override { return ++steps < 3; }
    int steps = 0;
};

TEST_F(ControlTest, TimerStepsAnimationsAndMovesUntilTheyEnd)
{
    auto* counter = new TCountingLink;
    counter->AnimationPeriod = 150;
    auto* mover = new TColourLink(Qt::red, QRect(0, 0, 10, 10));
    auto* animatedMover = new TAnimatedHyperlink;
    animatedMover->SetBounds(QRect(0, 0, 10, 10));
    control.Root()->Insert(counter);
    control.Root()->Insert(mover);
    control.Root()->Insert(animatedMover);
    counter->StartAnimation();
    animatedMover->AnimationPeriod = 100;
    animatedMover->AnimateTo(QRect(3, 0, 10, 10));
    // The periods 150 and 100 give a common tick of 50.
    EXPECT_EQ(control.AnimationTick(), 50);
    // Twelve ticks of 50 span 600 ms of animation, enough for both animations to finish.
    for (int i = 0; i < 12; ++i)
        control.AnimationTimerFired();
    EXPECT_EQ(counter->steps, 3);
    EXPECT_FALSE(counter->Animating);
    EXPECT_EQ(animatedMover->Bounds(), QRect(3, 0, 10, 10));
    EXPECT_FALSE(animatedMover->IsMoving());
    // A plain SetBounds cancels a running move.
    animatedMover->AnimateTo(QRect(90, 0, 10, 10));
    // SetBounds during a move cancels it: two more ticks leave the bounds where SetBounds put
    // them.
    animatedMover->SetBounds(QRect(1, 1, 10, 10));
    control.AnimationTimerFired();
    control.AnimationTimerFired();
    EXPECT_EQ(animatedMover->Bounds(), QRect(1, 1, 10, 10));
    delete counter; // leaves the animation list with the tree
    // This tick must not touch the deleted counter.
    control.AnimationTimerFired();
}

TEST_F(ControlTest, LongRunsAreFreedInTheBackground)
{
    THyperlink* holder = new THyperlink;
    control.Root()->Insert(holder);
    for (int i = 0; i < 1500; ++i)
        holder->Insert(new TColourLink(Qt::red, QRect(0, i, 5, 1)));
    // Clear empties the child list at once, while the children themselves are freed in the
    // background.
    holder->Clear();
    EXPECT_EQ(holder->ChildCount(), 0);
    for (int i = 0; i < 50 && holder->ChildCount() == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Another run while the thread may still be busy waits for it first.
    for (int i = 0; i < 1200; ++i)
        holder->Insert(new TColourLink(Qt::red, QRect(0, i, 5, 1)));
    holder->Clear();
    EXPECT_EQ(holder->FirstChild, nullptr);
}

TEST_F(ControlTest, BitmapButtonIsOneFrameOfItsStripAndDrawsItsState)
{
    auto* button = new TBitmapHyperlink(1055, true);
    // 1055 is a 192 x 64 picture in the cache; as a strip the button is one 64 x 64 frame of it.
    EXPECT_EQ(button->Bounds().size(), QSize(64, 64));
    TBitmapHyperlink single(1030, false);
    EXPECT_EQ(single.Bounds().size(), QSize(32, 32));
    single.SetHeightOverride(20);
    // The height override changes only the height; the width stays that of the picture.
    EXPECT_EQ(single.Bounds().size(), QSize(32, 20));
    control.resize(200, 100);
    control.Root()->Insert(button);

    const QImage strip = cache.Lookup(1055).Image.convertToFormat(QImage::Format_ARGB32);
    // Frame n is centred at x = n * 64 + 32 of the strip.
    auto frameCentre = [&](int frame) { return QColor::fromRgba(strip.pixel(frame * 64 + 32, 32)); };
    Mouse(QEvent::MouseMove, {32, 32});
    EXPECT_EQ(button->State(), lsHover);
    const QImage hovered = control.grab().toImage();
    // While hovered, the button draws the second frame (index 1), not the first.
    EXPECT_EQ(hovered.pixelColor(32, 32).rgb(), frameCentre(1).rgb());
    EXPECT_NE(frameCentre(0).rgb(), frameCentre(1).rgb());
}

TEST(ToolkitText, EllipsizeKeepsTheLongestFittingPrefix)
{
    const QFont font = ToolkitFont(9, true, 0);
    const QFontMetrics metrics(font);
    EXPECT_EQ(EllipsizeText(metrics, "", 5), "");
    EXPECT_EQ(EllipsizeText(metrics, "short", 500), "short");
    const QString text = "A rather long caption for a narrow button";
    // Width is measured so that exactly "A rather l..." fits.
    const int width = metrics.horizontalAdvance("A rather l...");
    const QString shown = EllipsizeText(metrics, text, width);
    EXPECT_TRUE(shown.endsWith("..."));
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    // Adding one more character of the original before the dots must overflow the width, which
    // shows the prefix kept is the longest that fits.
    const QString longer = text.left(shown.size() - 3 + 1) + "...";
    EXPECT_GT(metrics.horizontalAdvance(longer), width) << "one more character would not fit";
}

} // namespace
