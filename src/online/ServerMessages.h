#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One short message of the vendor's server.
struct TServerMessage
{
    QString Text;
    QString Link;
    QString Spare; // sent, never read
    QString Start; // the time window, as the server wrote it
    QString End;
    QByteArray Id;
};

using TServerMessageGroups = QList<QList<TServerMessage>>;

// The message a display shows next, and where its rotation goes on.
struct TServerMessageChoice
{
    QString Text;
    QString Link;
    int ValidCount = 0; // valid messages the display rotates through (0: none)
    int Index = 0;      // the rotation index the message was picked at
};

// The message list of the vendor's server: its reply format, which messages
// are valid now, and which one a rotating display shows next.
class TServerMessages
{
public:
    enum class TParse {
        NoMessages, // nothing to show: not enough parts, or no whole message
        Messages,   // at least one message
        Malformed,  // a message with 3 to 5 fields: the whole reply fails
    };

    // The reply (already trimmed) split at "@@@@@"; its third part at tabs into
    // groups, each at "*****" into messages, each at "$$$$$" into the fields
    // text, link, spare, start, end, id. A piece of fewer than 3 fields is skipped.
    static TParse Parse(const QString& reply, TServerMessageGroups& groups);

    // Shown now: an id of 3 characters or more, and now strictly inside the
    // time window. A start of 15 characters or fewer is a time of day, and then
    // both ends are times of today.
    static bool IsValid(const TServerMessage& message, const QDateTime& now);
    // A date and time (or, with dailyOn set, a time on that day) in one of the
    // forms the server or the locale writes; nothing when it does not read.
    static std::optional<QDateTime> ReadMoment(const QString& text, std::optional<QDate> dailyOn = std::nullopt);

    // The valid message at a display's rotation index. The count runs through
    // the group that holds the message at the index and stops at its end, so a
    // rotation stays within one group. An index at or past the end of a list
    // that shrank starts again at 0.
    static TServerMessageChoice Pick(const TServerMessageGroups& groups, int index, const QDateTime& now);
};
