#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the command line asked for. Only the first argument counts.
struct StartupOptions
{
    bool ClearSettings = false;      // "/CLEAR"
    bool RegisterProtocol = false;   // "/REGPROTOCOL"
    bool UnregisterProtocol = false; // "/UNREGPROTOCOL"
    bool ShowExceptions = false;     // "/SHOWEXCEPTION"
    bool AutoStart = false;          // "/auto", exactly in that case
    bool ShowHelp = false;           // "--help" or "-h": print the usage and end
    bool ShowVersion = false;        // "--version": print the version and end
    QByteArray LinkPayload;          // the rest of a "quorvix:P1:" link

    static constexpr const char* kUrlScheme = "quorvix";
    // The scheme in upper case followed by ":P1:".
    static QString LinkPrefix();

    // arguments as from QCoreApplication::arguments(): element 0 is the program.
    static StartupOptions ParseCommandLine(const QStringList& arguments);

    // What "--help" and "--version" print; both end the program before any
    // window, settings file or single-instance lock exists.
    static QString UsageText();
    static QString VersionText();

    // The hand-over record's data: "P1", the payload and a terminating zero.
    QByteArray HandOverData() const;
};
