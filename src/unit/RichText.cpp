#include "RichText.h"

#include "ImageCache.h"
#include "LinkCallback.h"
#include "ToolkitAssertion.h"
#include "ToolkitText.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTextOption>
#include <cmath>

using namespace UnitConstant;

namespace {

bool IsLineBreak(QChar c)
{
    return c == '\r' || c == '\n';
}

bool IsIdeographic(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF66 && u <= 0xFF9F);
}

bool IsRightToLeft(QChar c)
{
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirRLE ||
           direction == QChar::DirRLO;
}

// Rounds a * b / c half away from zero, as the system's multiply-divide does.
int MulDiv(int a, int b, int c)
{
    const qint64 product = qint64(a) * b;
    const qint64 half = c / 2;
    return int(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

// The colour, font style and font a text fragment is drawn with.
struct FragmentLook
{
    QFont Font;
    QColor Colour;
};

FragmentLook LookOf(const TTextRichTextItem& item, bool isLink, bool hovered)
{
    const TTextStyleRec& record = item.Style->Resolved();
    int fontStyle = record.FontStyle;
    TColour colour = record.Colour;
    if (isLink) {
        if (record.Mask & TTextStyleRec::smLinkColour)
            colour = record.LinkColour;
        if (record.Mask & TTextStyleRec::smLinkStyle)
            fontStyle = record.LinkStyle;
        if (hovered) {
            if (record.Mask & TTextStyleRec::smHoverColour)
                colour = record.HoverColour;
            if (record.Mask & TTextStyleRec::smHoverStyle)
                fontStyle = record.HoverStyle;
        }
    }
    return {TTextStyle::MakeFont(record, fontStyle), ToQColor(colour)};
}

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
    if ((item.Flags & tfBlink) && !TCustomRichText::BlinkShowing(QDateTime::currentMSecsSinceEpoch()))
        return;
    const TTextStyleRec& record = item.Style->Resolved();
    const FragmentLook look = LookOf(item, isLink, isLink && item.Hot);
    const QString text = fragment.Shown();
    const bool rightToLeft = item.Flags & tfRightToLeft;
    const int baseline = box.top() + fragment.Ascent;
    painter.save();
    painter.setFont(look.Font);
    if (record.Background != ColourNone)
        painter.fillRect(box, ToQColor(record.Background));
    if ((item.Flags & tfShadow) || record.Shadow) {
        QColor shadow = ToQColor(record.ShadowColour);
        if (record.ShadowAlpha < 255) {
            // Mixed with the background under the middle of the visible part.
            QColor under = Qt::white;
            if (auto* image = dynamic_cast<QImage*>(painter.device())) {
                QRectF visible = QRectF(box);
                if (painter.hasClipping())
                    visible &= painter.clipBoundingRect();
                const QPoint centre = painter.deviceTransform().map(visible.center()).toPoint();
                if (image->rect().contains(centre))
                    under = image->pixelColor(centre);
            }
            const int alpha = record.ShadowAlpha;
            auto mix = [alpha](int pixel, int value) { return ((255 - alpha) * pixel + alpha * value) >> 8; };
            shadow = QColor(mix(under.red(), shadow.red()), mix(under.green(), shadow.green()),
                            mix(under.blue(), shadow.blue()));
        }
        painter.setPen(shadow);
        DrawRun(painter, box.translated(record.ShadowX, record.ShadowY), baseline + record.ShadowY, text, rightToLeft);
    }
    painter.setPen(look.Colour);
    DrawRun(painter, box, baseline, text, rightToLeft);

    // The selected characters of this fragment, in the selection colours.
    const int selectionFrom = std::max(item.SelectionStart, fragment.Start);
    const int selectionTo = std::min(item.SelectionStart + item.SelectionLength, fragment.Start + fragment.Length);
    if (selectionFrom < selectionTo && !rightToLeft) {
        const QFontMetrics metrics(look.Font);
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

// ---------------------------------------------------------------- items

TTextRichTextItem::TTextRichTextItem(const QString& text, TTextStylePtr style, int flags)
    : Text(text), Style(std::move(style)), Flags(flags)
{
    Text.replace('\t', ' ');
    const int length = int(Text.size());
    breaks.resize(length + 1);
    looseBreaks.resize(length + 1);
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
    if (position <= 0 || position > Text.size())
        return false;
    return loose ? looseBreaks.testBit(position) : breaks.testBit(position);
}

QString TTextRichTextItem::PlainText() const
{
    return (Flags & tfNoCopy) ? QString() : Text;
}

void TTextRichTextItem::LayOut(TRichTextFormatter& formatter)
{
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
            position += (Text[position] == '\r' && position + 1 < length && Text[position + 1] == '\n') ? 2 : 1;
            if (!formatter.NewLine(lineHeight))
                return;
            continue;
        }
        if (formatter.AtLineStart() && !truncatable)
            while (position < length && Text[position] == ' ')
                ++position;
        int segmentEnd = position;
        while (segmentEnd < length && !IsLineBreak(Text[segmentEnd]))
            ++segmentEnd;
        if (position >= segmentEnd)
            continue;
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
        if (position + count < segmentEnd)
            while (shown > 1 && Text[position + shown - 1] == ' ')
                --shown;
        place(position, shown);
        position += count;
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
        if (size.isEmpty())
            size = QSize(MissingImageWidth, MissingImageHeight);
    }
    if (!formatter.AtLineStart() && size.width() > formatter.RemainingWidth() && !formatter.AutoWidth())
        if (!formatter.NewLine(size.height()))
            return;
    formatter.PlaceImage(this, size.width(), size.height());
}

void TSeparatorRichTextItem::LayOut(TRichTextFormatter& formatter)
{
    if (!formatter.AtLineStart() && !formatter.NewLine(SeparatorLineHeight))
        return;
    formatter.PlaceSeparator(Colour);
}

TUnknownRichTextItem::TUnknownRichTextItem(const QString& alternative, TTextStylePtr style, int flags)
    : shown(alternative, std::move(style), flags & ~tfLink)
{
}

QString TTextFragment::Shown() const
{
    const QString text = Item->Text.mid(Start, Length);
    return Truncated ? text + QString::fromLatin1(Ellipsis) : text;
}

// ---------------------------------------------------------------- fragments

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

void TRTLinkHyperlink::StateChanged()
{
    // Every fragment of the link hovers with it.
    Fragment.Item->Hot = state != lsNormal;
    if (!fParent) {
        Invalidate();
        return;
    }
    for (TBaseHyperlink* link = fParent->FirstChild; link; link = link->NextSibling)
        if (auto* sibling = dynamic_cast<TRTLinkHyperlink*>(link); sibling && sibling->Fragment.Item == Fragment.Item)
            sibling->Invalidate();
}

QString TRTLinkHyperlink::GetHint() const
{
    const auto* link = dynamic_cast<const TLinkRichTextItem*>(Fragment.Item);
    if (link && !link->AlternativeText.isEmpty())
        return link->AlternativeText;
    return fParent ? fParent->GetHint() : QString();
}

TRTImageHyperlink::TRTImageHyperlink(TImageRichTextItem* item) : Item(item)
{
    if (!item->Target.isEmpty()) {
        SetFlags(lfHot);
        Cursor = Qt::PointingHandCursor;
    }
}

void TRTImageHyperlink::PaintSelf(QPainter& painter)
{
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

void TRectBaseHyperlink::Paint(QPainter& painter)
{
    painter.fillRect(bounds, ToQColor(Colour));
}

// ---------------------------------------------------------------- parser

namespace {

const char* const kFormattingElements[] = {"b",    "i", "u",  "s",   "center", "shadowstyle", "blink",      "font",
                                           "span", "a", "ks", "img", "hl",     "trunc",       "alertmatch", "nocopy"};

bool IsFormatting(const QString& name)
{
    for (const char* element : kFormattingElements)
        if (name == QLatin1String(element))
            return true;
    return false;
}

} // namespace

TRichTextParser::TRichTextParser(TTextStylePtr defaultStyle, int dotsPerInch, bool shadow, bool allowBlinking)
    : defaultStyle(std::move(defaultStyle)), dotsPerInch(dotsPerInch > 0 ? dotsPerInch : DefaultDotsPerInch),
      shadow(shadow), allowBlinking(allowBlinking)
{
    if (!this->defaultStyle)
        this->defaultStyle = TextStyles::Regular();
}

void TRichTextParser::Parse(const QString& text)
{
    Items.clear();
    HasBlinkingItems = RightToLeft = false;
    Accelerator = QChar();
    target.clear();
    alternativeText.clear();
    unknownDepth = -1;
    stack.clear();
    stack.push_back({QString(), defaultStyle, nullptr, iaLeft, shadow ? int(tfShadow) : 0});
    ParseXML(text);
    if (!allowBlinking)
        HasBlinkingItems = false;
}

TColour TRichTextParser::ParseColour(const QString& value)
{
    const QString colour = value.trimmed();
    if (colour.size() != 7 || colour[0] != '#')
        return 0;
    bool ok = false;
    const uint rgb = colour.mid(1).toUInt(&ok, 16);
    return ok ? Rgb(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)) : 0;
}

int TRichTextParser::ApplyFontSize(int currentPixels, const QString& value, int dotsPerInch)
{
    QString size = value.trimmed().toLower();
    const bool pixels = size.endsWith("px");
    if (pixels)
        size.chop(2);
    const bool relative = size.startsWith('+') || size.startsWith('-');
    bool ok = false;
    const int number = size.toInt(&ok);
    if (!ok || std::abs(number) > 1000)
        return currentPixels;
    const int amount = pixels ? number : MulDiv(number, dotsPerInch, PointsPerInch);
    return std::clamp(relative ? currentPixels + amount : amount, 1, 400);
}

TLocalTextStyle& TRichTextParser::LocalStyle()
{
    Entry& top = stack.back();
    if (!top.Local) {
        top.Local = std::make_shared<TLocalTextStyle>(*top.Style);
        top.Style = top.Local;
    }
    return *top.Local;
}

template <typename Item> Item* TRichTextParser::Add(std::unique_ptr<Item> item)
{
    item->Alignment = stack.back().Alignment;
    Item* raw = item.get();
    Items.push_back(std::move(item));
    return raw;
}

void TRichTextParser::AddTextItem(const QString& text)
{
    if (text.isEmpty() || unknownDepth >= 0)
        return;
    const Entry& top = stack.back();
    int flags = top.Flags;
    if (QGuiApplication::isRightToLeft() && std::any_of(text.begin(), text.end(), IsRightToLeft)) {
        flags |= tfRightToLeft;
        RightToLeft = true;
    }
    if (flags & tfBlink)
        HasBlinkingItems = true;
    if (!target.isEmpty())
        Add(std::make_unique<TLinkRichTextItem>(text, top.Style, flags, target, alternativeText));
    else
        Add(std::make_unique<TTextRichTextItem>(text, top.Style, flags));
}

QString TRichTextParser::Text(const QString& text)
{
    AddTextItem(text);
    return {};
}

void TRichTextParser::StartElement(const QString& elementName, const QStringList& attributes)
{
    const QString name = elementName.toLower();
    if (name.isEmpty() || unknownDepth >= 0)
        return;
    if (!IsFormatting(name)) {
        bool hasAlternative = false;
        const QString alternative = AttributeValue(attributes, "alt", &hasAlternative);
        if (hasAlternative && name != "br" && name != "hr") {
            unknownDepth = Depth();
            unknownAlternative = alternative;
        }
        return;
    }
    Entry entry = stack.back();
    entry.Tag = name;
    entry.Local.reset();
    stack.push_back(entry);
    Entry& top = stack.back();
    auto attribute = [&](const char* key, bool* found = nullptr) {
        return AttributeValue(attributes, QLatin1String(key), found);
    };
    auto addStyle = [&](int bits) {
        TLocalTextStyle& local = LocalStyle();
        local.Edit().FontStyle |= bits;
        local.Edit().Mask |= TTextStyleRec::smFontStyle;
        local.Commit();
    };
    auto setBackground = [&](TColour colour) {
        TLocalTextStyle& local = LocalStyle();
        local.Edit().Background = colour;
        local.Edit().Mask |= TTextStyleRec::smBackground;
        local.Commit();
    };
    auto setColour = [&](TColour colour) {
        TLocalTextStyle& local = LocalStyle();
        local.Edit().Colour = colour;
        local.Edit().Mask |= TTextStyleRec::smColour;
        local.Commit();
    };
    auto applyClass = [&]() {
        bool found = false;
        const QString className = attribute("class", &found);
        if (!found)
            return;
        if (auto predefined = TextStyles::ByName(className)) {
            top.Style = predefined;
            top.Local.reset();
        }
    };

    if (name == "b")
        addStyle(fsBold);
    else if (name == "i")
        addStyle(fsItalic);
    else if (name == "u" || name == "ks")
        addStyle(fsUnderline);
    else if (name == "s")
        addStyle(fsStrikeOut);
    else if (name == "center")
        top.Alignment = iaCenter;
    else if (name == "trunc")
        top.Flags |= attribute("full").compare("yes", Qt::CaseInsensitive) == 0 ? tfTruncWhole : tfTruncEllipsis;
    else if (name == "shadowstyle")
        top.Flags |= tfShadow;
    else if (name == "nocopy")
        top.Flags |= tfNoCopy;
    else if (name == "blink")
        top.Flags |= tfBlink;
    else if (name == "hl") {
        setBackground(HighlightColour);
        setColour(0);
    } else if (name == "alertmatch")
        setBackground(TColour(AlertMatchColour));
    else if (name == "span") {
        applyClass();
        const QString align = attribute("align").toLower();
        if (align == "left")
            top.Alignment = iaLeft;
        else if (align == "right")
            top.Alignment = iaRight;
        else if (align == "center")
            top.Alignment = iaCenter;
        if (attribute("nocopy").compare("true", Qt::CaseInsensitive) == 0)
            top.Flags |= tfNoCopy;
        bool found = false;
        const QString background = attribute("bgcolor", &found);
        if (found)
            setBackground(ParseColour(background));
    } else if (name == "a") {
        applyClass();
        bool found = false;
        const QString href = attribute("href", &found);
        if (found) {
            target = href.toUtf8();
            alternativeText.clear();
            if (href.startsWith("skype:", Qt::CaseInsensitive))
                alternativeText = attribute("alt");
        }
    } else if (name == "font") {
        bool found = false;
        const QString colour = attribute("color", &found);
        if (found)
            setColour(ParseColour(colour));
        const QString size = attribute("size", &found);
        if (found) {
            TLocalTextStyle& local = LocalStyle();
            const int current = local.Resolved().Size > 0 ? local.Resolved().Size : 11;
            local.Edit().Size = ApplyFontSize(current, size, dotsPerInch);
            local.Edit().Mask |= TTextStyleRec::smSize;
            local.Commit();
        }
    }
}

QString TRichTextParser::EndElement(const QString& elementName, const QStringList& attributes, const QString& text)
{
    const QString name = elementName.toLower();
    if (name.isEmpty()) {
        AddTextItem(text);
        return {};
    }
    if (unknownDepth >= 0) {
        if (Depth() == unknownDepth) {
            unknownDepth = -1;
            const Entry& top = stack.back();
            auto item = std::make_unique<TUnknownRichTextItem>(unknownAlternative, top.Style, top.Flags);
            Add(std::move(item));
        }
        return {};
    }
    if (name == "br")
        return QStringLiteral("\r\n");
    if (name == "hr") {
        auto separator = std::make_unique<TSeparatorRichTextItem>();
        separator->Colour = ParseColour(AttributeValue(attributes, "color"));
        Add(std::move(separator));
        return {};
    }
    if (!IsFormatting(name)) {
        AddTextItem(text);
        return {};
    }
    if (name == "img") {
        auto image = std::make_unique<TImageRichTextItem>();
        bool hasId = false;
        const QString id = AttributeValue(attributes, "id", &hasId);
        // A picture named by "src" needs a picture provider, and the program installs none.
        image->ImageNumber = hasId ? TImageCache::ImageByName(id) : 0;
        image->Target = AttributeValue(attributes, "href").toUtf8();
        image->AlternativeText = AttributeValue(attributes, "alt");
        image->VerticalShift = std::clamp(AttributeValue(attributes, "vshift").toInt(), -1000, 1000);
        Add(std::move(image));
    } else {
        if (name == "ks" && !text.isEmpty())
            Accelerator = text[0].toUpper();
        AddTextItem(text);
    }
    if (name == "a") {
        target.clear();
        alternativeText.clear();
    }
    ToolkitCheck(stack.size() > 1 && stack.back().Tag == name, "Assertion failure (style stack)");
    stack.pop_back();
    return {};
}

// ---------------------------------------------------------------- formatter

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
        ascent = std::max(ascent, placed.Ascent + placed.Raise);
        descent = std::max(descent, placed.Descent - placed.Raise);
    }
    const int lineHeight = std::max(minLineHeight, ascent + descent);
    const int baseline = top + ascent;
    const int alignment = line.front().Alignment;
    const int free = (options & roAutoWidth) ? 0 : width - lineWidth;
    int x = alignment == iaRight ? free : alignment == iaCenter ? free / 2 : 0;
    const bool mirrored = options & roRightToLeft;
    std::vector<TBaseHyperlink*> links;
    for (const Placed& placed : line) {
        const int fragmentHeight = placed.Ascent + placed.Descent;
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
        if (top >= height - lineSpacing || freeHeight < 2 * std::max(1, nextHeight)) {
            full = true;
            return false;
        }
    }
    return true;
}

void TRichTextFormatter::Finish()
{
    FinishLine();
    finished = true;
}

// ---------------------------------------------------------------- rich text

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
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : DefaultDotsPerInch;
}

void TCustomRichText::SetOptions(int value)
{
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
    Clear();
    items.clear();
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
    const QString text = QString::fromUtf8(target);
    if (OnLinkClick)
        OnLinkClick(this, text);
    else
        CallGlobalLinkHandler(text, trust);
}
