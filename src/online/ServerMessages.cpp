/*
 * Reads the server's message list, decides which messages apply at a given moment, and picks the
 * one a rotating display shows. Parse splits the reply on "@@@@@", takes the third part, splits it
 * into groups on tabs, messages on "*****" and fields on "$$$$$". IsValid reads each message's
 * start and end, either as full moments or as times of day on the current date. Pick counts the
 * valid messages in list order and wraps to the first valid one when the index runs past them.
 */
#include "ServerMessages.h"

#include <QLocale>
#include <QStringList>

namespace {

const QString kPartSeparator = QStringLiteral("@@@@@");
const QChar kGroupSeparator = QLatin1Char('\t');
const QString kMessageSeparator = QStringLiteral("*****");
const QString kFieldSeparator = QStringLiteral("$$$$$");
constexpr int kMessagesPart = 2;
constexpr int kFieldCount = 6;
constexpr int kSkippedBelowFields = 3;
constexpr int kMinIdLength = 3;
constexpr int kMaxTimeOfDayLength = 15;

const QStringList& DateTimeForms()
{
    static const QStringList forms = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy/MM/dd HH:mm:ss"),
        QStringLiteral("yyyy/MM/dd HH:mm"),    QStringLiteral("yyyy-MM-dd"),
        QStringLiteral("yyyy/MM/dd"),
    };
    return forms;
}

const QStringList& TimeForms()
{
    static const QStringList forms = {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    return forms;
}

} // namespace

TServerMessages::TParse TServerMessages::Parse(const QString& reply, TServerMessageGroups& groups)
{
    groups.clear();
    const QStringList parts = reply.split(kPartSeparator);
    // Fewer than three parts, such as "a@@@@@b", hold no message part.
    if (parts.size() <= kMessagesPart)
        return TParse::NoMessages;
    bool any = false;
    for (const QString& groupText : parts[kMessagesPart].split(kGroupSeparator)) {
        QList<TServerMessage> group;
        for (const QString& messageText : groupText.split(kMessageSeparator)) {
            const QStringList fields = messageText.split(kFieldSeparator);
            // Fewer than three fields, such as the empty text after a trailing "*****", is
            // skipped. Three to five fields make the whole reply Malformed. Fields beyond six are
            // ignored.
            if (fields.size() < kSkippedBelowFields)
                continue;
            if (fields.size() < kFieldCount) {
                groups.clear();
                return TParse::Malformed;
            }
            group.append({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5].toUtf8()});
            any = true;
        }
        // Groups left empty are still kept, so the group positions stay as sent.
        groups.append(group);
    }
    // Groups holding only skipped texts are not returned.
    if (!any)
        groups.clear();
    return any ? TParse::Messages : TParse::NoMessages;
}

std::optional<QDateTime> TServerMessages::ReadMoment(const QString& text, std::optional<QDate> dailyOn)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale = QLocale::system();
    // Daily mode: only a time of day is read, and it is placed on the given date.
    if (dailyOn) {
        QTime time;
        for (const QString& form : TimeForms()) {
            time = QTime::fromString(trimmed, form);
            if (time.isValid())
                break;
        }
        // The system locale's forms are tried only when the fixed forms fail.
        for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
            if (!time.isValid())
                time = locale.toTime(trimmed, format);
        }
        if (!time.isValid())
            return std::nullopt;
        return QDateTime(*dailyOn, time);
    }
    QDateTime moment;
    // The first matching form wins. Date-only forms give midnight.
    for (const QString& form : DateTimeForms()) {
        moment = QDateTime::fromString(trimmed, form);
        if (moment.isValid())
            return moment;
    }
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        moment = locale.toDateTime(trimmed, format);
        if (moment.isValid())
            return moment;
    }
    return std::nullopt;
}

bool TServerMessages::IsValid(const TServerMessage& message, const QDateTime& now)
{
    // Ids shorter than three characters make a message invalid.
    if (message.Id.size() < kMinIdLength)
        return false;
    std::optional<QDate> daily;
    // A start of at most 15 characters is taken as a time of day, and then the end is read the
    // same way. "yyyy-MM-dd HH:mm" text is 16 characters, so it is read as a full moment.
    if (message.Start.size() <= kMaxTimeOfDayLength)
        daily = now.date();
    const std::optional<QDateTime> start = ReadMoment(message.Start, daily);
    const std::optional<QDateTime> end = ReadMoment(message.End, daily);
    // Both bounds are strict, so a message is not valid exactly at its start or end. An unreadable
    // bound makes it invalid.
    return start && end && now > *start && now < *end;
}

TServerMessageChoice TServerMessages::Pick(const TServerMessageGroups& groups, int index, const QDateTime& now)
{
    TServerMessageChoice choice;
    choice.Index = index;
    bool found = false;
    for (const QList<TServerMessage>& group : groups) {
        for (const TServerMessage& message : group) {
            if (!IsValid(message, now))
                continue;
            // The index-th valid message in list order, counting from 0, is the one chosen.
            if (choice.ValidCount == index) {
                choice.Text = message.Text;
                choice.Link = message.Link;
                found = true;
            }
            ++choice.ValidCount;
        }
        // The search stops after the group that holds the chosen message, so ValidCount counts
        // valid messages only up to the end of that group.
        if (found)
            break;
    }
    if (!found && index != 0 && choice.ValidCount > 0)
        return Pick(groups, 0, now);
    return choice;
}
