/*
 * Draws and lays out a page's title-and-description strip. TOptionTabCaption builds its picture
 * from bands of the navigation image. It places a bold title with a colon, then a description
 * shortened with an ellipsis to the room left in the head. THHMenuButtonTipControl holds one
 * caption, which ArrangeLinks stretches over the whole control, and SetCaption sets its two
 * language string numbers. On each language change it applies the text direction, then the texts,
 * and repaints; in a right-to-left layout both text rects are mirrored inside the head.
 */
#include "HHMenuButtonTipControl.h"

#include "LanguageDirection.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "unit/ImageCache.h"
#include "unit/ToolkitText.h"

#include <QFontMetrics>
#include <QPainter>

using namespace UiConstant;

namespace {

QFont TitleFont()
{
    return ToolkitFont(CaptionPoints, false, fsBold);
}

QFont DescriptionFont()
{
    return ToolkitFont(CaptionPoints, false, 0);
}

// True when the caption sits in a control laid out right to left; a caption not yet placed in a
// control counts as left to right.
bool Mirrored(const TBaseHyperlink& link)
{
    const THyperlinkControl* control = link.GetControl();
    return control && control->layoutDirection() == Qt::RightToLeft;
}

} // namespace

TOptionTabCaption::TOptionTabCaption()
{
    // Clears the hot and enabled flags; PaintSelf reads Enabled() to choose the body's alpha.
    ClearFlags(lfHot | lfEnabled);
}

QString TOptionTabCaption::TitleText() const
{
    return LanguageText(quint16(TitleNumber)) + ':';
}

QString TOptionTabCaption::DescriptionText() const
{
    return LanguageText(quint16(DescriptionNumber)).trimmed();
}

QRect TOptionTabCaption::TitleRect() const
{
    const QFontMetrics metrics(TitleFont());
    const int textWidth = metrics.horizontalAdvance(TitleText());
    // Centres the title line in the head band: a head 30 high with text 16 high puts the title 7
    // below the head's top.
    const int top = TipHeadTop + (TipHeadHeight - metrics.height()) / 2;
    const QRect rect(bounds.left() + TipTitleLeft, bounds.top() + top, textWidth, metrics.height());
    return MirroredInHead(rect);
}

QRect TOptionTabCaption::DescriptionRect() const
{
    const QFontMetrics titleMetrics(TitleFont());
    // The gap is measured from the title text without its colon.
    const int titleWidth = titleMetrics.horizontalAdvance(LanguageText(quint16(TitleNumber)));
    const int left = 2 * bounds.left() + titleWidth + TipDescriptionGap;
    const int right = bounds.right() + 1 - TipRightMargin;
    const QRect title = TitleRect();
    if (Mirrored(*this)) {
        // Mirrored, the text keeps the same margin from the head's left end.
        const int headRight = bounds.right() + 1 - FaceBorder;
        // The width runs to the margin before the head's end, then the rect is mirrored like the
        // title.
        const QRect rect(left, title.top(), std::max(0, headRight - TipRightMargin - left), title.height());
        return MirroredInHead(rect);
    }
    // The width is clamped at 0, so a title that uses up the room leaves an empty rect and
    // ShownDescription gets no width.
    return QRect(left, title.top(), std::max(0, right - left), title.height());
}

QRect TOptionTabCaption::MirroredInHead(const QRect& rect) const
{
    // The head stops 8 pixels short of the right edge; a mirror keeps the texts inside it.
    const int headWidth = bounds.width() - FaceBorder;
    // Shifts the rect to caption-local x, mirrors it across the head's width, then shifts it back.
    return MirroredRect(rect.translated(-bounds.left(), 0), headWidth, Mirrored(*this)).translated(bounds.left(), 0);
}

QString TOptionTabCaption::ShownDescription() const
{
    return EllipsizeText(QFontMetrics(DescriptionFont()), DescriptionText(), DescriptionRect().width());
}

void TOptionTabCaption::PaintSelf(QPainter& painter)
{
    TImageCache* cache = TImageCache::Instance();
    // Without the image cache nothing is drawn, not even the texts.
    if (!cache)
        return;
    // The head is always drawn opaque; only the body and foot take the disabled alpha.
    const int bodyAlpha = Enabled() ? 255 : UnitConstant::DisabledImageAlpha;
    const int left = bounds.left(), top = bounds.top(), width = bounds.width(), height = bounds.height();
    auto band = [&](int y, int bandHeight, int sourceTop, int alpha) {
        cache->DrawFrame(painter, QRect(left, y, width - FaceBorder, bandHeight), alpha, true, UnitConstant::ColourNone,
                         sourceTop, bandHeight, FaceBorder, 0, FaceBorder, 0, NavigationFaceImage);
    };
    band(top + TipHeadTop, TipHeadHeight, TipHeadSourceRow, 255);
    // Body and foot stand below the head; a strip as low as the head has neither.
    const int headBottom = top + TipHeadTop + TipHeadHeight;
    int y = top + TipHeadTop + TipHeadHeight;
    // As many full body bands as fit once TipBodyAllowance is set aside: a height of 100 with an
    // allowance of 40 and bands of 20 gives three.
    for (int i = 0; i < (height - TipBodyAllowance) / TipBandHeight; ++i, y += TipBandHeight)
        band(y, TipBandHeight, TipBodySourceRow, bodyAlpha);
    const int footTop = top + height - TipFootAboveBottom;
    // A partial band fills any gap between the last full band and the foot.
    if (footTop > y)
        band(y, footTop - y, TipBodySourceRow, bodyAlpha);
    if (footTop >= headBottom)
        band(footTop, TipBandHeight, TipFootSourceRow, bodyAlpha);

    const bool mirrored = Mirrored(*this);
    // Right-to-left text is right-aligned inside its mirrored rect.
    const int align = (mirrored ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.save();
    painter.setFont(TitleFont());
    painter.setPen(UnitConstant::ToQColor(CaptionColour));
    painter.drawText(TitleRect(), align, TitleText());
    painter.setFont(DescriptionFont());
    painter.setPen(UnitConstant::ToQColor(TipDescriptionColour));
    painter.drawText(DescriptionRect(), align, ShownDescription());
    painter.restore();
}

THHMenuButtonTipControl::THHMenuButtonTipControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setMinimumHeight(TipHeight);
    resize(width(), TipHeight);
    caption = new TOptionTabCaption;
    Root()->Insert(caption);
    events = std::make_unique<TEventSource>("THHMenuButtonTipControl", TEventManager::Instance());
    // Direction is applied before the texts, so they are placed for the new side.
    events->OnLanguageChanged = [this](TEventSource&) {
        ApplyLanguageDirection();
        ApplyTexts();
        update();
    };
    ApplyLanguageDirection();
}

THHMenuButtonTipControl::~THHMenuButtonTipControl()
{
    // Unhooks the language callback before the rest of the control is torn down.
    events.reset();
}

void THHMenuButtonTipControl::SetCaption(int titleNumber, int descriptionNumber)
{
    caption->TitleNumber = titleNumber;
    caption->DescriptionNumber = descriptionNumber;
    // Repaints with the new texts.
    caption->Invalidate();
}

void THHMenuButtonTipControl::ArrangeLinks()
{
    // The caption covers the whole control and is sized before the base class arranges the links.
    caption->SetBounds(QRect(QPoint(0, 0), size()));
    THyperlinkControl::ArrangeLinks();
}
