/*
 * Shows a fixed-height banner holding one single-line rich text, as plain text or as a link to the
 * given address. ArrangeLinks centres the line vertically and mirrors it in right-to-left layouts.
 */
#include "MsgBannerControl.h"

#include "LanguageDirection.h"
#include "TextFormat.h"
#include "unit/RichText.h"
#include "unit/XmlParser.h"

namespace {
constexpr int kRightMargin = 5;
} // namespace

TMsgBannerControl::TMsgBannerControl(QWidget* parent) : THyperlinkControl(parent)
{
    setObjectName("TMsgBannerControl");
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setFixedHeight(kHeight);
    line = new TRichText(roSingleLine);
    Root()->Insert(line);
}

void TMsgBannerControl::SetMessage(const QString& text, const QString& link)
{
    line->SetText(link.isEmpty() ? PlainTextMarkup(text) : LinkMarkup(link, text), TLinkTrust::Outside);
    ArrangeLinks();
    update();
}

void TMsgBannerControl::ArrangeLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const int textWidth = std::max(0, width() - kTextLeft - kRightMargin);
    // Sets zero height at the final width first, so ContentHeight is measured for that width.
    line->SetBounds(QRect(0, 0, textWidth, 0));
    const int textHeight = line->ContentHeight();
    // Example: a height of 25 and a text 15 high give a top of 5.
    const int top = (height() - textHeight) / 2;
    line->SetBounds(MirroredRect(QRect(kTextLeft, top, textWidth, textHeight), width(), mirrored));
    THyperlinkControl::ArrangeLinks();
}
