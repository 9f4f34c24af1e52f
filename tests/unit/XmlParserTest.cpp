/*
 * Tests TXMLParser through its error messages, its entity decoding and the order of its events. A
 * subclass records each StartElement and EndElement call as a line of text. ParseXML returns the
 * document's text content, and the string each EndElement returns is what its element contributes
 * to that content.
 */
#include "unit/XmlParser.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Records the events as a readable trace.
class TTraceParser : public TXMLParser
{
public:
    QStringList trace;

protected:
    void StartElement(const QString& name, const QStringList& attributes) override
    {
        // Attributes arrive as raw name=value strings and are joined with commas only when there
        // are any.
        trace << "start " + name + (attributes.isEmpty() ? QString() : " [" + attributes.join(',') + "]");
    }
    QString EndElement(const QString& name, const QStringList&, const QString& text) override
    {
        trace << "end " + name + " '" + text + "'";
        // Returning the text unchanged passes the element's content up to its parent, as the
        // root's "ain" shows.
        return text;
    }
};

// Returns the exception message, or "no error" when parsing finishes.
QString ErrorOf(const QString& text)
{
    TXMLParser parser;
    try {
        parser.ParseXML(text);
    } catch (const EXMLError& error) {
        return QString::fromStdString(error.what());
    }
    return "no error";
}

// Puts depth nested <b> elements around an x; for example, Nested(2) gives <b><b>x</b></b>.
QString Nested(int depth)
{
    return QString("<b>").repeated(depth) + "x" + QString("</b>").repeated(depth);
}

// Tag names match regardless of case. Bad references and unbalanced or unterminated constructs
// raise EXMLError with the listed message, and 99 nested levels parse while 100 fail.
TEST(XmlParser, ErrorsCarryTheirMessages)
{
    struct Case
    {
        QString text;
        QString message;
    } cases[] = {
        {"<b>x</B>", "no error"},
        {"<b>x</i>", "Unexpected end tag: expected \"b\", actual \"i\""},
        {"</b>", "Unexpected end tag: expected \"\", actual \"b\""},
        {"x</>", "Unexpected end tag: "},
        {"<a href=x>y</a>", "Invalid attribute (href) of tag a"},
        {"<a href>y</a>", "Invalid attribute (href) of tag a"},
        {"abc&amp", "Unterminated entity"},
        {"Tom & Jerry", "Unterminated entity"},
        {"<b", "Unterminated tag"},
        {"<a href=\"x", "Unterminated attribute"},
        {"<!-- open", "Unterminated comment"},
        {"<?xml", "Unterminated header"},
        {"<![CDATA[ x", "Unterminated cdata"},
        {"<b>x", "Unterminated tag: b"},
        {"<i><b>x</b>", "Unterminated tag: i"},
        {"&#;", "Invalid character reference: &#;"},
        {"&#x;", "Invalid character reference: &#x;"},
        {"&#x110000;", "Invalid character reference: &#x110000;"},
        {"&#xD800;", "Invalid character reference: &#xD800;"},
        {"&#12a;", "Invalid character reference: &#12a;"},
        {"&#99999999999;", "Invalid character reference: &#99999999999;"},
        {"<>", "Invalid tag: empty name"},
        {"a < b", "Invalid tag:  "},
        {Nested(99), "no error"},
        {Nested(100), "Too deep nesting"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.text), c.message) << c.text.left(60).toStdString();
}

TEST(XmlParser, EntitiesDecodeToCharacters)
{
    struct Case
    {
        QString text;
        QString result;
    } cases[] = {
        {"&#65;", "A"},
        {"&#x41;&#X42;", "AB"},
        {"&lt;&GT;&quot;&Amp;&apos;", "<>\"&'"},
        {"&nbsp;", "?nbsp?"},
        {"x&#x1F600;y", QString("x") + QString::fromUcs4(U"\U0001F600") + "y"},
    };
    TXMLParser parser;
    // An unknown named entity such as &nbsp; decodes to its name between question marks instead of
    // failing.
    for (const Case& c : cases)
        EXPECT_EQ(parser.ParseXML(c.text), c.result) << c.text.toStdString();
    // U+1F600 lies above the 16-bit range, so in a QString it takes two UTF-16 units.
    EXPECT_EQ(parser.ParseXML("&#x1F600;").size(), 2) << "a surrogate pair";
}

TEST(XmlParser, EventsArriveInDocumentOrderWithDecodedAttributes)
{
    TTraceParser parser;
    // The header and the comment produce no events, even with a tag inside the comment, and the
    // CDATA section is kept raw.
    const QString result = parser.ParseXML("<?xml version=\"1.0\"?>a<!-- note <b> -->"
                                           "<A href=\"x&amp;y\" class = \" c \">in<br/></a><![CDATA[<raw>&amp;]]>");
    // The first event is a root element with an empty name. Attribute names keep their case, and
    // blanks around '=' are dropped while the quoted value keeps its own. </a> closes <A>.
    EXPECT_EQ(parser.trace, (QStringList{"start ", "start A [href=x&y,class= c ]", "start br", "end br ''",
                                         "end A 'in'", "end  'ain<raw>&amp;'"}));
    EXPECT_EQ(result, "ain<raw>&amp;");
}

TEST(XmlParser, EscapeAndUnquote)
{
    // The apostrophe is left as it is; only <, >, & and the double quote are escaped.
    EXPECT_EQ(EscapeXml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
    TXMLParser parser;
    const QString awkward = "<a href=\"x\">&amp;</a> & \"q\"";
    // Escaping and then parsing gives back the input exactly.
    EXPECT_EQ(parser.ParseXML(EscapeXml(awkward)), awkward);
    EXPECT_EQ(UnquoteValue("  \"value\"  "), "value");
    EXPECT_EQ(UnquoteValue("value\""), "value");
    // Attribute names match regardless of case, and only the first '=' splits, so the value keeps
    // its own '='.
    EXPECT_EQ(AttributeValue({"HREF=x=y"}, "href"), "x=y");
    bool found = true;
    EXPECT_EQ(AttributeValue({"alt=z"}, "href", &found), "");
    // found is set to false when the attribute is absent, overwriting its initial true.
    EXPECT_FALSE(found);
}

} // namespace
