#include "LanguageManager.h"

#include <QLocale>

namespace {

tLanguageManager* processLanguageManager = nullptr;

} // namespace

tLanguageManager::tLanguageManager()
{
    if (!processLanguageManager)
        processLanguageManager = this;
    english = {
        {3, "Quorvix"},
        {144, "Program is already running."},
        {145, "Click the program icon in system tray to pop it up."},
        {146, "Programs conflict!"},
        {147, "Please quit Tarvel then try again!"},
        {322, "Failed to register the essential component accsky.dll. Program will close immediately."},
        {323, "Please check if the security program has blocked Quorvix. You can get rid of this problem by "
              "adding accsky.dll as trusted file in your security program."},
    };
}

tLanguageManager::~tLanguageManager()
{
    if (processLanguageManager == this)
        processLanguageManager = nullptr;
}

tLanguageManager* tLanguageManager::Instance()
{
    return processLanguageManager;
}

QString tLanguageManager::GetText(quint16 number) const
{
    return english.value(number);
}

void tLanguageManager::SelectLanguage(const QByteArray& code)
{
    if (code.isEmpty() || code == "en") {
        currentCode = "en";
        currentId = 0;
    }
}

QByteArray tLanguageManager::GetWindowsLanguageCode()
{
    return "en";
}

QString LanguageText(quint16 number)
{
    const tLanguageManager* manager = tLanguageManager::Instance();
    return manager ? manager->GetText(number) : QStringLiteral("*******");
}
