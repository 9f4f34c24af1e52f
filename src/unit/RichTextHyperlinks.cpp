/*
 * Paints the objects that laid-out rich text becomes: plain text fragments, link fragments, images
 * and separator rules. PaintTextFragment does the drawing for both kinds of text fragment. It
 * fills the style's background, draws an optional shadow under the text, draws the text, then
 * draws the selected characters in the palette's selection colours, and restores the painter state
 * at the end. A link fragment stores its hover state in the text item it shares with the other
 * fragments of that item, and repaints those fragments so a wrapped link hovers as one. A link's
 * hint is its alternative text, or the parent's hint when there is none.
 */
#include "RichTextHyperlinks.h"

#include "ImageCache.h"
#include "RichText.h"
#include "RichTextItems.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTextOption>

using namespace UnitConstant;

namespace {

// Right-to-left text is aligned to the right edge of the box and centred vertically, with wrapping
// off, so the baseline argument is ignored in that case. Left-to-right text starts at the box's
// left edge, on the baseline.
void DrawRun(QPainter& painter, const QRect& box, int baseline, const QString& text, bool rightToLeft)
{
    if (rightToLeft) {
        QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(box), text, option);
    } else {
        painter.drawText(box.left(), baseline, text);
    }
}

void PaintTextFragment(QPainter& painter, const QRect& box, const TTextFragment& fragment, bool isLink)
{
    const TTextRichTextItem& item = *fragment.Item;
    // In the hidden phase of a blinking item nothing is painted at all, not even the background.
    if ((item.Flags & tfBlink) && !TCustomRichText::BlinkShowing(QDateTime::currentMSecsSinceEpoch()))
        return;
    const TTextStyleRec& record = item.Style->Resolved();
    // The hovered look is used only for link fragments whose item is marked Hot. A plain fragment
    // of the same item keeps its normal look.
    const FragmentLook look = LookOf(item, isLink, isLink && item.Hot);
    const QString text = fragment.Shown();
    const bool rightToLeft = item.Flags & tfRightToLeft;
    // Fragment.Ascent comes from the font metrics used at layout, so the baseline sits that far
    // below the top of the box.
    const int baseline = box.top() + fragment.Ascent;
    painter.save();
    painter.setFont(look.Font);
    if (record.Background != ColourNone)
        painter.fillRect(box, ToQColor(record.Background));
    if ((item.Flags & tfShadow) || record.Shadow) {
        QColor shadow = ToQColor(record.ShadowColour);
        // A partly transparent shadow is turned into an opaque colour: the shadow colour is
        // blended with the pixel under the centre of the visible box. That pixel can only be read
        // when painting into a QImage; on any other device the shadow is blended with white.
        if (record.ShadowAlpha < 255) {
            // Mixed with the background under the middle of the visible part.
            QColor under = Qt::white;
            if (auto* image = dynamic_cast<QImage*>(painter.device())) {
                QRectF visible = QRectF(box);
                if (painter.hasClipping())
                    visible &= painter.clipBoundingRect();
                // The centre is mapped through the device transform to get a device pixel. The
                // contains() check keeps pixelColor inside the image.
                const QPoint centre = painter.deviceTransform().map(visible.center()).toPoint();
                if (image->rect().contains(centre))
                    under = image->pixelColor(centre);
            }
            const int alpha = record.ShadowAlpha;
            // The blend is ((255 - alpha) * under + alpha * shadow) >> 8. For example, alpha 150
            // over a white channel (255) with a black shadow (0) gives (105 * 255) >> 8 = 104.
            auto mix = [alpha](int pixel, int value) { return ((255 - alpha) * pixel + alpha * value) >> 8; };
            shadow = QColor(mix(under.red(), shadow.red()), mix(under.green(), shadow.green()),
                            mix(under.blue(), shadow.blue()));
        }
        painter.setPen(shadow);
        // The box moves by both shadow offsets. The baseline moves only by ShadowY, because the
        // left-to-right path takes x from the box.
        DrawRun(painter, box.translated(record.ShadowX, record.ShadowY), baseline + record.ShadowY, text, rightToLeft);
    }
    painter.setPen(look.Colour);
    DrawRun(painter, box, baseline, text, rightToLeft);

    // The selected characters of this fragment, in the selection colours.
    const int selectionFrom = std::max(item.SelectionStart, fragment.Start);
    const int selectionTo = std::min(item.SelectionStart + item.SelectionLength, fragment.Start + fragment.Length);
    // The selection highlight is drawn only for left-to-right fragments.
    if (selectionFrom < selectionTo && !rightToLeft) {
        const QFontMetrics metrics(look.Font);
        // x is measured with the same font used to paint the text. It is the width of the
        // fragment's characters before the selection, here Text[5..8).
        const int x =
            box.left() + metrics.horizontalAdvance(item.Text.mid(fragment.Start, selectionFrom - fragment.Start));
        const QString selected = item.Text.mid(selectionFrom, selectionTo - selectionFrom);
        const QRect area(x, box.top(), metrics.horizontalAdvance(selected), box.height());
        const QPalette palette = QGuiApplication::palette();
        painter.fillRect(area, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
        painter.drawText(x, baseline, selected);
    }
    painter.restore();
}

} // namespace

// Plain text always uses the non-link, non-hovered look.
void TRTTextBaseHyperlink::Paint(QPainter& painter)
{
    PaintTextFragment(painter, bounds, Fragment, false);
}

TRTLinkHyperlink::TRTLinkHyperlink(const TTextFragment& fragment) : Fragment(fragment)
{
    SetFlags(lfHot);
    Cursor = Qt::PointingHandCursor;
}

void TRTLinkHyperlink::PaintSelf(QPainter& painter)
{
    PaintTextFragment(painter, bounds, Fragment, true);
}

// Any state other than lsNormal counts as hovered. Hot is stored on the text item, so every
// fragment of that item picks it up on its next paint.
void TRTLinkHyperlink::StateChanged()
{
    // Every fragment of the link hovers with it.
    Fragment.Item->Hot = state != lsNormal;
    if (!fParent) {
        Invalidate();
        return;
    }
    // A wrapped link is several link objects that share one item. Each one under the same parent
    // is invalidated so all of them repaint in the new look. Without a parent, only this link is
    // repainted.
    for (TBaseHyperlink* link = fParent->FirstChild; link; link = link->NextSibling)
        if (auto* sibling = dynamic_cast<TRTLinkHyperlink*>(link); sibling && sibling->Fragment.Item == Fragment.Item)
            sibling->Invalidate();
}

QString TRTLinkHyperlink::GetHint() const
{
    // Only items that are links carry alternative text. If there is none, the hint falls back to
    // the parent's hint, or to an empty string when there is no parent.
    const auto* link = dynamic_cast<const TLinkRichTextItem*>(Fragment.Item);
    if (link && !link->AlternativeText.isEmpty())
        return link->AlternativeText;
    return fParent ? fParent->GetHint() : QString();
}

TRTImageHyperlink::TRTImageHyperlink(TImageRichTextItem* item) : Item(item)
{
    // An image becomes hot and shows the pointing-hand cursor only when it has a link target.
    if (!item->Target.isEmpty()) {
        SetFlags(lfHot);
        Cursor = Qt::PointingHandCursor;
    }
}

void TRTImageHyperlink::PaintSelf(QPainter& painter)
{
    // Image number 0 draws nothing, and neither does a missing image cache. A disabled link draws
    // the image at DisabledImageAlpha instead of fully opaque, with its top-left corner at the
    // top-left of bounds.
    if (Item->ImageNumber == 0)
        return;
    if (TImageCache* cache = TImageCache::Instance())
        cache->DrawImageAt(painter, Item->ImageNumber, Enabled() ? 255 : DisabledImageAlpha, bounds.left(),
                           bounds.top());
}

QString TRTImageHyperlink::GetHint() const
{
    if (!Item->AlternativeText.isEmpty())
        return Item->AlternativeText;
    return fParent ? fParent->GetHint() : QString();
}

// The rule is drawn by filling the whole bounds with the separator's colour.
void TRectBaseHyperlink::Paint(QPainter& painter)
{
    painter.fillRect(bounds, ToQColor(Colour));
}
