#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The program's language tables: every text the user sees is string N of the
// current language, with English as the fallback.
class tLanguageManager
{
public:
    tLanguageManager();
    ~tLanguageManager();
    tLanguageManager(const tLanguageManager&) = delete;
    tLanguageManager& operator=(const tLanguageManager&) = delete;

    // The process's language manager: the first one created and still alive.
    static tLanguageManager* Instance();

    QString GetText(quint16 number) const;
    // Selects the table with that code; an empty code means the system's language.
    void SelectLanguage(const QByteArray& code);
    QByteArray CurrentCode() const { return currentCode; }
    int CurrentId() const { return currentId; }

    // The two-letter code of the system's language, or empty when unknown.
    static QByteArray GetWindowsLanguageCode();

private:
    QByteArray currentCode = "en";
    int currentId = 0;
    QHash<quint16, QString> english;
};

// Shorthand used by every window: string N of the process's language manager.
QString LanguageText(quint16 number);
