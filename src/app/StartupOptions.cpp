#include "StartupOptions.h"

QString StartupOptions::LinkPrefix()
{
    return QString::fromLatin1(kUrlScheme).toUpper() + ":P1:";
}

StartupOptions StartupOptions::ParseCommandLine(const QStringList& arguments)
{
    StartupOptions options;
    if (arguments.size() < 2)
        return options;
    const QString& argument = arguments.at(1);
    const QString prefix = LinkPrefix();
    if (argument.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
        options.LinkPayload = argument.mid(prefix.size()).toUtf8();
    options.ClearSettings = argument.compare("/CLEAR", Qt::CaseInsensitive) == 0;
    options.RegisterProtocol = argument.compare("/REGPROTOCOL", Qt::CaseInsensitive) == 0;
    options.UnregisterProtocol = argument.compare("/UNREGPROTOCOL", Qt::CaseInsensitive) == 0;
    options.ShowExceptions = argument.compare("/SHOWEXCEPTION", Qt::CaseInsensitive) == 0;
    options.AutoStart = argument == "/auto";
    return options;
}

QByteArray StartupOptions::HandOverData() const
{
    return "P1" + LinkPayload + '\0';
}
