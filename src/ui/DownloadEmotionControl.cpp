/*
 * Shows one line of rich text as a fixed-height status strip, optionally wrapping the text in a
 * link for the program's link handler, and lays the text out again whenever the status or the
 * width changes.
 */
#include "DownloadEmotionControl.h"

#include "TextFormat.h"
#include "unit/RichText.h"

namespace {
constexpr int kRightMargin = 10;
} // namespace

TDownloadEmotionControl::TDownloadEmotionControl(QWidget* parent) : THyperlinkControl(parent)
{
    setObjectName("TDownloadEmotionControl");
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setFixedHeight(kHeight);
    line = new TRichText();
    Root()->Insert(line);
}

void TDownloadEmotionControl::SetStatus(const QString& text, const QString& url)
{
    status = url.isEmpty() ? text
                           : FormatMarkup(QStringLiteral("<a href=\"kelvo?url:%s\">%s</a>"), {url, text});
    line->SetText(status, TLinkTrust::Program);
    ArrangeLinks();
    update();
}

QString TDownloadEmotionControl::PlainStatus() const
{
    return line->GetPlainText();
}

void TDownloadEmotionControl::ArrangeLinks()
{
    // Centres the text vertically on kTextTop by moving its top up half its content height; the
    // width is clamped at zero for narrow controls.
    line->SetBounds(QRect(kTextLeft, kTextTop - line->ContentHeight() / 2, std::max(0, width() - kRightMargin - kTextLeft), 0));
    THyperlinkControl::ArrangeLinks();
}
