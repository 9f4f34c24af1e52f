#pragma once

#include "UnitConstants.h"

#include <QFont>
#include <QString>
#include <memory>

// One style record; the mask says which fields the record sets.
struct TTextStyleRec
{
    enum TMaskBit : quint16 {
        smFontName = 1 << 0,
        smSize = 1 << 1,
        smSizeDelta = 1 << 2,
        smFontStyle = 1 << 3,
        smColour = 1 << 4,
        smBackground = 1 << 5,
        smLinkColour = 1 << 6,
        smLinkStyle = 1 << 7,
        smHoverColour = 1 << 8,
        smHoverStyle = 1 << 9,
        smShadow = 1 << 12,
        smShadowColour = 1 << 13,
        smShadowOffset = 1 << 14,
        smShadowAlpha = 1 << 15,
    };

    quint8 Parent = 0;
    QString FontName;
    int Size = 0;      // font height in pixels
    int SizeDelta = 0; // added to the inherited size
    int FontStyle = 0; // TFontStyle bits
    TColour Colour = 0;
    TColour Background = UnitConstant::ColourNone;
    TColour LinkColour = 0;
    int LinkStyle = 0;
    TColour HoverColour = 0;
    int HoverStyle = 0;
    bool Shadow = false;
    TColour ShadowColour = 0;
    int ShadowX = 0;
    int ShadowY = 0;
    quint8 ShadowAlpha = 255;
    quint16 Mask = 0;
};

// A style: its own record, the record resolved through its parents, and its font.
class TTextStyle
{
public:
    virtual ~TTextStyle() = default;

    const TTextStyleRec& Own() const { return own; }
    const TTextStyleRec& Resolved() const { return resolved; }
    const QFont& Font() const { return font; }
    virtual bool IsPredefined() const = 0;

    // The font of a resolved record: name, pixel height and styles.
    static QFont MakeFont(const TTextStyleRec& record, int fontStyle);

protected:
    void Resolve(const TTextStyleRec* parentResolved);

    TTextStyleRec own;
    TTextStyleRec resolved;
    QFont font;
};

// A shared style of the predefined table, never freed by an element.
class TPredefTextStyle : public TTextStyle
{
public:
    TPredefTextStyle(int slot, const QString& name, const TTextStyleRec& record);
    bool IsPredefined() const override { return true; }
    int Slot() const { return slot; }
    QString Name() const { return name; }

private:
    int slot;
    QString name;
};

// A private style of one element: a copy of the resolved style it replaces.
class TLocalTextStyle : public TTextStyle
{
public:
    explicit TLocalTextStyle(const TTextStyle& base);
    bool IsPredefined() const override { return false; }
    // Changes a field and rebuilds the font.
    TTextStyleRec& Edit() { return own; }
    void Commit();
};

using TTextStylePtr = std::shared_ptr<const TTextStyle>;

namespace TextStyles {

constexpr int SlotCount = 78;
// The style of a slot (1 .. 77), or null.
std::shared_ptr<const TPredefTextStyle> BySlot(int slot);
// Looked up by name without regard to case; null when unknown.
std::shared_ptr<const TPredefTextStyle> ByName(const QString& name);
// The default style, "Regular".
std::shared_ptr<const TPredefTextStyle> Regular();

} // namespace TextStyles
