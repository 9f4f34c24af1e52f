/*
 * Checks a translated language table against the English one, entry by entry. CompareWithEnglish
 * walks every English number and runs MarkupProblem on any non-empty translation. Where English
 * has text, it also compares the ordered Placeholders and LinkTargets lists and reports each
 * difference as "number: what". MarkupProblem scans the text once, handing each '&' to
 * EntityProblem and matching tags against a stack of open names.
 */
#include "LanguageTableCheck.h"

#include <QRegularExpression>

namespace {

// Known names are compared after lower-casing, so "&AMP;" passes too.
const QStringList kEntityNames = {"lt", "gt", "quot", "amp", "apos"};

// Reads the entity whose '&' is at position and moves position to its ';', so the caller's loop
// resumes just after it. "&#x41;" gives the name "#x41", which the numeric pattern accepts.
// "&#X41;" is refused, because that pattern allows only a lowercase x.
QString EntityProblem(const QString& text, qsizetype& position)
{
    // The first ';' anywhere later closes the entity, so "&a b;" yields the name "a b" and is
    // reported as unknown rather than unterminated.
    const qsizetype end = text.indexOf(QLatin1Char(';'), position);
    if (end < 0)
        return QStringLiteral("unterminated entity");
    const QString name = text.mid(position + 1, end - position - 1);
    position = end;
    static const QRegularExpression numeric(QStringLiteral("^#([0-9]+|x[0-9A-Fa-f]+)$"));
    if (kEntityNames.contains(name.toLower()) || numeric.match(name).hasMatch())
        return {};
    return QStringLiteral("unknown entity &%1;").arg(name);
}

} // namespace

QString MarkupProblem(const QString& text)
{
    QStringList open;
    // Anchored at the current '<': the tag name starts with a letter, and each attribute must be
    // double-quoted with no '<', '>' or '"' in its value. A trailing '/' marks a tag that opens
    // nothing.
    static const QRegularExpression tagPattern(
        QStringLiteral(R"(^<(/?)([A-Za-z][A-Za-z0-9]*)((?:\s+[A-Za-z][A-Za-z0-9_-]*="[^"<>]*")*)\s*(/?)>)"));
    for (qsizetype position = 0; position < text.size(); ++position) {
        const QChar c = text.at(position);
        if (c == QLatin1Char('&')) {
            const QString problem = EntityProblem(text, position);
            if (!problem.isEmpty())
                return problem;
        } else if (c == QLatin1Char('>')) {
            return QStringLiteral("stray '>'");
        } else if (c == QLatin1Char('<')) {
            const QRegularExpressionMatch tag = tagPattern.match(QStringView(text).mid(position));
            if (!tag.hasMatch())
                return QStringLiteral("malformed tag at %1").arg(position);
            const QString name = tag.captured(2).toLower();
            const bool closing = !tag.captured(1).isEmpty();
            const bool empty = !tag.captured(4).isEmpty();
            if (closing) {
                // An end tag must close the innermost open tag, so "<b><i></b>" fails here on
                // </b>, while "<b>x</B>" passes because names are lower-cased.
                if (open.isEmpty() || open.last() != name)
                    return QStringLiteral("unexpected end tag </%1>").arg(name);
                open.removeLast();
            } else if (!empty) {
                open.append(name);
            }
            // Skips the whole tag, so the loop's ++ lands just after its '>' and that '>' is never
            // taken as stray.
            position += tag.capturedLength(0) - 1;
        }
    }
    // When several tags stay open, only the innermost one is reported.
    if (!open.isEmpty())
        return QStringLiteral("unclosed tag <%1>").arg(open.last());
    return {};
}

QStringList Placeholders(const QString& text)
{
    // Also collects "%%", so an escaped percent sign must appear in both texts; "%-5.1f" is taken
    // as one placeholder.
    static const QRegularExpression pattern(QStringLiteral(R"(%(?:%|[-+ 0#]*[0-9]*(?:\.[0-9]+)?[sdiufxXc]))"));
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found.append(match.captured(0));
    return found;
}

QStringList LinkTargets(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"re(\bhref="([^"]*)")re"));
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found.append(match.captured(1));
    return found;
}

QStringList CompareWithEnglish(const tLanguageTable& english, const tLanguageTable& table)
{
    QStringList problems;
    if (table.EntryCount() != english.EntryCount())
        problems.append(
            QStringLiteral("%1 index entries, English has %2").arg(table.EntryCount()).arg(english.EntryCount()));
    // Numbers beyond English's count are never visited; the count mismatch above is their only
    // report.
    for (quint32 number = 0; number < english.EntryCount(); ++number) {
        const QString source = english.Text(number);
        const QString text = table.Text(number);
        const auto report = [&](const QString& what) {
            problems.append(QStringLiteral("%1: %2").arg(number).arg(what));
        };
        // Markup is checked before the English text is tested, so a translation is still checked
        // where English has no text.
        if (!text.isEmpty()) {
            const QString markup = MarkupProblem(text);
            if (!markup.isEmpty())
                report(markup);
        }
        if (source.isEmpty())
            continue;
        if (text.isEmpty()) {
            report(QStringLiteral("missing"));
            continue;
        }
        // QStringList comparison includes order, so "%s %d" against "%d %s" is reported even
        // though the same placeholders appear.
        if (Placeholders(text) != Placeholders(source))
            report(QStringLiteral("placeholders %1, English %2")
                       .arg(Placeholders(text).join(' '), Placeholders(source).join(' ')));
        if (LinkTargets(text) != LinkTargets(source))
            report(
                QStringLiteral("links %1, English %2").arg(LinkTargets(text).join(' '), LinkTargets(source).join(' ')));
    }
    return problems;
}
