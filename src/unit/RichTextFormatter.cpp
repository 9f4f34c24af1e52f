/*
 * Builds the pending line of a rich-text layout and turns it into positioned children of the
 * owner. Each Place call allocates a fragment link held in line until FinishLine sets its bounds
 * and inserts it into the owner. NewLine ends a line and sets full when no further line fits,
 * after which Place calls do nothing; Finish must close the last line. top, lineWidth and the
 * content totals carry the running state between calls.
 */
#include "RichTextFormatter.h"

#include "RichText.h"
#include "RichTextHyperlinks.h"
#include "RichTextItems.h"
#include "ToolkitAssertion.h"

#include <QFontMetrics>
#include <algorithm>
#include <limits>

using namespace UnitConstant;

TRichTextFormatter::TRichTextFormatter(TCustomRichText& owner, int width, int height)
    : owner(owner), width(std::max(0, width)), height(height), options(owner.Options()), lineSpacing(owner.LineSpacing)
{
    minLineHeight = MinimumLineHeight;
}

TRichTextFormatter::~TRichTextFormatter()
{
    if (!finished && !line.empty()) {
        // Freed before its last line was finished: the fragments are not placed.
        qWarning("Assertion failure: TRichTextFormatter freed with an unfinished line");
    }
}

QFontMetrics TRichTextFormatter::Metrics(const QFont& font) const
{
    return QFontMetrics(font);
}

bool TRichTextFormatter::AutoWidth() const
{
    return options & roAutoWidth;
}

int TRichTextFormatter::RemainingWidth() const
{
    // Auto width gives practically unlimited room, a quarter of the int maximum so sums of widths
    // cannot overflow.
    return (options & roAutoWidth) ? std::numeric_limits<int>::max() / 4 : width - lineWidth;
}

void TRichTextFormatter::PlaceText(const TTextFragment& fragment, int fragmentWidth, int descent, bool isLink)
{
    if (full)
        return;
    TBaseHyperlink* link = nullptr;
    if (isLink)
        link = new TRTLinkHyperlink(fragment);
    else
        link = new TRTTextBaseHyperlink(fragment);
    const bool truncatable = fragment.Item->Flags & (tfTruncEllipsis | tfTruncWhole);
    line.push_back({link, fragmentWidth, fragment.Ascent, descent, 0, fragment.Item->Alignment, truncatable});
    lineWidth += fragmentWidth;
}

void TRichTextFormatter::PlaceImage(TImageRichTextItem* item, int imageWidth, int imageHeight)
{
    if (full)
        return;
    auto* link = new TRTImageHyperlink(item);
    // An image sits on the baseline with all its height as ascent, lifted by VerticalShift.
    line.push_back({link, imageWidth, imageHeight, 0, item->VerticalShift, item->Alignment, false});
    lineWidth += imageWidth;
}

void TRichTextFormatter::PlaceSeparator(TColour colour)
{
    if (full)
        return;
    auto* rule = new TRectBaseHyperlink(colour);
    const int ruleWidth = (options & roAutoWidth) ? 0 : width;
    line.push_back(
        {rule, ruleWidth, SeparatorAboveBaseline, SeparatorLineHeight - SeparatorAboveBaseline, 0, iaLeft, false});
    lineWidth += ruleWidth;
    // A separator always ends its line; with auto width it is zero wide and drawn at least 1
    // pixel.
    NewLine(0);
}

void TRichTextFormatter::TruncateLine()
{
    if (options & roAutoWidth)
        return;
    for (int index = int(line.size()) - 1; index >= 0 && lineWidth > width; --index) {
        Placed& placed = line[index];
        if (!placed.Truncatable)
            continue;
        truncated = true;
        const int excess = lineWidth - width;
        int keptWidth = 0;
        bool keep = false;
        TTextFragment* fragment = nullptr;
        if (auto* text = dynamic_cast<TRTTextBaseHyperlink*>(placed.Link))
            fragment = &text->Fragment;
        else if (auto* link = dynamic_cast<TRTLinkHyperlink*>(placed.Link))
            fragment = &link->Fragment;
        else
            ToolkitCheck(false, "Unexpected link class: truncated fragment");
        if (fragment->Item->Flags & tfTruncEllipsis) {
            const QFontMetrics metrics = Metrics(LookOf(*fragment->Item, fragment->Item->Flags & tfLink, false).Font);
            const int room = placed.Width - excess;
            int count = fragment->Length;
            while (count > 0 &&
                   metrics.horizontalAdvance(fragment->Item->Text.mid(fragment->Start, count) + Ellipsis) > room)
                --count;
            if (count > 0) {
                fragment->Length = count;
                fragment->Truncated = true;
                keptWidth = metrics.horizontalAdvance(fragment->Shown());
                keep = true;
            }
        }
        lineWidth -= placed.Width - keptWidth;
        if (keep) {
            placed.Width = keptWidth;
        } else {
            delete placed.Link;
            // Erasing shifts only later entries, so the downward index stays valid.
            line.erase(line.begin() + index);
        }
    }
}

void TRichTextFormatter::FinishLine()
{
    if (line.empty())
        return;
    int ascent = 0, descent = 0;
    for (const Placed& placed : line) {
        // A raise lifts a part: an image 20 high raised 4 needs ascent 24 and descent -4, which
        // the 0 start clamps.
        ascent = std::max(ascent, placed.Ascent + placed.Raise);
        descent = std::max(descent, placed.Descent - placed.Raise);
    }
    const int lineHeight = std::max(minLineHeight, ascent + descent);
    const int baseline = top + ascent;
    // The first part's alignment places the whole line; centring with 60 free starts at 30.
    const int alignment = line.front().Alignment;
    const int free = (options & roAutoWidth) ? 0 : width - lineWidth;
    int x = alignment == iaRight ? free : alignment == iaCenter ? free / 2 : 0;
    const bool mirrored = options & roRightToLeft;
    std::vector<TBaseHyperlink*> links;
    for (const Placed& placed : line) {
        const int fragmentHeight = placed.Ascent + placed.Descent;
        // Mirrored lines measure from the right edge: width 300, x 0, part 50 gives left 250.
        int left = mirrored && !(options & roAutoWidth) ? width - x - placed.Width : x;
        if (dynamic_cast<TRectBaseHyperlink*>(placed.Link)) {
            placed.Link->SetBounds(QRect(left, baseline - SeparatorAboveBaseline, std::max(placed.Width, 1), 1));
        } else {
            placed.Link->SetBounds(QRect(left, baseline - placed.Ascent - placed.Raise, placed.Width, fragmentHeight));
        }
        x += placed.Width;
        links.push_back(placed.Link);
    }
    for (TBaseHyperlink* link : links)
        owner.Insert(link);
    ContentWidth = std::max(ContentWidth, lineWidth);
    // ContentHeight leaves out the spacing after the last line.
    top += lineHeight + lineSpacing;
    ContentHeight = top - lineSpacing;
    ++LineCount;
    line.clear();
    lineWidth = 0;
}

bool TRichTextFormatter::NewLine(int nextHeight)
{
    if (full)
        return false;
    if (line.empty() && nextHeight > 0) {
        // An empty line (two breaks in a row) still takes the height of the text.
        top += nextHeight + lineSpacing;
        ContentHeight = top - lineSpacing;
        ++LineCount;
    }
    FinishLine();
    if (options & roSingleLine) {
        full = true;
        return false;
    }
    if (!(options & roAutoHeight)) {
        const int freeHeight = height - top;
        // A fixed height is full once top reaches the last spacing or less than twice the next
        // height is free: height 100, top 70, next 20 leaves 30, below 40.
        if (top >= height - lineSpacing || freeHeight < 2 * std::max(1, nextHeight)) {
            full = true;
            return false;
        }
    }
    return true;
}

void TRichTextFormatter::Finish()
{
    // Closes the last line even when full and marks finished, which quiets the destructor's
    // warning.
    FinishLine();
    finished = true;
}
