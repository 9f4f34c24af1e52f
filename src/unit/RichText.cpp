/*
 * Turns the marked-up source into rich-text items and lays them out as child fragment links. Parse
 * rebuilds the items with TRichTextParser and sets the roRightToLeft bit of options from the text,
 * so it runs before LayOut whenever source, style or options change. LayOut feeds the items to a
 * TRichTextFormatter, which creates the fragments, then sizes the bounds by the auto options,
 * hides or clips fragments past a fixed height and starts or stops blinking; inLayout stops nested
 * layouts.
 */
#include "RichText.h"

#include "LinkCallback.h"
#include "RichTextFormatter.h"
#include "RichTextHyperlinks.h"
#include "RichTextParser.h"
#include "ToolkitAssertion.h"
#include "XmlParser.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

using namespace UnitConstant;

TCustomRichText::TCustomRichText(int options) : options(options)
{
    ToolkitCheck(!((options & roSingleLine) && (options & roAutoHeight)),
                 "Assertion failure (roSingleLine with roAutoHeight)");
    style = TextStyles::Regular();
    RepaintMode = 2;
    AnimationPeriod = 100;
}

TCustomRichText::~TCustomRichText()
{
    // Leave the tree first so the control forgets the fragments, then free them
    // before the items they point at.
    if (fParent)
        fParent->RemoveChild(this);
    FreeChildren();
}

bool TCustomRichText::BlinkShowing(qint64 tick)
{
    return tick % BlinkPeriod >= BlinkVisibleFrom;
}

int TCustomRichText::ScreenDotsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the default resolution is used; otherwise the logical vertical
    // resolution is rounded to whole dots.
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : DefaultDotsPerInch;
}

void TCustomRichText::SetOptions(int value)
{
    // roRightToLeft belongs to Parse, which sets it from the text, so the caller's bit is dropped
    // and ignored in the comparison.
    value &= ~roRightToLeft;
    ToolkitCheck(!((value & roSingleLine) && (value & roAutoHeight)),
                 "Assertion failure (roSingleLine with roAutoHeight)");
    if (value == (options & ~roRightToLeft))
        return;
    options = value | (options & roRightToLeft);
    Parse();
    LayOut(true);
    Invalidate();
}

void TCustomRichText::Parse()
{
    // Cleared before the items go, keeping the order the destructor relies on: fragments point at
    // items.
    Clear();
    items.clear();
    // Style, screen resolution and ShadowText are baked into the items here, so changing
    // ShadowText only shows after the next Parse.
    TRichTextParser parser(style, ScreenDotsPerInch(), ShadowText, AllowBlinking);
    try {
        parser.Parse(source);
    } catch (const EXMLError&) {
        // Broken markup shows as the plain text it is.
        try {
            parser.Parse(EscapeXml(source));
        } catch (const EXMLError&) {
            parser.Items.clear();
        }
    }
    items = std::move(parser.Items);
    accelerator = parser.Accelerator;
    hasBlinkingItems = parser.HasBlinkingItems;
    options &= ~roRightToLeft;
    if (parser.RightToLeft)
        options |= roRightToLeft;
}

void TCustomRichText::LayOut(bool force)
{
    if (inLayout)
        return;
    // An unforced layout runs only when the width differs from the one last laid out; layoutWidth
    // starts at -1, so the first always runs.
    if (!force && bounds.width() == layoutWidth)
        return;
    inLayout = true;
    Clear();
    const QRect before = bounds;
    {
        TRichTextFormatter formatter(*this, bounds.width(), bounds.height());
        bool truncatedBefore = false;
        for (const auto& item : items) {
            if (formatter.Full())
                break;
            auto* text = dynamic_cast<TTextRichTextItem*>(item.get());
            // HasTruncated stays true once set, so after the first cut every later truncatable
            // text item is skipped whole, while other items still lay out.
            if (truncatedBefore && text && (text->Flags & (tfTruncEllipsis | tfTruncWhole)))
                continue;
            item->LayOut(formatter);
            truncatedBefore = formatter.HasTruncated();
        }
        formatter.Finish();
        contentWidth = formatter.ContentWidth;
        contentHeight = formatter.ContentHeight;
        lineCount = formatter.LineCount;
    }
    QRect next = bounds;
    if (options & roAutoWidth) {
        // Right to left keeps the right edge: left 10 and width 100 end at 109; content 60 gives
        // left 50, still ending at 109.
        if ((options & roRightToLeft) && before.width() > 0)
            next.setLeft(before.right() + 1 - contentWidth);
        else
            next.setWidth(contentWidth);
    }
    if (options & (roAutoHeight | roSingleLine))
        next.setHeight(contentHeight);
    layoutWidth = next.width();
    TAnimatedHyperlink::SetBounds(next);
    if (!(options & roAutoHeight)) {
        bool clip = false;
        // With a fixed height, a fragment starting at or below the bottom is hidden and one
        // crossing it turns on clipping: for height 40, top 40 hides, top 30 and 15 high clips.
        for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling) {
            if (link->Bounds().top() >= bounds.height())
                link->ClearFlags(lfVisible);
            else if (link->Bounds().bottom() >= bounds.height())
                clip = true;
        }
        if (clip)
            SetFlags(lfClipChildren);
        else
            ClearFlags(lfClipChildren);
    }
    if (hasBlinkingItems && AllowBlinking)
        StartAnimation();
    else if (Animating)
        StopAnimation();
    inLayout = false;
    Invalidate();
}

void TCustomRichText::SetBounds(const QRect& rect)
{
    const bool widthChanged = rect.width() != bounds.width();
    const bool sizeSame = rect.size() == bounds.size();
    TAnimatedHyperlink::SetBounds(rect);
    if (inLayout)
        return;
    // A new width always lays out; a new height only when the height is not taken from the
    // content, which would just reset it. An unchanged size restarts blinking.
    if (widthChanged || (!sizeSame && !(options & (roAutoHeight | roSingleLine))))
        LayOut(true);
    else if (sizeSame && hasBlinkingItems && AllowBlinking)
        StartAnimation();
}

void TCustomRichText::SetVisible(bool visible)
{
    TAnimatedHyperlink::SetVisible(visible);
    if (visible)
        LayOut(true);
}

bool TCustomRichText::AnimateStep()
{
    if (!hasBlinkingItems || !AllowBlinking)
        return false;
    QRect area;
    for (TBaseHyperlink* link = FirstChild; link; link = link->NextSibling) {
        const TTextFragment* fragment = nullptr;
        if (auto* text = dynamic_cast<TRTTextBaseHyperlink*>(link))
            fragment = &text->Fragment;
        else if (auto* hyperlink = dynamic_cast<TRTLinkHyperlink*>(link))
            fragment = &hyperlink->Fragment;
        if (fragment && (fragment->Item->Flags & tfBlink) && link->Visible())
            area |= link->VisibleControlRect();
    }
    if (!area.isEmpty())
        RepaintNow(&area);
    return true;
}

void TCustomRichText::ChildClicked(THyperlink* link)
{
    // Only direct children route here: a link fragment sends its item's Target, an image only a
    // non-empty one; the base class then handles the click either way.
    if (link && link->fParent == this) {
        if (auto* fragment = dynamic_cast<TRTLinkHyperlink*>(link)) {
            if (auto* item = dynamic_cast<TLinkRichTextItem*>(fragment->Fragment.Item))
                LinkClicked(item->Target);
        } else if (auto* image = dynamic_cast<TRTImageHyperlink*>(link)) {
            if (!image->Item->Target.isEmpty())
                LinkClicked(image->Item->Target);
        }
    }
    TAnimatedHyperlink::ChildClicked(link);
}

QString TCustomRichText::GetPlainText() const
{
    QString text;
    for (const auto& item : items)
        text += item->PlainText();
    return text;
}

void TCustomRichText::SelectAll()
{
    for (const auto& item : items)
        if (auto* text = dynamic_cast<TTextRichTextItem*>(item.get())) {
            text->SelectionStart = 0;
            text->SelectionLength = int(text->Text.size());
        }
    Invalidate();
}

void TCustomRichText::ClearSelection()
{
    for (const auto& item : items)
        if (auto* text = dynamic_cast<TTextRichTextItem*>(item.get()))
            text->SelectionLength = 0;
    Invalidate();
}

QString TCustomRichText::SelectedText() const
{
    QString selected;
    // Items marked tfNoCopy are skipped and selections are joined in item order without
    // separators.
    for (const auto& item : items)
        if (auto* text = dynamic_cast<const TTextRichTextItem*>(item.get()))
            if (!(text->Flags & tfNoCopy) && text->SelectionLength > 0)
                selected += text->Text.mid(text->SelectionStart, text->SelectionLength);
    return selected;
}

TRichText::TRichText(int options) : TCustomRichText(options) {}

void TRichText::SetText(const QString& text, TLinkTrust linkTrust)
{
    if (text == source && linkTrust == trust)
        return;
    source = text;
    trust = linkTrust;
    Parse();
    LayOut(true);
    Invalidate();
}

void TRichText::SetStyle(TTextStylePtr value)
{
    style = value ? std::move(value) : TextStyles::Regular();
    Parse();
    LayOut(true);
    Invalidate();
}

void TRichText::LinkClicked(const QByteArray& target)
{
    // The target bytes are read as UTF-8; a handler on this text wins, else the global one gets
    // the text's trust, and with neither the click does nothing.
    const QString text = QString::fromUtf8(target);
    if (OnLinkClick)
        OnLinkClick(this, text);
    else
        CallGlobalLinkHandler(text, trust);
}
