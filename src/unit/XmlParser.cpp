/*
 * Scans a forgiving XML subset and hands elements, text and entities to overridable TXMLParser
 * hooks. ParseXML walks the text once through a character state machine, with a stack of open
 * elements whose bottom entry is an unnamed implicit root. Text gathers in the top element;
 * OpenElement first passes the parent's pending text through Text, and CloseElement appends
 * EndElement's result to the parent, so the root's EndElement result is what ParseXML returns.
 * Helpers escape text, decode entities and read name=value attribute entries.
 */
#include "XmlParser.h"

namespace {

enum class ScanState { Body, Tag, TagAfterName, AttributeName, AttributeValue, Entity, Comment, Header, Cdata };

// Maps a scan state to the word in the "Unterminated" error; both tag states report "tag", both
// attribute states "attribute".
const char* StateName(ScanState state)
{
    switch (state) {
    case ScanState::Tag:
    case ScanState::TagAfterName:
        return "tag";
    case ScanState::AttributeName:
    case ScanState::AttributeValue:
        return "attribute";
    case ScanState::Entity:
        return "entity";
    case ScanState::Comment:
        return "comment";
    case ScanState::Header:
        return "header";
    case ScanState::Cdata:
        return "cdata";
    case ScanState::Body:
        break;
    }
    return "body";
}

bool IsNameChar(QChar c)
{
    // Letters, digits, '-', '_', ':' and '.' may appear in tag and attribute names.
    return c.isLetterOrNumber() || c == '-' || c == '_' || c == ':' || c == '.';
}

EXMLError Unterminated(const char* what)
{
    return EXMLError(QString("Unterminated %1").arg(QLatin1String(what)));
}

} // namespace

QString DecodeXmlEntity(const QString& name)
{
    // The five named entities match without regard to case, so "AMP" also gives '&'.
    static const struct
    {
        const char* name;
        char16_t character;
    } named[] = {{"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"amp", u'&'}, {"apos", u'\''}};
    for (const auto& entry : named)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return QString(QChar(entry.character));
    // An unknown name is returned between question marks instead of failing, e.g. "nbsp" gives
    // "?nbsp?".
    if (!name.startsWith('#'))
        return '?' + name + '?';
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const QString digits = name.mid(hex ? 2 : 1);
    // Digits are checked one by one, so only decimal digits, or hex digits after an 'x', pass; at
    // most eight are allowed, and "#" alone fails.
    bool ok = !digits.isEmpty() && digits.size() <= 8;
    for (QChar c : digits)
        ok = ok && (hex ? (c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f')) : c.isDigit());
    const uint code = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
    // Zero, values above U+10FFFF and surrogate halves are rejected; e.g. "#x41" gives 'A' while
    // "#xD800" throws.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        throw EXMLError(QString("Invalid character reference: &%1;").arg(name));
    const char32_t character = code;
    return QString::fromUcs4(&character, 1);
}

// Escapes the four characters that would end markup or a double-quoted attribute; the apostrophe
// is left as it is.
QString EscapeXml(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            result += QStringLiteral("&quot;");
            break;
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString LinkMarkup(const QString& url, const QString& text)
{
    // Both the address and the text are escaped, so quotes or angle brackets in them cannot end
    // the attribute or the tag.
    return QStringLiteral("<a href=\"kelvo?url:%1\">%2</a>").arg(EscapeXml(url), EscapeXml(text));
}

// Trims, then drops at most one leading and one trailing double quote; a lone '"' becomes empty.
QString UnquoteValue(const QString& text)
{
    QString value = text.trimmed();
    if (value.startsWith('"'))
        value.remove(0, 1);
    if (value.endsWith('"'))
        value.chop(1);
    return value;
}

// Entries have the form name=value; the first entry whose name matches without regard to case
// wins, and found tells a missing attribute from an empty one.
QString AttributeValue(const QStringList& attributes, const QString& name, bool* found)
{
    for (const QString& entry : attributes) {
        const qsizetype equals = entry.indexOf('=');
        if (equals >= 0 && QStringView(entry).left(equals).compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return entry.mid(equals + 1);
        }
    }
    if (found)
        *found = false;
    return {};
}

// With these default hooks a plain TXMLParser returns the document's text with tags and comments
// removed and entities decoded.
void TXMLParser::StartElement(const QString&, const QStringList&) {}

QString TXMLParser::EndElement(const QString&, const QStringList&, const QString& text)
{
    return text;
}

QString TXMLParser::Text(const QString& text)
{
    return text;
}

QString TXMLParser::Entity(const QString& name)
{
    return DecodeXmlEntity(name);
}

void TXMLParser::OpenElement(const QString& name, const QStringList& attributes, bool empty)
{
    // The root takes one stack entry, so size minus one is the depth of named elements.
    if (int(stack.size()) - 1 >= MaxDepth)
        throw EXMLError("Too deep nesting");
    Element& parent = stack.back();
    // The parent's pending text goes through Text before the child's StartElement, so text reaches
    // the hooks in document order.
    parent.text = Text(parent.text);
    stack.push_back({name, attributes, {}});
    StartElement(name, attributes);
    // A self-closing tag opens and closes at once, so EndElement runs with empty text.
    if (empty)
        CloseElement(name);
}

void TXMLParser::CloseElement(const QString& name)
{
    // The implicit root closes only at the end of the text.
    if (stack.empty() || (stack.size() == 1 && name.isEmpty()))
        throw EXMLError(QString("Unexpected end tag: %1").arg(name));
    Element& open = stack.back();
    if (open.name.compare(name, Qt::CaseInsensitive) != 0)
        throw EXMLError(QString("Unexpected end tag: expected \"%1\", actual \"%2\"").arg(open.name, name));
    const QString result = EndElement(open.name, open.attributes, open.text);
    stack.pop_back();
    stack.back().text += result;
}

QString TXMLParser::ParseXML(const QString& text)
{
    stack.clear();
    stack.push_back({});
    StartElement(QString(), {});

    ScanState state = ScanState::Body;
    QString tagName, attributeName, attributeValue, entityName;
    QStringList attributes;
    bool endTag = false, emptyTag = false;
    const qsizetype length = text.size();

    // Entities in attribute values go through the same Entity hook; an '&' with no later ';'
    // throws.
    auto decodeValue = [this](const QString& raw) {
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                value += raw[i];
                continue;
            }
            const qsizetype end = raw.indexOf(';', i + 1);
            if (end < 0)
                throw Unterminated("entity");
            value += Entity(raw.mid(i + 1, end - i - 1));
            i = end;
        }
        return value;
    };
    auto finishTag = [&]() {
        // An end tag with no name, "</>", goes on to CloseElement, which throws for it at the root
        // or on the name mismatch.
        if (tagName.isEmpty() && !endTag)
            throw EXMLError("Invalid tag: empty name");
        if (endTag)
            CloseElement(tagName);
        else
            OpenElement(tagName, attributes, emptyTag);
        state = ScanState::Body;
    };

    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text[i];
        switch (state) {
        case ScanState::Body:
            if (c == '<') {
                tagName.clear();
                attributes.clear();
                endTag = emptyTag = false;
                // Comment, CDATA and header openers are found by looking ahead and i skips past
                // them; "<!" followed by anything else falls to Tag and throws there as an invalid
                // tag.
                if (QStringView(text).mid(i + 1, 3) == u"!--") {
                    state = ScanState::Comment;
                    i += 3;
                } else if (QStringView(text).mid(i + 1, 8) == u"![CDATA[") {
                    state = ScanState::Cdata;
                    i += 8;
                } else if (QStringView(text).mid(i + 1, 1) == u"?") {
                    state = ScanState::Header;
                    i += 1;
                } else {
                    state = ScanState::Tag;
                }
            } else if (c == '&') {
                entityName.clear();
                state = ScanState::Entity;
            } else {
                stack.back().text += c;
            }
            break;
        case ScanState::Entity:
            // A body entity must end at ';'; a space, '<' or '&' first means it was never closed,
            // so "a & b" throws.
            if (c == ';') {
                stack.back().text += Entity(entityName);
                state = ScanState::Body;
            } else if (c.isSpace() || c == '<' || c == '&') {
                throw Unterminated("entity");
            } else {
                entityName += c;
            }
            break;
        case ScanState::Comment:
            if (c == '-' && QStringView(text).mid(i, 3) == u"-->") {
                i += 2;
                state = ScanState::Body;
            }
            break;
        case ScanState::Header:
            if (c == '?' && QStringView(text).mid(i, 2) == u"?>") {
                i += 1;
                state = ScanState::Body;
            }
            break;
        // CDATA characters enter the text unchanged, without entity decoding, whereas comment and
        // header content is dropped.
        case ScanState::Cdata:
            if (c == ']' && QStringView(text).mid(i, 3) == u"]]>") {
                i += 2;
                state = ScanState::Body;
            } else {
                stack.back().text += c;
            }
            break;
        case ScanState::Tag:
            // A '/' right after '<' marks an end tag; a '/' after a name marks a self-closing tag,
            // after which no name character may follow, so "<a/b>" throws.
            if (c == '/' && tagName.isEmpty() && !endTag) {
                endTag = true;
            } else if (IsNameChar(c)) {
                if (emptyTag)
                    throw EXMLError(QString("Invalid tag: %1").arg(tagName));
                tagName += c;
            } else if (c == '/' && !tagName.isEmpty() && !endTag) {
                emptyTag = true;
            } else if (c == '>') {
                finishTag();
            } else if (c.isSpace() && !tagName.isEmpty()) {
                // A space before any name, as in "< a>", falls to the error below.
                state = ScanState::TagAfterName;
            } else {
                throw EXMLError(QString("Invalid tag: %1").arg(tagName + c));
            }
            break;
        case ScanState::TagAfterName:
            if (c.isSpace()) {
                break;
            } else if (c == '>') {
                finishTag();
            } else if (c == '/' && !endTag && !emptyTag) {
                emptyTag = true;
            } else if (c.isLetter() && !emptyTag) {
                attributeName = c;
                state = ScanState::AttributeName;
            } else {
                throw EXMLError(QString("Invalid attribute (%1) of tag %2").arg(QString(c), tagName));
            }
            break;
        case ScanState::AttributeName:
            if (IsNameChar(c)) {
                attributeName += c;
            } else if (c == '=' || c.isSpace()) {
                // Spaces may surround '=', but the value must begin with a double quote; unquoted
                // values throw.
                qsizetype next = i + (c == '=' ? 1 : 0);
                if (c.isSpace()) {
                    while (next < length && text[next].isSpace())
                        ++next;
                    if (next >= length || text[next] != '=')
                        throw EXMLError(QString("Invalid attribute (%1) of tag %2").arg(attributeName, tagName));
                    ++next;
                }
                while (next < length && text[next].isSpace())
                    ++next;
                if (next >= length) {
                    // Text ending after '=' stops the scan still in AttributeName, so the end
                    // check reports an unterminated attribute.
                    i = length;
                    break; // unterminated attribute
                }
                if (text[next] != '"')
                    throw EXMLError(QString("Invalid attribute (%1) of tag %2").arg(attributeName, tagName));
                attributeValue.clear();
                i = next;
                state = ScanState::AttributeValue;
            } else {
                throw EXMLError(QString("Invalid attribute (%1) of tag %2").arg(attributeName, tagName));
            }
            break;
        case ScanState::AttributeValue:
            if (c == '"') {
                // The collected value holds no quote, since a quote ends it, so wrapping and
                // unquoting leave it as it is before entities are decoded; a="x &amp; y" is stored
                // as "a=x & y".
                attributes << attributeName + '=' + decodeValue(UnquoteValue('"' + attributeValue + '"'));
                state = ScanState::TagAfterName;
            } else {
                attributeValue += c;
            }
            break;
        }
    }
    // Text that ends inside a tag, comment, CDATA section, header, entity or attribute throws,
    // naming that state.
    if (state != ScanState::Body)
        throw Unterminated(StateName(state));
    if (stack.size() > 1)
        throw EXMLError(QString("Unterminated tag: %1").arg(stack.back().name));
    // The implicit root is closed here, outside CloseElement, which refuses to close it.
    Element root = stack.back();
    const QString result = EndElement(root.name, root.attributes, root.text);
    stack.clear();
    return result;
}
