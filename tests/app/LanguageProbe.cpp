// Runs the language part of the program's start-up and prints what it chose:
// the system's language code, the table the language manager selected on its own,
// the table after the settings were loaded, and string 3 of it.
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TLanguageManager languages;
    QTextStream out(stdout);
    out << "system=" << TLanguageManager::GetWindowsLanguageCode() << '\n';
    out << "manager=" << languages.CurrentCode() << '\n';
    {
        TGlobalConfig config;
        out << "settings=" << languages.CurrentCode() << '\n';
    }
    out << "text149=" << languages.GetText(149) << '\n';
    return 0;
}
