/*
 * Turns the program's first command-line argument into StartupOptions and builds the texts for
 * --help and --version. Each switch is tested separately against that one argument, so at most one
 * flag is set, and a link argument fills only LinkPayload.
 */
#include "StartupOptions.h"

#include "Utils.h"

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
    // The prefix test ignores case, so "quorvix:P1:abc" and "QUORVIX:p1:abc" both give the payload
    // "abc", stored as UTF-8 bytes.
    if (argument.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
        options.LinkPayload = argument.mid(prefix.size()).toUtf8();
    options.ClearSettings = argument.compare("/CLEAR", Qt::CaseInsensitive) == 0;
    options.RegisterProtocol = argument.compare("/REGPROTOCOL", Qt::CaseInsensitive) == 0;
    options.UnregisterProtocol = argument.compare("/UNREGPROTOCOL", Qt::CaseInsensitive) == 0;
    options.ShowExceptions = argument.compare("/SHOWEXCEPTION", Qt::CaseInsensitive) == 0;
    options.AutoStart = argument == "/auto";
    options.ShowHelp = argument == "--help" || argument == "-h";
    options.ShowVersion = argument == "--version";
    return options;
}

QByteArray StartupOptions::HandOverData() const
{
    // Example: the payload "abc" gives six bytes: P, 1, a, b, c and a zero.
    return "P1" + LinkPayload + '\0';
}

QString StartupOptions::UsageText()
{
    // Both %1 are replaced by the lower-case scheme, so the help text shows quorvix: links.
    return QStringLiteral(
               "usage: quorvix [SWITCH | LINK]\n"
               "\n"
               "Voice changer and call recorder. Without arguments the main window opens, or the\n"
               "window of the copy that runs already is brought back. Only the first argument counts.\n"
               "\n"
               "  /auto            start in the tray without showing the window (as at log-in)\n"
               "  /CLEAR           rebuild the settings with their defaults, then start\n"
               "  /REGPROTOCOL     make the desktop open %1: links with this program, then end\n"
               "  /UNREGPROTOCOL   remove that again, then end\n"
               "  /SHOWEXCEPTION   show unexpected errors in a message box\n"
               "  %1:P1:...   hand the link to the running copy (or open it in this one)\n"
               "  -h, --help       print this text and end\n"
               "  --version        print the version and end\n"
               "\n"
               "The switches other than /auto are matched without regard to case.\n")
        .arg(QString::fromLatin1(kUrlScheme));
}

QString StartupOptions::VersionText()
{
    return TUtils::GetAppName() + ' ' + TUtils::GetVersion() + '\n';
}
