#include "RecordAndPlayControl.h"

#include "LanguageDirection.h"
#include "TextFormat.h"
#include "unit/RichText.h"

#include <QFileInfo>

namespace {

constexpr int kMargin = 10;

} // namespace

TRecordAndPlayControl::TRecordAndPlayControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setFixedHeight(kHeight);
    statusLine = new TRichText();
    Root()->Insert(statusLine);
}

void TRecordAndPlayControl::SetStatusText(const QString& text)
{
    statusText = text;
    Refresh();
}

void TRecordAndPlayControl::SetSoundFile(const QString& path)
{
    soundFile = path;
    Refresh();
}

void TRecordAndPlayControl::Refresh()
{
    QString markup = PlainTextMarkup(statusText);
    if (!soundFile.isEmpty())
        markup += QStringLiteral("<br/>") + PlainTextMarkup(QFileInfo(soundFile).fileName());
    statusLine->SetText(markup, TLinkTrust::Program);
    ArrangeLinks();
    update();
}

void TRecordAndPlayControl::ArrangeLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    statusLine->SetBounds(MirroredRect(QRect(kMargin, 0, std::max(0, width() - 2 * kMargin), 0), width(), mirrored));
    const QRect placed = statusLine->Bounds();
    statusLine->SetBounds(QRect(placed.left(), (height() - statusLine->ContentHeight()) / 2, placed.width(), 0));
    THyperlinkControl::ArrangeLinks();
}
