#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Broken markup: the message says what and where.
class EXMLError : public std::runtime_error
{
public:
    explicit EXMLError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A strict XML-style tokenizer of the panels' markup. It reads the whole text
// and reports elements, texts and entities to the overridable events; every
// error raises EXMLError. An implicit root element without a name holds the text.
class TXMLParser
{
public:
    TXMLParser() = default;
    virtual ~TXMLParser() = default;

    // Parses the text; returns the root element's text as the events left it.
    QString ParseXML(const QString& text);

    // The nesting limit below the root: one more element raises "Too deep nesting".
    static constexpr int MaxDepth = 99;

protected:
    // attributes are "name=value" entries.
    virtual void StartElement(const QString& name, const QStringList& attributes);
    // Returns the text that is appended to the parent's text (default: the element's text).
    virtual QString EndElement(const QString& name, const QStringList& attributes, const QString& text);
    // Pending text of the parent as a child opens; returns what stays pending.
    virtual QString Text(const QString& text);
    // The replacement text of an entity name (without "&" and ";").
    virtual QString Entity(const QString& name);

    // The depth of the element being handled (the root is 0).
    int Depth() const { return int(stack.size()) - 1; }

private:
    struct Element
    {
        QString name;
        QStringList attributes;
        QString text;
    };

    void OpenElement(const QString& name, const QStringList& attributes, bool empty);
    void CloseElement(const QString& name);

    std::vector<Element> stack;
};

// Decodes one entity name: the five XML names (any case), "#n" and "#xh" character
// numbers, and "?name?" for anything else. A malformed or out-of-range number raises.
QString DecodeXmlEntity(const QString& name);
// Writes the double quote, ampersand, less-than and greater-than signs as entities.
QString EscapeXml(const QString& text);
// "<a href="kelvo?url:URL">TEXT</a>" with both parts escaped: the form in which
// panels show a web address and a text that came from outside.
QString LinkMarkup(const QString& url, const QString& text);
// Trims and strips one leading and one trailing double quote.
QString UnquoteValue(const QString& text);
// The value of the attribute (name compared without case) in a "name=value" list.
QString AttributeValue(const QStringList& attributes, const QString& name, bool* found = nullptr);
