#pragma once

#include "RichTextTypes.h"
#include "TextStyles.h"
#include "UnitConstants.h"

#include <QBitArray>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

class TRichTextFormatter;

// One parsed element of a rich text.
class TRichTextItem
{
public:
    virtual ~TRichTextItem() = default;
    virtual void LayOut(TRichTextFormatter& formatter) = 0;
    virtual QString PlainText() const { return {}; }

    int Alignment = iaLeft;
};

// A run of text in one style.
class TTextRichTextItem : public TRichTextItem
{
public:
    TTextRichTextItem(const QString& text, TTextStylePtr style, int flags);
    void LayOut(TRichTextFormatter& formatter) override;
    QString PlainText() const override;

    // Break opportunities before each position (size text + 1); the loose map
    // also breaks after punctuation.
    bool CanBreakAt(int position, bool loose) const;

    QString Text;
    TTextStylePtr Style;
    int Flags;
    int SelectionStart = 0;
    int SelectionLength = 0;
    bool Hot = false; // a link item under the mouse

private:
    QBitArray breaks;
    QBitArray looseBreaks;
};

class TLinkRichTextItem : public TTextRichTextItem
{
public:
    TLinkRichTextItem(const QString& text, TTextStylePtr style, int flags, const QByteArray& target,
                      const QString& alternative);
    QByteArray Target; // UTF-8
    QString AlternativeText;
};

class TImageRichTextItem : public TRichTextItem
{
public:
    void LayOut(TRichTextFormatter& formatter) override;
    int ImageNumber = 0;
    QByteArray Target;
    QString AlternativeText;
    int VerticalShift = 0;
};

class TSeparatorRichTextItem : public TRichTextItem
{
public:
    void LayOut(TRichTextFormatter& formatter) override;
    TColour Colour = 0;
};

// An element the markup does not know, shown by its "alt" text.
class TUnknownRichTextItem : public TRichTextItem
{
public:
    TUnknownRichTextItem(const QString& alternative, TTextStylePtr style, int flags);
    void LayOut(TRichTextFormatter& formatter) override { shown.LayOut(formatter); }
    QString PlainText() const override { return shown.PlainText(); }

private:
    TTextRichTextItem shown;
};

// The colour, font style and font a text fragment is drawn with.
struct FragmentLook
{
    QFont Font;
    QColor Colour;
};

// The look of a text item: as a link when isLink, hovered when also hovered.
FragmentLook LookOf(const TTextRichTextItem& item, bool isLink, bool hovered);
