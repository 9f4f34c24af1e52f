/*
 * One scanner fills "%s" and "%d" placeholders in order for both the plain and the markup
 * formatter; the only difference is whether each argument is XML-escaped first. The other two
 * helpers turn plain text into markup that keeps its line breaks, and join language texts one per
 * line.
 */
#include "TextFormat.h"

#include "app/LanguageManager.h"
#include "unit/XmlParser.h"

namespace {

// Placeholders beyond the arguments get empty text, and extra arguments are ignored. A '%' at the
// end, or before any other character, is copied as it is. Example: "%d%% of %s" with {"5"} gives
// "5% of ".
QString Fill(const QString& format, const QStringList& arguments, bool escape)
{
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QChar kind = format[i + 1];
        if (kind == '%') {
            result += '%';
            ++i;
        } else if (kind == 's' || kind == 'd') {
            const QString argument = next < arguments.size() ? arguments[next] : QString();
            ++next;
            result += escape ? EscapeXml(argument) : argument;
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

QString FormatText(const QString& format, const QStringList& arguments)
{
    return Fill(format, arguments, false);
}

QString FormatMarkup(const QString& markup, const QStringList& outsideTexts)
{
    return Fill(markup, outsideTexts, true);
}

QString PlainTextMarkup(const QString& text)
{
    QString escaped = EscapeXml(text);
    // "\r\n" is replaced first so it becomes one break rather than two; a lone '\r' then counts as
    // a break too.
    escaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    escaped.replace('\r', '\n');
    return escaped.replace(QLatin1String("\n"), QLatin1String("<br/>"));
}

QString LanguageLines(std::initializer_list<quint16> numbers)
{
    QStringList texts;
    for (const quint16 number : numbers)
        texts.append(LanguageText(number));
    return texts.join(QLatin1Char('\n'));
}
