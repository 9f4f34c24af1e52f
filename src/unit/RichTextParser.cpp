/*
 * Turns the XML tokenizer's element and text events into a flat list of rich text items. A stack
 * of entries mirrors the open formatting elements. Each entry inherits its parent's style,
 * alignment and flags, and makes its own copy of the style only when it first edits it. A text
 * item takes the top entry's style at the moment its text arrives. Link state is kept in members
 * while an "a" element is open. An unknown element with "alt" text swallows its contents and
 * becomes one item that shows that text. Parse resets all of this state before each run.
 */
#include "RichTextParser.h"

#include "ImageCache.h"
#include "ToolkitAssertion.h"
#include "ToolkitText.h"

#include <QGuiApplication>
#include <algorithm>

using namespace UnitConstant;

namespace {

bool IsRightToLeft(QChar c)
{
    // Right-to-left means a strong right-to-left or Arabic letter, or a right-to-left embedding or
    // override control.
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirRLE ||
           direction == QChar::DirRLO;
}

// Rounds a * b / c half away from zero, as the system's multiply-divide does.
int MulDiv(int a, int b, int c)
{
    const qint64 product = qint64(a) * b;
    const qint64 half = c / 2;
    // Rounding is applied to the magnitude, then the sign is restored. For 7 * 3 / 2, 10.5 becomes
    // 11; for -7 * 3 / 2, -10.5 becomes -11.
    return int(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

// Only these elements are pushed onto the style stack. Any other element is either ignored or,
// when it has "alt", shown by its alternative text.
const char* const kFormattingElements[] = {"b",    "i", "u",  "s",   "center", "shadowstyle", "blink",      "font",
                                           "span", "a", "ks", "img", "hl",     "trunc",       "alertmatch", "nocopy"};

bool IsFormatting(const QString& name)
{
    // Names arrive already lowercased, so the comparison is exact.
    for (const char* element : kFormattingElements)
        if (name == QLatin1String(element))
            return true;
    return false;
}

} // namespace

// A DPI that is zero or negative falls back to DefaultDotsPerInch. A null default style falls back
// to the Regular predefined style.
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
    // The base entry has no tag. Its flags start with tfShadow when the parser was built with
    // shadow. EndElement's stack check never pops this entry.
    stack.push_back({QString(), defaultStyle, nullptr, iaLeft, shadow ? int(tfShadow) : 0});
    ParseXML(text);
    // When blinking is not allowed, items keep their tfBlink flag, but the parser-wide flag is
    // cleared.
    if (!allowBlinking)
        HasBlinkingItems = false;
}

TColour TRichTextParser::ParseColour(const QString& value)
{
    const QString colour = value.trimmed();
    // Only a '#' followed by six characters is accepted, and those must parse as hex. For example,
    // "#102030" gives Rgb(0x10, 0x20, 0x30). Anything else gives 0.
    if (colour.size() != 7 || colour[0] != '#')
        return 0;
    bool ok = false;
    const uint rgb = colour.mid(1).toUInt(&ok, 16);
    return ok ? Rgb(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)) : 0;
}

int TRichTextParser::ApplyFontSize(int currentPixels, const QString& value, int dotsPerInch)
{
    // The value is read as pixels when it ends in "px", otherwise as points scaled by DPI. A
    // leading sign makes it relative. For example, "12px" gives 12, and "-3px" on 15 gives 12.
    QString size = value.trimmed().toLower();
    const bool pixels = size.endsWith("px");
    if (pixels)
        size.chop(2);
    const bool relative = size.startsWith('+') || size.startsWith('-');
    bool ok = false;
    const int number = size.toInt(&ok);
    // A value that is not a number, such as "px" alone, or whose magnitude is over 1000, leaves
    // the size unchanged.
    if (!ok || std::abs(number) > 1000)
        return currentPixels;
    const int amount = pixels ? number : MulDiv(number, dotsPerInch, PointsPerInch);
    // The result is kept between 1 and 400 pixels.
    return std::clamp(relative ? currentPixels + amount : amount, 1, 400);
}

TLocalTextStyle& TRichTextParser::LocalStyle()
{
    Entry& top = stack.back();
    // This is copy on write. The first edit on an entry copies its current style into a local
    // style, and Style then points at that copy. StartElement resets Local on each pushed entry,
    // so a child's edits never change the copy its parent's text uses.
    if (!top.Local) {
        top.Local = std::make_shared<TLocalTextStyle>(*top.Style);
        top.Style = top.Local;
    }
    return *top.Local;
}

template <typename Item> Item* TRichTextParser::Add(std::unique_ptr<Item> item)
{
    // The item's alignment is taken from the top entry when it is added. The returned pointer
    // stays owned by Items.
    item->Alignment = stack.back().Alignment;
    Item* raw = item.get();
    Items.push_back(std::move(item));
    return raw;
}

void TRichTextParser::AddTextItem(const QString& text)
{
    // Text inside an element that is being shown by its "alt" is dropped, as is empty text.
    if (text.isEmpty() || unknownDepth >= 0)
        return;
    const Entry& top = stack.back();
    int flags = top.Flags;
    // The right-to-left flag is set only when the application's layout is right-to-left and the
    // text contains at least one right-to-left character. It also marks the whole parse as
    // right-to-left.
    if (QGuiApplication::isRightToLeft() && std::any_of(text.begin(), text.end(), IsRightToLeft)) {
        flags |= tfRightToLeft;
        RightToLeft = true;
    }
    if (flags & tfBlink)
        HasBlinkingItems = true;
    // A link item is made whenever a non-empty href is in effect, so text in elements nested
    // inside "a" also becomes link text. An "a" with an empty href gives plain text.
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
    // While an unknown element is being skipped, nested start tags are neither handled nor pushed.
    // EndElement matches this by returning before it pops.
    if (name.isEmpty() || unknownDepth >= 0)
        return;
    if (!IsFormatting(name)) {
        bool hasAlternative = false;
        const QString alternative = AttributeValue(attributes, "alt", &hasAlternative);
        // Only an unknown element with an "alt" attribute swallows its contents. The depth is
        // recorded so EndElement knows which end tag closes it. Unknown elements are never pushed.
        if (hasAlternative && name != "br" && name != "hr") {
            unknownDepth = Depth();
            unknownAlternative = alternative;
        }
        return;
    }
    // The new entry starts as a copy of its parent, without the parent's local style, so
    // LocalStyle will make a fresh copy.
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
        // Style bits are ORed in, so "b" inside "i" gives bold italic.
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
        // A known class replaces the whole inherited style, including edits made by enclosing
        // elements. An unknown class keeps the inherited style.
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
            // A link keeps the "alt" attribute as its hint only for hrefs with the scheme tested
            // here. Every other link has an empty hint.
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
            // A size that is not positive is read as 11 pixels before a relative size is applied,
            // the same default MakeFont uses.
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
    // An event without a name carries plain text.
    if (name.isEmpty()) {
        AddTextItem(text);
        return {};
    }
    if (unknownDepth >= 0) {
        // Only the end tag at the recorded depth closes the skipped element. It adds a single item
        // with that element's "alt" text, in the style at that point.
        if (Depth() == unknownDepth) {
            unknownDepth = -1;
            const Entry& top = stack.back();
            auto item = std::make_unique<TUnknownRichTextItem>(unknownAlternative, top.Style, top.Flags);
            Add(std::move(item));
        }
        return {};
    }
    // "br" adds no item. It returns a CR LF pair as its result text, and text layout breaks the
    // line at CR LF.
    if (name == "br")
        return QStringLiteral("\r\n");
    // "hr" is never pushed, so it returns before the stack pop. A missing or malformed color gives
    // colour 0.
    if (name == "hr") {
        auto separator = std::make_unique<TSeparatorRichTextItem>();
        separator->Colour = ParseColour(AttributeValue(attributes, "color"));
        Add(std::move(separator));
        return {};
    }
    // Text in an element that is not a formatting element is added in the current style, with no
    // pop, since nothing was pushed for it.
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
        // A vshift that is not a number reads as 0. Any value is kept between -1000 and 1000.
        image->VerticalShift = std::clamp(AttributeValue(attributes, "vshift").toInt(), -1000, 1000);
        Add(std::move(image));
    } else {
        // The accelerator is the first character of the "ks" text, in upper case. A later "ks"
        // replaces an earlier one.
        if (name == "ks" && !text.isEmpty())
            Accelerator = text[0].toUpper();
        // The element's own text is added before its entry is popped, so it gets the element's
        // style and flags.
        AddTextItem(text);
    }
    // The link ends with its "a", after its text has been added.
    if (name == "a") {
        target.clear();
        alternativeText.clear();
    }
    // The top entry must be the element that is closing, and the base entry must never be popped.
    ToolkitCheck(stack.size() > 1 && stack.back().Tag == name, "Assertion failure (style stack)");
    stack.pop_back();
    return {};
}
