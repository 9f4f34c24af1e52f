/*
 * Decides whether a handle is a phone number by matching its trimmed text against one pattern.
 */
#include "SkypeConstants.h"

#include <QRegularExpression>

bool SkypeApi::IsPhoneNumberHandle(const QString& handle)
{
    static const QRegularExpression phoneNumber(QStringLiteral("^\\+?[0-9][0-9 \\-]*$"));
    return phoneNumber.match(handle.trimmed()).hasMatch();
}
