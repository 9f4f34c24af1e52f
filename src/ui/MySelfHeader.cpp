/*
 * Draws a fixed-height header band with a cached picture on one side, a bold status line and an
 * optional mood line beside it, and an underlined status link on the far side, all mirrored for
 * right-to-left layouts. The owned TOwnStatusTexts supplies every text, and its Changed signal
 * updates the tooltip and repaints. A left click on the link pops up a menu of status codes and
 * hands the chosen code back to the texts. Other left presses go to the base class and the window
 * dragger.
 */
#include "MySelfHeader.h"

#include "MessageBox.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "skype/OwnStatusTexts.h"
#include "skype/SkypeManager.h"
#include "unit/ImageCache.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int kMargin = 10;
constexpr int kPictureSize = 32;
constexpr int kLinkPadding = 6;
const QColor kNameColour(0x20, 0x20, 0x20);
const QColor kMoodColour(0x60, 0x60, 0x60);
const QColor kLinkColour(0x00, 0x50, 0xb0);

// Both StatusLinkRect (to measure) and paintEvent (to draw) use this font, so the clickable area
// matches the drawn link text.
QFont LinkFont(const QFont& base)
{
    QFont font = base;
    font.setUnderline(true);
    return font;
}

} // namespace

TMySelfHeader::TMySelfHeader(QWidget* parent)
    : THyperlinkControl(parent), texts(new TOwnStatusTexts(nullptr, nullptr, this))
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    // The hint is shown only while there is link text, which is exactly when StatusLinkRect is
    // non-empty.
    connect(texts, &TOwnStatusTexts::Changed, this, [this] {
        setToolTip(texts->StatusLinkText().isEmpty() ? QString() : texts->StatusLinkHint());
        update();
    });
}

TMySelfHeader::~TMySelfHeader() = default;

void TMySelfHeader::ClientConnected()
{
    texts->Refresh();
    connect(texts, &TOwnStatusTexts::RefusedNotice, this,
            [](const QString& text) { ShowMessageBox(QMessageBox::Warning, TUtils::GetTitle(true), text); });
}

QRect TMySelfHeader::TextArea() const
{
    // The text starts after margin, picture and margin, at 10 + 32 + 10 = 52. Its width is clamped
    // at zero, so a 60-pixel-wide header gives max(0, 60 - 52 - 10) = 0.
    const int left = kMargin + kPictureSize + kMargin;
    return QRect(left, 0, std::max(0, width() - left - kMargin), height());
}

QRect TMySelfHeader::StatusLinkRect() const
{
    const QString text = texts->StatusLinkText();
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(LinkFont(font()));
    // The link box is the text advance plus 6 on each side, and the line height plus 6.
    const QSize size(metrics.horizontalAdvance(text) + 2 * kLinkPadding, metrics.height() + kLinkPadding);
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    // The link sits 10 pixels from the right edge, or from the left edge when mirrored. It is
    // centred vertically in the band.
    const int left = mirrored ? kMargin : width() - kMargin - size.width();
    return QRect(QPoint(left, (height() - size.height()) / 2), size);
}

QMenu* TMySelfHeader::BuildStatusMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    TSkypeManager* manager = TSkypeManager::Instance();
    for (int code : TOwnStatusTexts::kMenuStatuses) {
        // Without a manager, the raw status code becomes the entry's label.
        QAction* action = menu->addAction(manager ? manager->UserStatusToText(code) : QString::number(code));
        action->setData(code);
        action->setCheckable(true);
        // The entry for the current status is checked. Each entry's data carries its code, which
        // the triggered handler in mousePressEvent reads.
        action->setChecked(code == texts->StatusCode());
    }
    return menu;
}

void TMySelfHeader::paintEvent(QPaintEvent* event)
{
    THyperlinkControl::paintEvent(event);
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    if (TImageCache* cache = TImageCache::Instance()) {
        const QRect picture(mirrored ? width() - kMargin - kPictureSize : kMargin, (height() - kPictureSize) / 2,
                            kPictureSize, kPictureSize);
        const QSize size = cache->ImageSize(kPictureNumber);
        // Nothing is drawn when the cache reports an empty size for the picture number.
        if (!size.isEmpty())
            cache->StretchImage(painter, kPictureNumber, QRect(QPoint(), size), picture);
    }
    QRect area = TextArea();
    // TextArea is laid out left to right, and this reflects it. For width 300 the area spans
    // 52..289, and it moves to left = 300 - 289 - 1 = 10, leaving the picture at the right.
    if (mirrored)
        area.moveLeft(width() - area.right() - 1);
    const QRect link = StatusLinkRect();
    // The text stops one margin short of the link, on whichever side the link is.
    if (!link.isEmpty()) {
        if (mirrored)
            area.setLeft(link.right() + kMargin);
        else
            area.setRight(link.left() - kMargin);
    }
    const Qt::Alignment side = mirrored ? Qt::AlignRight : Qt::AlignLeft;
    QFont nameFont = font();
    nameFont.setBold(true);
    // The name line uses the widget font, bold and 1.25 times larger.
    nameFont.setPointSizeF(font().pointSizeF() * 1.25);
    const QString mood = texts->MoodLine();
    const QFontMetrics nameMetrics(nameFont);
    const int nameHeight = nameMetrics.height();
    const int moodHeight = mood.isEmpty() ? 0 : fontMetrics().height();
    // The name and mood together are centred vertically. With no mood, moodHeight is 0, so the
    // name alone is centred.
    int top = (height() - nameHeight - moodHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(kNameColour);
    painter.drawText(QRect(area.left(), top, area.width(), nameHeight), side | Qt::AlignVCenter,
                     nameMetrics.elidedText(texts->StatusLine(), Qt::ElideRight, area.width()));
    if (!mood.isEmpty()) {
        top += nameHeight;
        painter.setFont(font());
        painter.setPen(kMoodColour);
        painter.drawText(QRect(area.left(), top, area.width(), moodHeight), side | Qt::AlignVCenter,
                         fontMetrics().elidedText(mood, Qt::ElideRight, area.width()));
    }
    if (!link.isEmpty()) {
        painter.setFont(LinkFont(font()));
        painter.setPen(kLinkColour);
        painter.drawText(link, Qt::AlignCenter, texts->StatusLinkText());
    }
}

void TMySelfHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && StatusLinkRect().contains(event->position().toPoint())) {
        QMenu* menu = BuildStatusMenu(this);
        // The menu deletes itself when it closes. It opens below the link's bottom-left corner.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &QMenu::triggered, this, [this](QAction* action) { texts->SetStatus(action->data().toInt()); });
        menu->popup(mapToGlobal(StatusLinkRect().bottomLeft()));
        // Returning here keeps a click on the link from reaching the base class or starting a
        // window drag.
        return;
    }
    THyperlinkControl::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        dragger.Press(event->globalPosition().toPoint());
}

void TMySelfHeader::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(StatusLinkRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // While the left button is held, a move the dragger handles is consumed and not passed on.
    if (event->buttons() & Qt::LeftButton && dragger.Move(event->globalPosition().toPoint()))
        return;
    THyperlinkControl::mouseMoveEvent(event);
}

void TMySelfHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // The dragger is released on every button release, whichever button it was.
    dragger.Release();
    THyperlinkControl::mouseReleaseEvent(event);
}
