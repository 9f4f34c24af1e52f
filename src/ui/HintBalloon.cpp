/*
 * Shows hint balloons: frameless top-level windows with a stem pointing at a screen rect or point,
 * holding an optional icon, a bold title and wrapped text. A balloon's settings travel as a text
 * of quoted name=value items. TMyHintBalloonControl::Show encodes the icon, title, text and best
 * width into ParamText; TMyHintBalloon::ShowAt adds the largest free quadrant's size as limits,
 * and TBalloonContent::Build decodes them to fit the layout. ShowAt then picks one of four
 * placements, sizes, positions and shapes the window, and may fade it in. Balloons delete
 * themselves on close, so the control tracks them through guarded pointers; the free functions at
 * the end use a shared control made on first use.
 */
#include "HintBalloon.h"

#include "LanguageDirection.h"
#include "TextFormat.h"
#include "UiConstants.h"
#include "unit/BitmapHyperlink.h"
#include "unit/HyperlinkContainer.h"
#include "unit/RichText.h"
#include "unit/TextStyles.h"
#include "unit/ToolkitText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <cmath>

using namespace UiConstant;

namespace {

// Delphi-style rectangles: right and bottom are the first pixel outside.
int RightEdge(const QRect& rect)
{
    // Used for layout maths, where the right edge plus a margin gives the next width;
    // QRect::right() would be one less.
    return rect.x() + rect.width();
}

int BottomEdge(const QRect& rect)
{
    return rect.y() + rect.height();
}

TTextStylePtr BalloonStyle(bool bold)
{
    // Copies the regular style and gives it BalloonFontPoints converted to pixels at the screen's
    // dots per inch, rounded to the nearest whole number, with colour 0.
    auto style = std::make_shared<TLocalTextStyle>(*TextStyles::Regular());
    style->Edit().Size = int(
        std::lround(BalloonFontPoints * double(TCustomRichText::ScreenDotsPerInch()) / UnitConstant::PointsPerInch));
    style->Edit().FontStyle = bold ? fsBold : 0;
    style->Edit().Colour = 0;
    style->Commit();
    return style;
}

QRegion RoundedRegion(const QRect& rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), BalloonRoundness, BalloonRoundness);
    // Masks take regions, so the rounded rect is flattened to a polygon first.
    return QRegion(path.toFillPolygon().toPolygon());
}

// The control that Instance hands out: the first one constructed, cleared when that one is
// destroyed.
TMyHintBalloonControl* firstFactory = nullptr;

} // namespace

// ---------------------------------------------------------------- parameter text

namespace BalloonParams {

// Quotes each item and doubles any quotes inside it, then joins with semicolons: {"a;b", "it's"}
// becomes 'a;b';'it''s', so a semicolon inside quotes does not split an item.
QString Encode(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << '\'' + QString(item).replace('\'', QLatin1String("''")) + '\'';
    return quoted.join(';');
}

// Reverses Encode; unquoted items run to the next semicolon. An empty text gives no items, and a
// trailing semicolon adds none: "a;" gives ["a"], while "a;;b" keeps an empty middle item.
QStringList Decode(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        QString item;
        if (text[i] == '\'') {
            ++i;
            while (i < n) {
                if (text[i] == '\'') {
                    // Inside quotes, a doubled quote stands for one quote and does not end the
                    // item.
                    if (i + 1 < n && text[i + 1] == '\'') {
                        item += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Anything after the closing quote up to the delimiter belongs to the item.
            while (i < n && text[i] != ';')
                item += text[i++];
        } else {
            while (i < n && text[i] != ';')
                item += text[i++];
        }
        items << item;
        if (i < n && text[i] == ';')
            ++i;
    }
    return items;
}

// The first item whose name matches, ignoring case, wins; a missing name gives an empty string,
// which toInt turns into 0.
QString Value(const QStringList& items, const QString& name)
{
    const QString prefix = name + '=';
    for (const QString& item : items)
        if (item.startsWith(prefix, Qt::CaseInsensitive))
            return item.mid(prefix.size());
    return {};
}

} // namespace BalloonParams

// ---------------------------------------------------------------- TBalloonContent

TBalloonContent::TBalloonContent(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSolidColor);
    SetColor(BalloonColour);
    // All parts go into one filling container, which also carries the scroll bar when the content
    // is too large.
    box = new THyperlinkContainer(THyperlinkContainer::ckFill);
    box->Separator = false;
    Root()->Insert(box);
}

void TBalloonContent::MeasureLabel(int width)
{
    // Sets the wrapping width (at least 1), then reads back the text's real size. labelRect's
    // width can come out narrower than asked, or wider when a word does not fit; the fitting loops
    // compare it with the width before.
    label->SetBounds(QRect(labelRect.topLeft(), QSize(std::max(1, width), 0)));
    labelRect.setSize(QSize(label->ContentWidth(), label->ContentHeight()));
}

QSize TBalloonContent::ContentSize() const
{
    // Treats the label as the lowest and rightmost part; a wider title is handled in step 7.
    return {RightEdge(labelRect) + BalloonMargin, BottomEdge(labelRect) + BalloonMargin};
}

QSize TBalloonContent::Build(const QStringList& items)
{
    using BalloonParams::Value;
    const QString iconName = Value(items, "IconeResName");
    const QString titleText = Value(items, "Title");
    const QString text = Value(items, "Text");
    const int bestWidth = Value(items, "MainPanelBestWidth").toInt();
    const int maxWidth = Value(items, "MainPanelMaxWidth").toInt();
    const int maxHeight = Value(items, "MainPanelMaxHeight").toInt();

    // 1-2. The icon, when the program has a picture of that name.
    int belowTop = 0;
    // A missing or unreadable file gives a null image, and then there is no icon.
    const QImage picture =
        iconName.isEmpty() ? QImage() : QImage(QString(UnitConstant::DefaultImageRoot) + '/' + iconName + ".png");
    if (!picture.isNull()) {
        icon = new TBitmapHyperlink();
        icon->SetPrivateBitmap(picture);
        icon->ClearFlags(lfHot);
        icon->Cursor = Qt::ArrowCursor;
        box->Insert(icon);
        iconRect = QRect(QPoint(BalloonMargin, BalloonMargin), picture.size());
        belowTop = BottomEdge(iconRect);
    }
    // 3. The title, one bold line beside the icon.
    if (!titleText.isEmpty()) {
        title = new TRichText(roAutoWidth | roSingleLine);
        title->SetStyle(BalloonStyle(true));
        box->Insert(title);
        title->SetText(PlainTextMarkup(titleText), TLinkTrust::Outside);
        // Beside the icon with an 8-pixel gap, or at the margin without one, 12 from the top;
        // width 1 with roAutoWidth lets the title report its own width.
        const QPoint titleAt(icon ? RightEdge(iconRect) + 8 : BalloonMargin, 12);
        title->SetBounds(QRect(titleAt, QSize(1, 0)));
        titleRect = QRect(titleAt, QSize(title->ContentWidth(), title->ContentHeight()));
        belowTop = std::max(belowTop, BottomEdge(titleRect));
    }
    // 4. The wrapped text.
    label = new TRichText(roAutoHeight);
    label->SetStyle(BalloonStyle(false));
    box->Insert(label);
    label->SetText(PlainTextMarkup(text), TLinkTrust::Outside);
    // The text starts 8 below the lower of icon and title, or at the margin when there is neither.
    labelRect.moveTopLeft(QPoint(BalloonMargin, belowTop > 0 ? belowTop + 8 : BalloonMargin));
    MeasureLabel(bestWidth - 2 * BalloonMargin);
    QSize size = ContentSize();

    // 5. Too high: as wide as allowed, then back toward the best width while it fits.
    if (size.height() > maxHeight) {
        // Example with a text room of 380 at the widest, a best width of 200 and a step of 20: 380
        // fits, is remembered and 360 is tried. 360 fits and is remembered, 340 is too high, and
        // 360 is measured again. If even the widest is too high, nothing is remembered and the
        // widest stays.
        MeasureLabel(maxWidth - 2 * BalloonMargin);
        size = ContentSize();
        int remembered = -1;
        while (size.height() <= maxHeight) {
            remembered = labelRect.width();
            // Narrowing stops at or below the best width.
            if (labelRect.width() <= bestWidth)
                break;
            MeasureLabel(labelRect.width() - BalloonNarrowStep);
            size = ContentSize();
            // A word wider than the step leaves the width where it was.
            if (labelRect.width() >= remembered)
                break;
        }
        if (size.height() > maxHeight && remembered > 0) {
            MeasureLabel(remembered);
            size = ContentSize();
        }
    }
    // 6. Too wide: narrower while it stays low enough.
    while (size.width() > maxWidth && size.height() <= maxHeight) {
        const int before = labelRect.width();
        MeasureLabel(before - BalloonNarrowStep);
        size = ContentSize();
        if (labelRect.width() >= before)
            break;
    }
    // 7. A title wider than the text widens the content and the text with it.
    if (title && RightEdge(titleRect) + BalloonMargin > size.width()) {
        // The width is set after measuring because the text's own width may stay narrower than the
        // title.
        const int labelWidth = RightEdge(titleRect) - labelRect.left();
        MeasureLabel(labelWidth);
        labelRect.setWidth(labelWidth);
        size = QSize(RightEdge(titleRect) + BalloonMargin, ContentSize().height());
    }
    // 8. Still too large: cut to the screen and scroll.
    if (size.width() > maxWidth || size.height() > maxHeight) {
        // Room for the scroll bar is added first; when that crosses the limit, the text is
        // narrowed by the same amount to stay clear of the bar.
        size.setWidth(size.width() + BalloonScrollAllowance);
        const bool widthCut = size.width() > maxWidth;
        size = size.boundedTo(QSize(maxWidth, maxHeight));
        scrolls = true;
        if (widthCut)
            MeasureLabel(labelRect.width() - BalloonScrollAllowance);
        box->BottomPadding = BalloonMargin;
        box->EnableScrollBar();
    }

    // Right to left: the same layout seen in a mirror.
    const bool mirrored = LanguageIsRightToLeft();
    // The scroll bar stands at the right; a mirror stays left of it.
    const int width = size.width() - (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
    if (icon)
        icon->SetBounds(MirroredRect(iconRect, width, mirrored));
    if (title)
        title->SetBounds(MirroredRect(titleRect, width, mirrored));
    label->SetBounds(MirroredRect(labelRect, width, mirrored));
    // Resized before ArrangeLinks so the container follows the new size.
    resize(size);
    ArrangeLinks();
    return size;
}

void TBalloonContent::mousePressEvent(QMouseEvent* event)
{
    THyperlinkControl::mousePressEvent(event);
    // Links get the press first; then a left click anywhere closes the whole balloon window.
    if (event->button() == Qt::LeftButton)
        window()->close();
}

// ---------------------------------------------------------------- TMyHintBalloon

TMyHintBalloon::TMyHintBalloon() : QWidget(nullptr)
{
    // A tool window without frame or shadow, kept above others; deleted on close, which also nulls
    // the control's guarded pointer to it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    content = new TBalloonContent(this);
    closeTimer.setSingleShot(true);
    connect(&closeTimer, &QTimer::timeout, this, &QWidget::close);
}

TMyHintBalloon::~TMyHintBalloon() = default;

TMyHintBalloon::Space TMyHintBalloon::FreeSpace(const QRect& anchor, const QRect& screen)
{
    // Vertically the stem and the margin are taken off; sideways the balloon
    // reaches 20 beyond the anchor's corner, less the margin.
    return {anchor.left() - screen.left() + BalloonMargin, anchor.top() - screen.top() - StemHeight - BalloonMargin,
            RightEdge(screen) - RightEdge(anchor) + BalloonMargin,
            BottomEdge(screen) - BottomEdge(anchor) - StemHeight - BalloonMargin};
}

// Placements: 0 above-left, 1 above-right, 2 below-left, 3 below-right of the anchor. Picks the
// quadrant with the largest area, compared in 64 bits so the products cannot overflow; on a tie
// the earlier one in this order wins.
QSize TMyHintBalloon::LargestQuadrant(const Space& space, int* placementOut)
{
    const struct
    {
        int width, height, placement;
    } quadrants[] = {{space.Left, space.Top, 0},
                     {space.Left, space.Bottom, 2},
                     {space.Right, space.Top, 1},
                     {space.Right, space.Bottom, 3}};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (qint64(quadrants[i].width) * quadrants[i].height > qint64(quadrants[best].width) * quadrants[best].height)
            best = i;
    if (placementOut)
        *placementOut = quadrants[best].placement;
    return {quadrants[best].width, quadrants[best].height};
}

int TMyHintBalloon::ChoosePlacement(int wanted, const Space& space, const QSize& size)
{
    auto fits = [&](int p) {
        const int across = (p == 0 || p == 2) ? space.Left : space.Right;
        const int upDown = (p == 0 || p == 1) ? space.Top : space.Bottom;
        return across >= size.width() && upDown >= size.height();
    };
    // Tries the wanted placement first, then the others in turn: wanted 2 tries 2, 3, 0, 1. Values
    // outside 0..3 start at 0, and when none fits the largest quadrant is used.
    const int start = (wanted >= 0 && wanted <= 3) ? wanted : 0;
    for (int i = 0; i < 4; ++i)
        if (fits((start + i) % 4))
            return (start + i) % 4;
    int largest = 3;
    LargestQuadrant(space, &largest);
    return largest;
}

QPoint TMyHintBalloon::AnchorCorner(const QRect& anchor, int p)
{
    // The corner the stem touches: the left or right edge by placement, the top when above and the
    // bottom when below.
    const int x = (p == 0 || p == 2) ? anchor.left() : RightEdge(anchor);
    const int y = (p == 0 || p == 1) ? anchor.top() : BottomEdge(anchor);
    return {x, y};
}

void TMyHintBalloon::ShowAt(const QRect& anchor, int wanted, const QRect& screen, int animationType, int animationSpeed,
                            int duration)
{
    const Space space = FreeSpace(anchor, screen);
    const QSize quadrant = LargestQuadrant(space);
    // The limits go through the encoded text, so Build reads them the same way as the caller's
    // items.
    QStringList items = BalloonParams::Decode(ParamText);
    items << QString("MainPanelMaxWidth=%1").arg(quadrant.width())
          << QString("MainPanelMaxHeight=%1").arg(quadrant.height());
    ParamText = BalloonParams::Encode(items);

    const QSize size = content->Build(BalloonParams::Decode(ParamText));
    placement = ChoosePlacement(wanted, space, size);
    const bool above = placement == 0 || placement == 1;
    // The window is one pixel larger than the content and never smaller than the minimums. Above
    // the anchor the stem hangs below the content and overlaps it by one pixel; below it the
    // content starts at BalloonLowerContentTop.
    const int windowWidth = std::max(BalloonMinimumWidth, size.width() + 1);
    const int windowHeight = std::max(BalloonMinimumHeight, above ? size.height() + StemHeight - 1
                                                                  : BalloonLowerContentTop + size.height() + 1);
    content->move(0, above ? 0 : BalloonLowerContentTop);
    resize(windowWidth, windowHeight);

    tip = AnchorCorner(anchor, placement);
    const bool left = placement == 0 || placement == 2;
    // Puts Shape's stem point on the tip. For a left placement it lies StemDistance from the
    // window's right side, so x = tip.x + StemDistance - width; above, it is at the bottom, so y =
    // tip.y - height.
    move(left ? tip.x() + StemDistance - windowWidth : tip.x() - StemDistance,
         above ? tip.y() - windowHeight : tip.y() - BalloonTopOffset);

    // The window is cut to body and stem; the content is cut to a rounded rect inset by the border
    // on its top and left, so the window's outline shows there.
    setMask(QRegion(Shape().toFillPolygon().toPolygon()));
    content->setMask(RoundedRegion(QRect(QPoint(0, 0), size).adjusted(BorderWidth, BorderWidth, 0, 0)));

    // Only animation type 1 fades in, over animationSpeed milliseconds; the animation deletes
    // itself when it stops.
    if (animationType == 1 && animationSpeed > 0) {
        setWindowOpacity(0.0);
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(animationSpeed);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    show();
    raise();
    activateWindow();
    update();
    // A duration of 0 or less leaves the balloon open until a click, a loss of activation or
    // CloseBalloons.
    if (duration > 0)
        closeTimer.start(duration);
}

QPoint TMyHintBalloon::StemTip() const
{
    return tip;
}

QPainterPath TMyHintBalloon::Shape() const
{
    const int w = width(), h = height();
    QPainterPath body;
    QPolygonF stem;
    switch (placement) {
    case 0:
        // Above the anchor the body ends StemHeight above the bottom but runs 2 pixels into the
        // stem, so their union has no seam; the stem's point is the bottom corner.
        body.addRoundedRect(QRectF(0, 0, w, h - StemHeight + 2), BalloonRoundness, BalloonRoundness);
        stem << QPointF(w - 2 * StemDistance, h - StemHeight) << QPointF(w - StemDistance, h)
             << QPointF(w - StemDistance, h - StemHeight);
        break;
    case 1:
        body.addRoundedRect(QRectF(0, 0, w, h - StemHeight + 2), BalloonRoundness, BalloonRoundness);
        stem << QPointF(StemDistance, h - StemHeight) << QPointF(StemDistance, h)
             << QPointF(2 * StemDistance, h - StemHeight);
        break;
    case 2:
        // Below the anchor the body starts at BalloonLowerContentTop and the stem rises from it to
        // BalloonTopOffset.
        body.addRoundedRect(QRectF(0, BalloonLowerContentTop, w, h - BalloonLowerContentTop), BalloonRoundness,
                            BalloonRoundness);
        stem << QPointF(w - StemDistance, BalloonTopOffset) << QPointF(w - StemDistance, BalloonLowerContentTop)
             << QPointF(w - 2 * StemDistance, BalloonLowerContentTop);
        break;
    default:
        body.addRoundedRect(QRectF(0, BalloonLowerContentTop, w, h - BalloonLowerContentTop), BalloonRoundness,
                            BalloonRoundness);
        stem << QPointF(StemDistance, BalloonTopOffset) << QPointF(StemDistance, BalloonLowerContentTop)
             << QPointF(2 * StemDistance, BalloonLowerContentTop);
        break;
    }
    QPainterPath stemPath;
    stemPath.addPolygon(stem);
    stemPath.closeSubpath();
    // Simplified, so the outline in paintEvent follows one outer boundary rather than the inner
    // edges of both parts.
    return body.united(stemPath).simplified();
}

void TMyHintBalloon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath shape = Shape();
    painter.fillPath(shape, UnitConstant::ToQColor(BalloonColour));
    painter.setPen(QPen(Qt::black, BorderWidth));
    // The path reaches the full width and height; the half-pixel shift pulls the stroke there back
    // inside the mask.
    painter.translate(-0.5, -0.5);
    painter.drawPath(shape);
}

void TMyHintBalloon::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        close();
}

void TMyHintBalloon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Loss of activation closes a balloon only after it has been active, so one that never had
    // activation is not closed.
    if (isActiveWindow())
        wasActive = true;
    else if (wasActive && CloseOnDeactivate)
        close();
}

// ---------------------------------------------------------------- TMyHintBalloonControl

TMyHintBalloonControl::TMyHintBalloonControl()
{
    if (!firstFactory)
        firstFactory = this;
}

TMyHintBalloonControl::~TMyHintBalloonControl()
{
    // Freed with the application object, the widget system is already gone:
    // balloons still open go with the process.
    if (!QCoreApplication::closingDown())
        CloseBalloons();
    if (firstFactory == this)
        firstFactory = nullptr;
}

TMyHintBalloonControl* TMyHintBalloonControl::Instance()
{
    // The constructor registers the new control as firstFactory; with qApp as parent it is freed
    // with the application.
    if (!firstFactory) {
        // Lives as long as the application object.
        auto* factory = new TMyHintBalloonControl;
        factory->setParent(qApp);
    }
    return firstFactory;
}

QRect TMyHintBalloonControl::ScreenArea() const
{
    // An area set explicitly wins; otherwise the primary screen, or 1024×768 when there is no
    // screen.
    if (screenArea.isValid())
        return screenArea;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QList<TMyHintBalloon*> TMyHintBalloonControl::Balloons() const
{
    QList<TMyHintBalloon*> open;
    // Closed balloons have deleted themselves, and their guarded pointers read null.
    for (const QPointer<TMyHintBalloon>& balloon : balloons)
        if (balloon)
            open << balloon.data();
    return open;
}

TMyHintBalloon* TMyHintBalloonControl::Show(int icon, const QString& title, int placement, const QRect& anchor,
                                            int width, const QString& text)
{
    auto* balloon = new TMyHintBalloon;
    // Icon numbers 0..2 pick a name; any other number gives an empty name and no icon.
    const QString iconName = icon >= 0 && icon <= 2 ? QString::fromLatin1(BalloonIconNames[icon]) : QString();
    balloon->ParamText = BalloonParams::Encode(
        {"IconeResName=" + iconName, "Title=" + title, "Text=" + text, QString("MainPanelBestWidth=%1").arg(width)});
    // Dead entries are dropped before adding, so the list does not grow with every balloon shown.
    balloons.removeAll(nullptr);
    balloons << balloon;
    lastBalloon = balloon;
    balloon->ShowAt(anchor, placement, ScreenArea(), AnimationType, AnimationSpeed, Duration);
    return balloon;
}

TMyHintBalloon* TMyHintBalloonControl::ShowBalloonAt(int icon, const QString& title, int placement, QWidget* control,
                                                     int x, int y, int width, const QString& text)
{
    // A control gives its rect in global coordinates; without one, the anchor is a zero-size rect
    // at the screen point x, y.
    const QRect anchor =
        control ? QRect(control->mapToGlobal(QPoint(0, 0)), control->size()) : QRect(QPoint(x, y), QSize(0, 0));
    return Show(icon, title, placement, anchor, width, text);
}

TMyHintBalloon* TMyHintBalloonControl::ShowBalloonAtRect(int icon, const QString& title, int placement,
                                                         const QRect& screenRect, int x, int y, int width,
                                                         const QString& text)
{
    // An invalid rect, such as a default-constructed one, falls back to the point.
    const QRect anchor = screenRect.isValid() ? screenRect : QRect(QPoint(x, y), QSize(0, 0));
    return Show(icon, title, placement, anchor, width, text);
}

TMyHintBalloon* TMyHintBalloonControl::ShowShortBalloonAt(int icon, const QString& title, int placement,
                                                          QWidget* control, int x, int y, int width,
                                                          const QString& text)
{
    // The short duration applies to this balloon only; afterwards Duration is
    // BalloonDurationAfterShort, whatever it was before.
    Duration = ShortBalloonDuration;
    TMyHintBalloon* balloon = ShowBalloonAt(icon, title, placement, control, x, y, width, text);
    Duration = BalloonDurationAfterShort;
    balloon->CloseOnDeactivate = true;
    return balloon;
}

void TMyHintBalloonControl::CloseBalloons()
{
    // Works on a copy and empties the list first; each balloon is deleted directly rather than
    // closed.
    const QList<QPointer<TMyHintBalloon>> open = balloons;
    balloons.clear();
    for (const QPointer<TMyHintBalloon>& balloon : open)
        if (balloon)
            delete balloon.data();
}

// Each free function goes through Instance, which makes the shared control on first use.
TMyHintBalloon* ShowBalloonAt(int icon, const QString& title, int placement, QWidget* control, int x, int y, int width,
                              const QString& text)
{
    return TMyHintBalloonControl::Instance()->ShowBalloonAt(icon, title, placement, control, x, y, width, text);
}

TMyHintBalloon* ShowShortBalloonAt(int icon, const QString& title, int placement, QWidget* control, int x, int y,
                                   int width, const QString& text)
{
    return TMyHintBalloonControl::Instance()->ShowShortBalloonAt(icon, title, placement, control, x, y, width, text);
}

TMyHintBalloon* ShowBalloonAtRect(int icon, const QString& title, int placement, const QRect& screenRect, int x, int y,
                                  int width, const QString& text)
{
    return TMyHintBalloonControl::Instance()->ShowBalloonAtRect(icon, title, placement, screenRect, x, y, width, text);
}

void CloseBalloons()
{
    TMyHintBalloonControl::Instance()->CloseBalloons();
}
