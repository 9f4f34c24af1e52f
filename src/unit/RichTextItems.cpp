/*
 * Lays out each kind of rich text item through the formatter, and picks the font and colour a text
 * item is drawn with. A text item works out its line-break opportunities once, when it is built.
 * During layout it cuts each line of its text into fragments: it wraps at the last break that fits
 * the remaining width, falls back to looser breaks, and finally to single characters. Images and
 * separators place themselves, starting a new line first when needed. Layout stops as soon as the
 * formatter reports it is full or refuses a new line.
 */
#include "RichTextItems.h"

#include "ImageCache.h"
#include "RichTextFormatter.h"
#include "TextFragment.h"

#include <QFontMetrics>
#include <vector>

using namespace UnitConstant;

namespace {

// A CR LF pair is consumed as a single line break in LayOut.
bool IsLineBreak(QChar c)
{
    return c == '\r' || c == '\n';
}

// These ranges are the kana and CJK ideograph blocks of the Unicode basic plane, plus halfwidth
// katakana. A break is allowed before and after such a character, since that text has no spaces.
// Characters outside the basic plane are never matched.
bool IsIdeographic(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF66 && u <= 0xFF9F);
}

} // namespace

// A fragment is a view into its text item, so the items define what it shows.
QString TTextFragment::Shown() const
{
    const QString text = Item->Text.mid(Start, Length);
    // The Ellipsis constant is appended after the Length characters; it is not counted in Length.
    return Truncated ? text + QString::fromLatin1(Ellipsis) : text;
}

FragmentLook LookOf(const TTextRichTextItem& item, bool isLink, bool hovered)
{
    // The resolved record's mask includes the bits of all ancestors, so a link or hover field set
    // anywhere up the chain applies.
    const TTextStyleRec& record = item.Style->Resolved();
    int fontStyle = record.FontStyle;
    TColour colour = record.Colour;
    if (isLink) {
        if (record.Mask & TTextStyleRec::smLinkColour)
            colour = record.LinkColour;
        if (record.Mask & TTextStyleRec::smLinkStyle)
            fontStyle = record.LinkStyle;
        // Hover overrides are applied on top of the link overrides, and only to links. Each field
        // changes only when its own mask bit is set.
        if (hovered) {
            if (record.Mask & TTextStyleRec::smHoverColour)
                colour = record.HoverColour;
            if (record.Mask & TTextStyleRec::smHoverStyle)
                fontStyle = record.HoverStyle;
        }
    }
    return {TTextStyle::MakeFont(record, fontStyle), ToQColor(colour)};
}

TTextRichTextItem::TTextRichTextItem(const QString& text, TTextStylePtr style, int flags)
    : Text(text), Style(std::move(style)), Flags(flags)
{
    // Tabs become single spaces before the break bits are computed, so the bit positions match the
    // text that is measured and drawn.
    Text.replace('\t', ' ');
    const int length = int(Text.size());
    breaks.resize(length + 1);
    looseBreaks.resize(length + 1);
    // Bit i allows a break before Text[i]. Bit 0 is never set. For "ab cd", bit 3 is set because
    // Text[2] is a space. The loose map also allows a break after any punctuation mark.
    for (int i = 1; i <= length; ++i) {
        const QChar before = Text[i - 1];
        const bool after = i < length && IsIdeographic(Text[i]);
        const bool strict = before.isSpace() || IsIdeographic(before) || after;
        breaks.setBit(i, strict);
        looseBreaks.setBit(i, strict || before.isPunct());
    }
}

bool TTextRichTextItem::CanBreakAt(int position, bool loose) const
{
    // Position 0 and positions past the end are never break points.
    if (position <= 0 || position > Text.size())
        return false;
    return loose ? looseBreaks.testBit(position) : breaks.testBit(position);
}

QString TTextRichTextItem::PlainText() const
{
    // Text marked no-copy contributes nothing to plain text.
    return (Flags & tfNoCopy) ? QString() : Text;
}

void TTextRichTextItem::LayOut(TRichTextFormatter& formatter)
{
    // Metrics come from the non-hovered look. A hover style that changes the width therefore never
    // changes the layout.
    const QFontMetrics metrics = formatter.Metrics(LookOf(*this, Flags & tfLink, false).Font);
    const int lineHeight = metrics.ascent() + metrics.descent();
    const bool isLink = Flags & tfLink;
    const bool truncatable = Flags & (tfTruncEllipsis | tfTruncWhole);
    const int length = int(Text.size());
    auto widthOf = [&](int from, int count) { return metrics.horizontalAdvance(Text.mid(from, count)); };
    auto place = [&](int from, int count) {
        TTextFragment fragment{this, from, count, false, metrics.ascent()};
        formatter.PlaceText(fragment, widthOf(from, count), metrics.descent(), isLink);
    };

    int position = 0;
    while (position < length && !formatter.Full()) {
        if (IsLineBreak(Text[position])) {
            // A CR followed by LF advances past both and starts just one new line.
            position += (Text[position] == '\r' && position + 1 < length && Text[position + 1] == '\n') ? 2 : 1;
            if (!formatter.NewLine(lineHeight))
                return;
            continue;
        }
        // Spaces at the start of a line are dropped, except in truncated text, which keeps its
        // text as written.
        if (formatter.AtLineStart() && !truncatable)
            while (position < length && Text[position] == ' ')
                ++position;
        int segmentEnd = position;
        while (segmentEnd < length && !IsLineBreak(Text[segmentEnd]))
            ++segmentEnd;
        // Only spaces were left before the line break or the end of the text. The next pass
        // handles that break or ends the loop.
        if (position >= segmentEnd)
            continue;
        // Truncated text and auto-width layout never wrap. The whole line segment goes into one
        // fragment, and for truncated text the formatter then shortens that line.
        if (truncatable || formatter.AutoWidth()) {
            place(position, segmentEnd - position);
            if (truncatable)
                formatter.TruncateLine();
            position = segmentEnd;
            continue;
        }
        const int room = formatter.RemainingWidth();
        // The last break position whose text (without trailing blanks) fits.
        auto fitting = [&](bool loose) {
            std::vector<int> candidates;
            for (int end = position + 1; end <= segmentEnd; ++end)
                if (end == segmentEnd || CanBreakAt(end, loose))
                    candidates.push_back(end);
            int low = 0, high = int(candidates.size()) - 1, best = 0;
            while (low <= high) {
                const int middle = (low + high) / 2;
                int end = candidates[middle];
                while (end > position && Text[end - 1] == ' ')
                    --end;
                if (widthOf(position, end - position) <= room) {
                    best = candidates[middle];
                    low = middle + 1;
                } else {
                    high = middle - 1;
                }
            }
            return best > position ? best - position : 0;
        };
        // Strict breaks are tried first. When nothing fits after the content already on the line,
        // the text moves to a new line and is tried again. Only at the start of a line does the
        // search fall back to loose breaks, then to single characters.
        int count = fitting(false);
        if (count == 0) {
            if (!formatter.AtLineStart()) {
                // Does not fit behind what the line holds: a new line.
                if (!formatter.NewLine(lineHeight))
                    return;
                continue;
            }
            count = fitting(true);
            if (count == 0) {
                // Not even one word: as many characters as fit, at least one.
                int low = 1, high = segmentEnd - position;
                // At least one character is always placed, even if it is wider than the room, so
                // each pass makes progress.
                count = 1;
                while (low <= high) {
                    const int middle = (low + high) / 2;
                    if (widthOf(position, middle) <= room)
                        count = middle, low = middle + 1;
                    else
                        high = middle - 1;
                }
            }
        }
        // Blanks at the end of a wrapped line take no room; at the end of the run
        // they separate it from the next item.
        int shown = count;
        // Trailing blanks are trimmed only when the line wraps here, and at least one character is
        // kept. Position still moves past the trimmed blanks.
        if (position + count < segmentEnd)
            while (shown > 1 && Text[position + shown - 1] == ' ')
                --shown;
        place(position, shown);
        position += count;
        // A new line is started only when part of the segment is left. A segment that ends at a
        // line break gets its new line from the branch at the top of the loop.
        if (position < segmentEnd && !formatter.NewLine(lineHeight))
            return;
    }
}

TLinkRichTextItem::TLinkRichTextItem(const QString& text, TTextStylePtr style, int flags, const QByteArray& target,
                                     const QString& alternative)
    : TTextRichTextItem(text, std::move(style), flags | tfLink), Target(target), AlternativeText(alternative)
{
}

void TImageRichTextItem::LayOut(TRichTextFormatter& formatter)
{
    // Number 0 (a picture only a provider could load) shows nothing; any other number
    // without a usable picture shows the missing-picture hatch at its default size.
    QSize size;
    if (TImageCache* cache = TImageCache::Instance(); cache && ImageNumber != 0) {
        try {
            size = cache->ImageSize(ImageNumber);
        } catch (const EImageError&) {
        }
        // Without a cache, or with image number 0, the size stays empty (0 by 0). An image error,
        // or an empty size from the cache, falls back to the missing-image dimensions.
        if (size.isEmpty())
            size = QSize(MissingImageWidth, MissingImageHeight);
    }
    // An image wraps only when the line already holds content, the image is wider than the
    // remaining room, and the width is not automatic.
    if (!formatter.AtLineStart() && size.width() > formatter.RemainingWidth() && !formatter.AutoWidth())
        if (!formatter.NewLine(size.height()))
            return;
    formatter.PlaceImage(this, size.width(), size.height());
}

void TSeparatorRichTextItem::LayOut(TRichTextFormatter& formatter)
{
    // A separator always starts on a fresh line, at SeparatorLineHeight.
    if (!formatter.AtLineStart() && !formatter.NewLine(SeparatorLineHeight))
        return;
    formatter.PlaceSeparator(Colour);
}

TUnknownRichTextItem::TUnknownRichTextItem(const QString& alternative, TTextStylePtr style, int flags)
    : shown(alternative, std::move(style), flags & ~tfLink)
{
}
