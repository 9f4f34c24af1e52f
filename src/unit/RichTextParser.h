#pragma once

#include "RichTextItems.h"
#include "TextStyles.h"
#include "XmlParser.h"

#include <QByteArray>
#include <memory>
#include <vector>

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
