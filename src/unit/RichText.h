#pragma once

#include "AnimatedHyperlink.h"
#include "TextStyles.h"
#include "XmlParser.h"
#include "app/LinkTrust.h"

#include <QBitArray>
#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;
class TCustomRichText;
class TRichTextFormatter;

enum TRichTextOption : int { roAutoWidth = 1, roSingleLine = 2, roAutoHeight = 4, roRightToLeft = 8 };

enum TTextFlag : int {
    tfShadow = 1,
    tfLink = 2,
    tfBlink = 4,
    tfRightToLeft = 8,
    tfNoCopy = 16,
    tfTruncEllipsis = 32,
    tfTruncWhole = 64,
};

enum TItemAlignment : int { iaLeft = 0, iaRight = 1, iaCenter = 2 };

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

// The part of a text run laid out on one line.
struct TTextFragment
{
    TTextRichTextItem* Item = nullptr;
    int Start = 0;
    int Length = 0;
    bool Truncated = false; // ends with "..."
    int Ascent = 0;

    QString Shown() const;
};

class TRTTextBaseHyperlink : public TBaseHyperlink
{
public:
    explicit TRTTextBaseHyperlink(const TTextFragment& fragment) : Fragment(fragment) {}
    void Paint(QPainter& painter) override;
    TTextFragment Fragment;
};

class TRTLinkHyperlink : public THyperlink
{
public:
    explicit TRTLinkHyperlink(const TTextFragment& fragment);
    void PaintSelf(QPainter& painter) override;
    void StateChanged() override;
    QString GetHint() const override;
    TTextFragment Fragment;
};

class TRTImageHyperlink : public THyperlink
{
public:
    explicit TRTImageHyperlink(TImageRichTextItem* item);
    void PaintSelf(QPainter& painter) override;
    QString GetHint() const override;
    TImageRichTextItem* Item;
};

// A filled rectangle: the rule of a separator.
class TRectBaseHyperlink : public TBaseHyperlink
{
public:
    explicit TRectBaseHyperlink(TColour colour) : Colour(colour) {}
    void Paint(QPainter& painter) override;
    TColour Colour;
};

// Builds the item list from the tokenizer's events.
class TRichTextParser : public TXMLParser
{
public:
    TRichTextParser(TTextStylePtr defaultStyle, int dotsPerInch, bool shadow, bool allowBlinking = true);

    // Parses the markup; EXMLError on broken markup.
    void Parse(const QString& text);
    // A size attribute of "font" applied to a height in pixels.
    static int ApplyFontSize(int currentPixels, const QString& value, int dotsPerInch);
    // "#RRGGBB"; any other form gives black.
    static TColour ParseColour(const QString& value);

    std::vector<std::unique_ptr<TRichTextItem>> Items;
    bool HasBlinkingItems = false;
    bool RightToLeft = false;
    QChar Accelerator;

protected:
    void StartElement(const QString& name, const QStringList& attributes) override;
    QString EndElement(const QString& name, const QStringList& attributes, const QString& text) override;
    QString Text(const QString& text) override;

private:
    struct Entry
    {
        QString Tag;
        TTextStylePtr Style;
        std::shared_ptr<TLocalTextStyle> Local; // this entry's own copy, when it has one
        int Alignment = iaLeft;
        int Flags = 0;
    };

    TLocalTextStyle& LocalStyle();
    void AddTextItem(const QString& text);
    template <typename Item> Item* Add(std::unique_ptr<Item> item);

    std::vector<Entry> stack;
    TTextStylePtr defaultStyle;
    int dotsPerInch;
    bool shadow;
    bool allowBlinking;
    QByteArray target;
    QString alternativeText;
    int unknownDepth = -1;
    QString unknownAlternative;
};

// Breaks the items into lines of fragments, which become children of the rich text.
class TRichTextFormatter
{
public:
    TRichTextFormatter(TCustomRichText& owner, int width, int height);
    ~TRichTextFormatter();

    bool Full() const { return full; }
    bool AtLineStart() const { return line.empty(); }
    int RemainingWidth() const;
    int Width() const { return width; }
    bool AutoWidth() const;
    bool HasTruncated() const { return truncated; }

    // Ends the line; false (and full) when no further line may start.
    bool NewLine(int nextHeight);
    void PlaceText(const TTextFragment& fragment, int fragmentWidth, int descent, bool isLink);
    void PlaceImage(TImageRichTextItem* item, int imageWidth, int imageHeight);
    void PlaceSeparator(TColour colour);
    // Cuts truncatable fragments of the current line until it fits.
    void TruncateLine();
    void Finish();

    QFontMetrics Metrics(const QFont& font) const;

    int ContentWidth = 0;
    int ContentHeight = 0;
    int LineCount = 0;

private:
    struct Placed
    {
        TBaseHyperlink* Link;
        int Width;
        int Ascent;
        int Descent;
        int Raise;
        int Alignment;
        bool Truncatable;
    };

    void FinishLine();

    TCustomRichText& owner;
    int width;
    int height;
    int options;
    int lineSpacing;
    std::vector<Placed> line;
    int lineWidth = 0;
    int top = 0;
    int minLineHeight = 0;
    bool full = false;
    bool truncated = false;
    bool finished = false;
};

// A link showing marked-up text, laid out into fragment links.
class TCustomRichText : public TAnimatedHyperlink
{
public:
    explicit TCustomRichText(int options);
    ~TCustomRichText() override;

    int Options() const { return options; }
    // Changing roSingleLine or roAutoHeight re-parses and lays out again.
    void SetOptions(int value);
    void SetBounds(const QRect& rect) override;
    void SetVisible(bool visible) override;
    void ChildClicked(THyperlink* link) override;
    bool AnimateStep() override;

    void LayOut(bool force);
    QString GetPlainText() const;
    // The selected characters of the items that may be copied.
    QString SelectedText() const;
    void SelectAll();
    void ClearSelection();

    int ContentWidth() const { return contentWidth; }
    int ContentHeight() const { return contentHeight; }
    int LineCount() const { return lineCount; }
    QChar Accelerator() const { return accelerator; }
    bool HasBlinkingItems() const { return hasBlinkingItems; }
    const std::vector<std::unique_ptr<TRichTextItem>>& Items() const { return items; }
    int LineSpacing = 0;
    bool AllowBlinking = true;
    bool ShadowText = false;

    // Drawn only in the second half of each 800 ms period.
    static bool BlinkShowing(qint64 tick);
    // Points per inch of the screen the text is measured for.
    static int ScreenDotsPerInch();

    virtual void LinkClicked(const QByteArray& target) = 0;

protected:
    void Parse();

    QString source;
    TTextStylePtr style;
    int options;
    std::vector<std::unique_ptr<TRichTextItem>> items;
    int contentWidth = 0;
    int contentHeight = 0;
    int lineCount = 0;
    int layoutWidth = -1;
    QChar accelerator;
    bool hasBlinkingItems = false;
    bool inLayout = false;
};

// A rich text with its source, default style and link routing. Links of a text
// that came from outside may only open web addresses (see TLinkTrust).
class TRichText : public TCustomRichText
{
public:
    explicit TRichText(int options = roAutoHeight);

    QString Text() const { return source; }
    void SetText(const QString& text, TLinkTrust trust = TLinkTrust::Outside);
    TTextStylePtr Style() const { return style; }
    void SetStyle(TTextStylePtr value);
    TLinkTrust Trust() const { return trust; }

    void LinkClicked(const QByteArray& target) override;

    std::function<void(TRichText* sender, const QString& target)> OnLinkClick;

private:
    TLinkTrust trust = TLinkTrust::Outside;
};
