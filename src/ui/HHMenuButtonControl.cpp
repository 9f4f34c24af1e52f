/*
 * Builds a vertical page menu on a hyperlink control. Each TOptionsNode has an image, a language
 * caption and a page number that keeps it in order among its siblings, and it paints its frame,
 * image, caption and focus rectangle. A caption that does not fit is wrapped to two lines.
 * THHMenuButtonControl adds the entries and stacks them top to bottom, mirrored for right-to-left
 * layouts. It tracks one selected entry and reports changes through OnChange on clicks and arrow
 * keys. A left-button drag cancels the pending click on the pressed entry, and a language change
 * applies the direction and texts again.
 */
#include "HHMenuButtonControl.h"

#include "LanguageDirection.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "unit/ImageCache.h"
#include "unit/ToolkitText.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

using namespace UiConstant;

// ---------------------------------------------------------------- TOptionsNode

TOptionsNode::TOptionsNode(int imageNumber, int captionNumber) : imageNumber(imageNumber), captionNumber(captionNumber)
{
    SetFlags(lfHot | lfClipChildren);
    AnimationPeriod = EntryAnimationPeriod;
    Cursor = Qt::PointingHandCursor;
}

QString TOptionsNode::Caption() const
{
    // The caption is looked up on each call, so a language change shows at the next paint.
    return LanguageText(quint16(captionNumber));
}

bool TOptionsNode::BelongsAfter(const TBaseHyperlink* other) const
{
    const auto* entry = dynamic_cast<const TOptionsNode*>(other);
    // True against any link that is not an entry, and against any entry whose number is not higher
    // than this one's.
    return !entry || number >= entry->number;
}

void TOptionsNode::SetNumber(int value)
{
    if (value == number)
        return;
    number = value;
    // Keep the list in page order.
    if (THyperlink* parent = fParent) {
        parent->RemoveChild(this);
        parent->Insert(this);
        if (THyperlinkControl* control = GetControl())
            control->ArrangeLinks();
    }
}

void TOptionsNode::SetCurrent(bool value)
{
    if (value == current)
        return;
    current = value;
    Invalidate();
}

void TOptionsNode::SetHighlighted(bool value)
{
    if (value == highlighted)
        return;
    highlighted = value;
    Invalidate();
}

QRect TOptionsNode::CaptionRect() const
{
    const int imageWidth = TImageCache::Instance() ? TImageCache::Instance()->ImageWidth(imageNumber) : 0;
    // The caption starts EntryCaptionGap after the image, and its width loses the image width plus
    // EntryCaptionAllowance, never going below 0.
    const QRect rect(bounds.left() + imageWidth + EntryCaptionGap, bounds.top(),
                     std::max(0, bounds.width() - imageWidth - EntryCaptionAllowance), bounds.height());
    const THyperlinkControl* control = GetControl();
    if (!control || control->layoutDirection() != Qt::RightToLeft)
        return rect;
    // In right-to-left layout the rectangle is reflected inside the bounds: its offset is measured
    // from the right edge and its width is kept.
    return QRect(bounds.right() + 1 - (rect.left() - bounds.left()) - rect.width(), rect.top(), rect.width(),
                 rect.height());
}

QString TOptionsNode::ShownCaption() const
{
    const QFontMetrics metrics(ToolkitFont(CaptionPoints, false, fsBold));
    const QString caption = Caption();
    const int width = CaptionRect().width();
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    // Two lines, broken after the last blank or hyphen that leaves a first line
    // that fits; the second line is shortened when it is still too long.
    for (qsizetype at = caption.size() - 1; at > 0; --at) {
        // The scan runs from the end, so the first break found gives the longest first line that
        // fits. A hyphen stays on the first line and a blank is dropped: "Sound and picture" may
        // become "Sound and" over "picture". With no break that fits, the whole caption is
        // shortened to one line.
        const QChar mark = caption.at(at);
        if (mark != ' ' && mark != '-')
            continue;
        const QString first = caption.left(mark == '-' ? at + 1 : at);
        if (metrics.horizontalAdvance(first) > width)
            continue;
        return first + '\n' + EllipsizeText(metrics, caption.mid(at + 1), width);
    }
    return EllipsizeText(metrics, caption, width);
}

void TOptionsNode::PaintSelf(QPainter& painter)
{
    TImageCache* cache = TImageCache::Instance();
    if (!cache)
        return;
    // A disabled entry draws its frame at reduced alpha; the image is always opaque.
    const int alpha = Enabled() ? 255 : UnitConstant::DisabledImageAlpha;
    // The current entry draws no frame. The others take their face from the strip by state, each
    // state EntryHeight pixels further down.
    if (!current)
        cache->DrawFrame(painter, bounds, alpha, true, UnitConstant::ColourNone, int(state) * EntryHeight, EntryHeight,
                         FaceBorder, 0, FaceBorder, 0, NavigationFaceImage);
    const QSize image = cache->ImageSize(imageNumber);
    const THyperlinkControl* control = GetControl();
    const bool mirrored = control && control->layoutDirection() == Qt::RightToLeft;
    // The image sits EntryImageLeft in from the leading edge, the right edge when mirrored, and is
    // centred vertically.
    const int imageLeft =
        mirrored ? bounds.right() + 1 - EntryImageLeft - image.width() : bounds.left() + EntryImageLeft;
    cache->DrawImageAt(painter, imageNumber, 255, imageLeft, bounds.top() + (bounds.height() - image.height()) / 2);

    painter.save();
    painter.setFont(ToolkitFont(CaptionPoints, false, fsBold));
    painter.setPen(UnitConstant::ToQColor(CaptionColour));
    painter.drawText(CaptionRect(), (mirrored ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                     ShownCaption());
    painter.restore();
    // The dotted rectangle shows only on the highlighted entry, while the control has focus and
    // focus cues are not hidden.
    if (highlighted && control && control->hasFocus() && !control->FocusHidden()) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(bounds.adjusted(2, 2, -3, -3));
        painter.restore();
    }
}

// ---------------------------------------------------------------- THHMenuButtonControl

THHMenuButtonControl::THHMenuButtonControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setMinimumSize(NavigationMinimumWidth, NavigationMinimumHeight);
    resize(NavigationMinimumWidth, NavigationMinimumHeight);
    // Strong focus lets the control take keyboard focus, which the arrow-key handling needs.
    setFocusPolicy(Qt::StrongFocus);
    events = std::make_unique<TEventSource>("THHMenuButtonControl", TEventManager::Instance());
    events->OnLanguageChanged = [this](TEventSource&) {
        // The direction is applied before the texts so the repaint uses the mirrored layout.
        ApplyLanguageDirection();
        ApplyTexts();
        update();
    };
    ApplyLanguageDirection();
}

THHMenuButtonControl::~THHMenuButtonControl()
{
    // The event source goes first so no language event reaches a control being torn down.
    events.reset();
}

TOptionsNode* THHMenuButtonControl::AddPageEntry(int imageNumber, int captionNumber)
{
    auto* entry = new TOptionsNode(imageNumber, captionNumber);
    // The entry copies the control's OnChange as it is now; a handler set later does not reach
    // entries added earlier.
    entry->OnChange = OnChange;
    Root()->Insert(entry);
    // Layout runs straight after insertion so the new entry has bounds before it is returned.
    ArrangeLinks();
    entry->Realign();
    return entry;
}

QList<TOptionsNode*> THHMenuButtonControl::Entries() const
{
    QList<TOptionsNode*> entries;
    // Only the root's direct children that are TOptionsNode count, in sibling order, which
    // SetNumber keeps in page order.
    for (TBaseHyperlink* link = Root()->FirstChild; link; link = link->NextSibling)
        if (auto* entry = dynamic_cast<TOptionsNode*>(link))
            entries << entry;
    return entries;
}

void THHMenuButtonControl::SelectPageEntry(int number)
{
    // Every entry's current flag is set from the number. With no match nothing is current and the
    // selection stays; with duplicates the last match ends up selected. Neither OnChange nor
    // selectedBefore is touched here.
    for (TOptionsNode* entry : Entries()) {
        entry->SetCurrent(entry->Number() == number);
        if (entry->Number() == number) {
            if (selected)
                selected->SetHighlighted(false);
            selected = entry;
            entry->SetHighlighted(true);
        }
    }
}

void THHMenuButtonControl::ArrangeLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    int top = EntryTop;
    for (TOptionsNode* entry : Entries()) {
        // Entries are EntryHeight tall and the width less EntryWidthAllowance wide. Each top is
        // EntryHeight plus EntrySpacing below the previous one, and mirrored entries keep
        // EntryLeft from the right edge.
        const QRect rect(EntryLeft, top, std::max(0, width() - EntryWidthAllowance), EntryHeight);
        entry->SetBounds(mirrored ? QRect(width() - EntryLeft - rect.width(), top, rect.width(), EntryHeight) : rect);
        top += EntryHeight + EntrySpacing;
    }
    THyperlinkControl::ArrangeLinks();
}

bool THHMenuButtonControl::Select(TOptionsNode* entry)
{
    // Null or the current entry returns false, so callers fire OnChange only on a real change;
    // selectedBefore keeps the previous selection.
    if (!entry || entry == selected)
        return false;
    selectedBefore = selected;
    if (selected)
        selected->SetHighlighted(false);
    selected = entry;
    entry->SetHighlighted(true);
    return true;
}

void THHMenuButtonControl::DoLinkClick(THyperlink* link)
{
    // The control's OnChange runs only when the selection moves.
    if (auto* entry = dynamic_cast<TOptionsNode*>(link); entry && Select(entry)) {
        if (OnChange)
            OnChange(entry);
    }
    // A click takes keyboard focus so the arrow keys work afterwards, unless focus is disabled.
    if (focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::MouseFocusReason);
    THyperlinkControl::DoLinkClick(link);
}

void THHMenuButtonControl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Arrows move from the selected entry; without a selection the key goes only to the base
    // handler, which also gets it after a move.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && selected) {
        const QList<TOptionsNode*> entries = Entries();
        const qsizetype at = entries.indexOf(selected);
        const qsizetype next = at + (key == Qt::Key_Up ? -1 : 1);
        // At either end there is no entry to move to: the selection stays.
        if (next >= 0 && next < entries.size() && Select(entries[next]) && OnChange)
            OnChange(selected);
        event->accept();
    }
    THyperlinkControl::keyPressEvent(event);
}

void THHMenuButtonControl::mousePressEvent(QMouseEvent* event)
{
    THyperlinkControl::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        dragger.Press(event->globalPosition().toPoint());
}

void THHMenuButtonControl::mouseMoveEvent(QMouseEvent* event)
{
    // Once the dragger reports a drag, the pressed entry returns to normal so the release is not a
    // click, and the base class does not see the move.
    if (event->buttons() & Qt::LeftButton && dragger.Move(event->globalPosition().toPoint())) {
        // A drag is no click: the pressed entry lets go.
        if (THyperlink* pressed = HotLink(); pressed && pressed->State() == lsPressed)
            pressed->SetState(lsNormal);
        return;
    }
    THyperlinkControl::mouseMoveEvent(event);
}

void THHMenuButtonControl::mouseReleaseEvent(QMouseEvent* event)
{
    dragger.Release();
    THyperlinkControl::mouseReleaseEvent(event);
}

void THHMenuButtonControl::timerEvent(QTimerEvent* event)
{
    THyperlinkControl::timerEvent(event);
    RequestHoverUpdate();
}

void THHMenuButtonControl::focusInEvent(QFocusEvent* event)
{
    THyperlinkControl::focusInEvent(event);
    // Repainting on focus changes shows or hides the focus rectangle drawn in PaintSelf.
    update();
}

void THHMenuButtonControl::focusOutEvent(QFocusEvent* event)
{
    THyperlinkControl::focusOutEvent(event);
    update();
}
