/*
 * Builds named text styles and the editable local copies made from them. Each style holds its own
 * record, whose mask bits say which fields it sets. Resolve lays those fields over the parent's
 * resolved record and builds the font from the result. Predefined styles are looked up by slot or
 * by name, and each is built from its definition the first time it is requested. Building one can
 * request its parent slot, so the table lock is re-entrant. A local style flattens a resolved
 * record into a standalone style that the parser edits and re-resolves.
 */
#include "TextStyles.h"

#include "ToolkitText.h"

#include <QHash>
#include <array>
#include <mutex>

using namespace UnitConstant;

QFont TTextStyle::MakeFont(const TTextStyleRec& record, int fontStyle)
{
    // An empty font name falls back to ToolkitFontName. A size that is not positive becomes 11
    // pixels, and the pixel size is never below 1.
    QFont result(record.FontName.isEmpty() ? QString::fromLatin1(ToolkitFontName) : record.FontName);
    result.setPixelSize(std::max(1, record.Size > 0 ? record.Size : 11));
    ApplyFontStyles(result, fontStyle);
    return result;
}

void TTextStyle::Resolve(const TTextStyleRec* parentResolved)
{
    using R = TTextStyleRec;
    // Without a parent, the fields the mask leaves unset keep the record's default values.
    resolved = parentResolved ? *parentResolved : own;
    const quint16 mask = own.Mask;
    if (mask & R::smFontName)
        resolved.FontName = own.FontName;
    if (mask & R::smSize)
        resolved.Size = own.Size;
    // Size deltas add up along the chain. When the parent has an absolute size and this style does
    // not set one, the delta is applied to it. For Small on Regular: Size 11 plus a delta of -2
    // resolves to Size 9 with SizeDelta -2.
    if (mask & R::smSizeDelta) {
        const bool parentDelta = parentResolved && (parentResolved->Mask & R::smSizeDelta);
        const bool parentSize = parentResolved && (parentResolved->Mask & R::smSize);
        resolved.SizeDelta = parentDelta ? parentResolved->SizeDelta + own.SizeDelta : own.SizeDelta;
        if (parentSize && !(mask & R::smSize))
            resolved.Size = parentResolved->Size + own.SizeDelta;
    }
    if (mask & R::smFontStyle)
        resolved.FontStyle = own.FontStyle;
    if (mask & R::smColour)
        resolved.Colour = own.Colour;
    if (mask & R::smBackground)
        resolved.Background = own.Background;
    if (mask & R::smLinkColour)
        resolved.LinkColour = own.LinkColour;
    if (mask & R::smLinkStyle)
        resolved.LinkStyle = own.LinkStyle;
    if (mask & R::smHoverColour)
        resolved.HoverColour = own.HoverColour;
    if (mask & R::smHoverStyle)
        resolved.HoverStyle = own.HoverStyle;
    if (mask & R::smShadow)
        resolved.Shadow = own.Shadow;
    if (mask & R::smShadowColour)
        resolved.ShadowColour = own.ShadowColour;
    if (mask & R::smShadowOffset) {
        resolved.ShadowX = own.ShadowX;
        resolved.ShadowY = own.ShadowY;
    }
    if (mask & R::smShadowAlpha)
        resolved.ShadowAlpha = own.ShadowAlpha;
    // The resolved mask is the union with the parent's mask, so children inherit the parent's
    // bits. LookOf and later Resolve calls rely on this.
    resolved.Mask = quint16((parentResolved ? parentResolved->Mask : 0) | mask);
    resolved.Parent = own.Parent;
    font = MakeFont(resolved, resolved.FontStyle);
}

TPredefTextStyle::TPredefTextStyle(int slot, const QString& name, const TTextStyleRec& record) : slot(slot), name(name)
{
    own = record;
    const TTextStyleRec* parent = nullptr;
    std::shared_ptr<const TPredefTextStyle> parentStyle;
    // A parent of 0, or a parent equal to this style's own slot, leaves the style without a
    // parent. parentStyle keeps the parent alive while its resolved record is read.
    if (record.Parent > 0 && record.Parent != slot) {
        parentStyle = TextStyles::BySlot(record.Parent);
        if (parentStyle)
            parent = &parentStyle->Resolved();
    }
    Resolve(parent);
}

TLocalTextStyle::TLocalTextStyle(const TTextStyle& base)
{
    // The local style starts from the base's resolved record, with its merged mask and no parent.
    // Resolving it again therefore reproduces the same style on its own.
    own = base.Resolved();
    own.Parent = 0;
    Resolve(nullptr);
}

void TLocalTextStyle::Commit()
{
    // Recomputes the resolved record and the font from own, after edits to the record. The parser
    // calls it after each batch of edits.
    Resolve(nullptr);
}

namespace {

using R = TTextStyleRec;

// A record builder: each call sets a field and its mask bit.
struct Def
{
    TTextStyleRec r;
    // Setting a parent sets no mask bit. Parent is a slot number, and 0 means none.
    Def& parent(int slot) { return r.Parent = quint8(slot), *this; }
    Def& font(const char* name) { return r.FontName = QString::fromLatin1(name), r.Mask |= R::smFontName, *this; }
    Def& size(int pixels) { return r.Size = pixels, r.Mask |= R::smSize, *this; }
    Def& delta(int pixels) { return r.SizeDelta = pixels, r.Mask |= R::smSizeDelta, *this; }
    Def& style(int bits) { return r.FontStyle = bits, r.Mask |= R::smFontStyle, *this; }
    Def& colour(TColour c) { return r.Colour = c, r.Mask |= R::smColour, *this; }
    Def& background(TColour c) { return r.Background = c, r.Mask |= R::smBackground, *this; }
    Def& link(TColour c, int bits)
    {
        return r.LinkColour = c, r.LinkStyle = bits, r.Mask |= R::smLinkColour | R::smLinkStyle, *this;
    }
    Def& hover(TColour c, int bits)
    {
        return r.HoverColour = c, r.HoverStyle = bits, r.Mask |= R::smHoverColour | R::smHoverStyle, *this;
    }
    Def& shadow(bool on, TColour c, int x, int y, int alpha)
    {
        r.Shadow = on;
        r.ShadowColour = c;
        r.ShadowX = x;
        r.ShadowY = y;
        r.ShadowAlpha = quint8(alpha);
        // The shadow is always set as a whole, with all four of its mask bits.
        r.Mask |= R::smShadow | R::smShadowColour | R::smShadowOffset | R::smShadowAlpha;
        return *this;
    }
};

// Splits a 0xRRGGBB value into its channels for Rgb.
constexpr TColour Hex(quint32 rgb)
{
    return Rgb(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// An entry's index is its slot number. Slot 0 is empty and never used: lookups start at 1 and
// BySlot rejects 0. Regular must stay at slot 1, which TextStyles::Regular relies on.
const char* const kNames[TextStyles::SlotCount] = {
    "",
    "Regular",
    "RegularMedium",
    "RegularBlackLink",
    "RegularBold",
    "RegularBoldInvert",
    "RegularBoldAlternative",
    "RegularLight",
    "RegularLighter",
    "RegularDisabled",
    "RegularInvert",
    "RegularInvertLighter",
    "RegularRed",
    "DialpadDisplay",
    "DialpadDisplayPlaceholderLarge",
    "DialpadDisplayPlaceholderMedium",
    "DialpadDisplayLarge",
    "DialpadDisplayMedium",
    "TransferStatus",
    "ContactSelected",
    "MoodBlue",
    "MoodOrange",
    "Small",
    "HistoryScale",
    "SmallMedium",
    "SmallLight",
    "SmallDisabled",
    "SmallInvert",
    "HeadingAlternative",
    "Heading",
    "MediumHeading",
    "MediumHeadingLight",
    "MediumHeadingDown",
    "MediumHeadingDisabled",
    "HeadingAlternativeLight",
    "MediumHeadingInvert",
    "HeadingInvert",
    "HeadingLight",
    "HeadingLightDisabled",
    "SecondaryHeading",
    "SecondaryHeadingLight",
    "SecondaryHeadingInvert",
    "ProfileHeading",
    "LightHeading",
    "SubHeading",
    "ChatBody",
    "ChatBodyGray",
    "ChatBodyBlue",
    "ChatHistory",
    "ChatTime",
    "ChatTimeGray",
    "ChatPosterMe",
    "ChatPosterOther",
    "ChatPosterHighlight",
    "ChatPosterGray",
    "ChatPosterCompactMe",
    "ChatPosterCompactOther",
    "ChatPosterCompactGray",
    "CallToolbar",
    "CallToolbarInvert",
    "CallToolbarRed",
    "ButtonHugeAction",
    "ButtonHugeText",
    "ButtonBigText",
    "ButtonBigAction",
    "ButtonBigActionGreenDisabled",
    "ButtonMediumText",
    "ButtonMediumTextLarge",
    "ButtonMediumTextInvert",
    "ButtonMediumAction",
    "ButtonMediumActionDisabled",
    "ButtonMediumNr",
    "ButtonSmallAction",
    "ButtonCallToolbar",
    "ButtonCallToolbarActive",
    "ButtonSmallText",
    "ButtonLauncher",
    "GreenButtonHugeAction",
};

int SlotOf(const char* name)
{
    // An unknown name gives slot 0, which means no parent.
    for (int slot = 1; slot < TextStyles::SlotCount; ++slot)
        if (qstrcmp(kNames[slot], name) == 0)
            return slot;
    return 0;
}

// Styles are matched by name in order. Exact rows come first, then family checks on prefixes and
// substrings. Within a family, later checks override earlier ones: "HeadingLightDisabled" starts
// from Heading, takes the light colour, then ends with the disabled colour.
TTextStyleRec Definition(int slot)
{
    const TColour white = Hex(0xFFFFFF), black = Hex(0x000000), blue = Hex(0x0066FF), dark = Hex(0x333333);
    const int bold = fsBold, underline = fsUnderline;
    const QString name = QString::fromLatin1(kNames[slot]);
    // A row built with on() sets only a parent and the fields it changes. Everything else is
    // inherited when the style is resolved.
    auto on = [](const char* base) { return Def().parent(SlotOf(base)); };

    // The rows the program's own texts name.
    if (name == "Regular")
        return Def()
            .font("Tahoma")
            .size(11)
            .style(0)
            .colour(black)
            .background(ColourNone)
            .link(blue, 0)
            .hover(blue, underline)
            .shadow(false, white, 1, 0, 255)
            .r;
    if (name == "RegularRed")
        return on("Regular").style(bold).colour(Hex(0xFF0000)).r;
    if (name == "MediumHeading")
        return Def()
            .font("Arial")
            .size(13)
            .style(bold)
            .colour(dark)
            .background(ColourNone)
            .link(dark, bold)
            .hover(dark, bold)
            .shadow(false, white, 0, 1, 150)
            .r;
    if (name == "Heading")
        return Def()
            .font("Arial")
            .size(18)
            .style(bold)
            .colour(dark)
            .background(ColourNone)
            .link(blue, underline)
            .hover(Hex(0x40C3F4), 0)
            .shadow(false, white, 0, 1, 150)
            .r;
    if (name == "Small")
        return on("Regular").delta(-2).r;
    if (name == "ButtonHugeAction")
        return Def()
            .font("Arial")
            .size(20)
            .style(0)
            .colour(white)
            .background(ColourNone)
            .link(white, 0)
            .hover(white, underline)
            .shadow(true, black, 0, -1, 50)
            .r;
    if (name == "GreenButtonHugeAction")
        return on("ButtonHugeAction").shadow(true, Hex(0x87C80A), 0, -1, 100).r;

    // The rest in the same family: variants of the rows above.
    const TColour light = Hex(0x666666), lighter = Hex(0x999999), disabled = Hex(0xAAAAAA);
    if (name == "RegularMedium")
        return on("Regular").size(12).r;
    if (name == "RegularBlackLink")
        return on("Regular").link(black, 0).hover(black, underline).r;
    if (name == "RegularBold")
        return on("Regular").style(bold).r;
    if (name == "RegularBoldInvert")
        return on("RegularBold").colour(white).link(white, bold).hover(white, bold | underline).r;
    if (name == "RegularBoldAlternative")
        return on("RegularBold").colour(blue).r;
    if (name == "RegularLight")
        return on("Regular").colour(light).r;
    if (name == "RegularLighter")
        return on("Regular").colour(lighter).r;
    if (name == "RegularDisabled")
        return on("Regular").colour(disabled).link(disabled, 0).hover(disabled, 0).r;
    if (name == "RegularInvert")
        return on("Regular").colour(white).link(white, 0).hover(white, underline).r;
    if (name == "RegularInvertLighter")
        return on("RegularInvert").colour(Hex(0xDDDDDD)).r;
    // The Dialpad rows have no parent. "Large" is checked before "Medium", so
    // "DialpadDisplayPlaceholderLarge" gets size 26 and the lighter colour.
    if (name.startsWith("DialpadDisplay")) {
        Def def = Def().font("Arial").size(20).colour(dark).background(ColourNone).shadow(false, white, 0, 1, 150);
        if (name.contains("Large"))
            def.size(26);
        else if (name.contains("Medium"))
            def.size(16);
        if (name.contains("Placeholder"))
            def.colour(lighter);
        return def.r;
    }
    if (name == "TransferStatus")
        return on("Small").colour(light).r;
    if (name == "ContactSelected")
        return on("RegularBold").colour(white).r;
    if (name == "MoodBlue")
        return on("Regular").style(fsItalic).colour(Hex(0x0F6CBD)).r;
    if (name == "MoodOrange")
        return on("Regular").style(fsItalic).colour(Hex(0xE07B00)).r;
    if (name == "HistoryScale" || name == "SmallLight")
        return on("Small").colour(light).r;
    if (name == "SmallMedium")
        return on("Small").style(bold).r;
    if (name == "SmallDisabled")
        return on("Small").colour(disabled).r;
    if (name == "SmallInvert")
        return on("Small").colour(white).link(white, 0).hover(white, underline).r;
    // "SecondaryHeadingLight" first starts from Heading, is then replaced by MediumHeading at size
    // 14, and then takes the light colour. "LightHeading" is Heading without bold and keeps its
    // own colour.
    if (name.contains("Heading")) {
        Def def = on(name.startsWith("Medium") ? "MediumHeading" : "Heading");
        if (name.startsWith("Secondary") || name == "SubHeading" || name == "ProfileHeading")
            def = on("MediumHeading").size(name == "ProfileHeading" ? 16 : 14);
        if (name == "LightHeading")
            def = on("Heading").style(0);
        if (name.contains("Alternative"))
            def.colour(blue);
        if (name.contains("Light") && name != "LightHeading")
            def.colour(light);
        if (name.contains("Disabled"))
            def.colour(disabled);
        if (name.contains("Invert"))
            def.colour(white).link(white, bold).hover(white, bold | underline);
        if (name.contains("Down"))
            def.shadow(true, white, 0, 1, 150);
        return def.r;
    }
    if (name.startsWith("ChatBody") || name == "ChatHistory") {
        Def def = on("Regular").size(12);
        if (name == "ChatBodyGray" || name == "ChatHistory")
            def.colour(lighter);
        if (name == "ChatBodyBlue")
            def.colour(Hex(0x0F6CBD));
        return def.r;
    }
    if (name.startsWith("ChatTime"))
        return on("Small").colour(name == "ChatTimeGray" ? lighter : light).r;
    if (name.startsWith("ChatPoster")) {
        // Compact posters start from SmallMedium instead of RegularBold. The colour is chosen by
        // the name's suffix.
        Def def = on("RegularBold");
        if (name.contains("Compact"))
            def = on("SmallMedium");
        if (name.endsWith("Me"))
            def.colour(Hex(0x2F7CF6));
        if (name.endsWith("Other"))
            def.colour(dark);
        if (name.endsWith("Highlight"))
            def.colour(Hex(0xE07B00));
        if (name.endsWith("Gray"))
            def.colour(lighter);
        return def.r;
    }
    // Names starting with "ButtonCallToolbar" are caught here, before the general Button branch.
    if (name.startsWith("CallToolbar") || name.startsWith("ButtonCallToolbar")) {
        Def def = on("Small");
        if (name.contains("Invert") || name == "ButtonCallToolbarActive")
            def.colour(white).link(white, 0).hover(white, underline);
        if (name.contains("Red"))
            def.colour(Hex(0xE5484D));
        return def.r;
    }
    // Button rows have no parent. "Large" overrides any earlier size with 15. "Disabled" comes
    // after "Action", so "ButtonBigActionGreenDisabled" keeps the action shadow but takes the
    // disabled colours.
    if (name.startsWith("Button")) {
        Def def = Def()
                      .font("Arial")
                      .size(13)
                      .style(0)
                      .colour(dark)
                      .background(ColourNone)
                      .link(dark, 0)
                      .hover(dark, underline);
        if (name.contains("Huge"))
            def.size(20);
        else if (name.contains("Big"))
            def.size(16);
        else if (name.contains("Small") || name == "ButtonLauncher")
            def.size(11);
        if (name.contains("Large"))
            def.size(15);
        if (name.contains("Action"))
            def.colour(white).link(white, 0).hover(white, underline).shadow(true, black, 0, -1, 50);
        if (name.contains("Invert"))
            def.colour(white).link(white, 0).hover(white, underline);
        if (name.contains("Disabled"))
            def.colour(Hex(0xDDDDDD)).link(Hex(0xDDDDDD), 0).hover(Hex(0xDDDDDD), 0);
        if (name == "ButtonMediumNr")
            def.style(bold);
        return def.r;
    }
    // Any name not matched above resolves as Regular.
    return on("Regular").r;
}

struct Table
{
    // Entries are filled in lazily by BySlot. byName maps each lowercased name to its slot.
    std::array<std::shared_ptr<const TPredefTextStyle>, TextStyles::SlotCount> entries;
    QHash<QString, int> byName;
};

Table& Styles()
{
    static Table table;
    static std::once_flag once;
    // The name index is filled exactly once, even if several threads ask at the same time. The
    // entries are filled later, under StylesLock.
    std::call_once(once, [] {
        for (int slot = 1; slot < TextStyles::SlotCount; ++slot)
            table.byName.insert(QString::fromLatin1(kNames[slot]).toLower(), slot);
    });
    return table;
}

std::recursive_mutex& StylesLock()
{
    // The lock is recursive because building a style runs the TPredefTextStyle constructor, which
    // calls BySlot for its parent while the lock is still held.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

namespace TextStyles {

std::shared_ptr<const TPredefTextStyle> BySlot(int slot)
{
    if (slot <= 0 || slot >= SlotCount)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(StylesLock());
    Table& table = Styles();
    // Each slot is built on its first request. Every later call returns the same shared style.
    if (!table.entries[slot])
        table.entries[slot] =
            std::make_shared<const TPredefTextStyle>(slot, QString::fromLatin1(kNames[slot]), Definition(slot));
    return table.entries[slot];
}

std::shared_ptr<const TPredefTextStyle> ByName(const QString& name)
{
    // The lookup ignores case and surrounding blanks. An unknown name maps to slot 0, which gives
    // null.
    return BySlot(Styles().byName.value(name.trimmed().toLower(), 0));
}

std::shared_ptr<const TPredefTextStyle> Regular()
{
    // Slot 1 is "Regular" in kNames.
    return BySlot(1);
}

} // namespace TextStyles
