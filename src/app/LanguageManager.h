#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>

// Layout of an SKLG language table (all integers little-endian). Only the highest
// number and the two offsets are read; the magic, the code and the size are not.
namespace Sklg {
constexpr int kHighestNumberOffset = 16;
constexpr int kIndexOffsetOffset = 20;
constexpr int kTextOffsetOffset = 24;
constexpr int kHeaderSize = 28;
constexpr qint32 kMissingEntry = -2; // a string this language does not have
constexpr qint32 kUnusedEntry = -3;  // a number no language uses
} // namespace Sklg

// One SKLG table. Every offset and length is checked against the table's size
// before it is used, so a damaged table yields empty texts and never a read
// outside its bytes.
class tLanguageTable
{
public:
    tLanguageTable() = default;
    explicit tLanguageTable(QByteArray bytes);

    // The number of index entries that lie inside the table (H + 1, or 0 when
    // the index does not fit).
    quint32 EntryCount() const { return entryCount; }
    // The index entry of a number, or kMissingEntry beyond the usable index.
    qint32 Entry(quint32 number) const;
    // The stored text of a number as it stands ("|" not yet converted); empty
    // for an unused or missing number and for an entry pointing outside the table.
    QString Text(quint32 number) const;

private:
    QByteArray bytes;
    quint32 entryCount = 0;
    quint64 indexOffset = 0;
    quint64 textOffset = 0;
};

// The program's language tables: every text the user sees is string N of the
// current language, with English as the fallback.
class TLanguageManager
{
public:
    // A known language: its two-letter code and its numeric id.
    struct Language
    {
        const char* code;
        int id;
    };

    // tableLocation: the folder the tables "lang_<code>" are read from; the
    // program's own tables are its resources.
    explicit TLanguageManager(const QString& tableLocation = QStringLiteral(":/"));
    ~TLanguageManager();
    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;

    // The process's language manager: the first one created and still alive.
    static TLanguageManager* Instance();

    // String N of the current language, falling back to English; "|" becomes a
    // carriage return and "\|" a plain "|". "*******" while no table was loaded.
    QString GetText(quint16 number) const;
    // Selects the table with that code; an empty code means the system's language.
    // An unknown code or a code without a table changes nothing.
    void SelectLanguage(const QByteArray& code);
    QByteArray CurrentCode() const { return currentCode; }
    int CurrentId() const { return currentId; }

    // The two-letter code of the system's language, or empty when unknown. The
    // environment variable U3_ENV_LANGUAGE, holding a decimal language identifier,
    // overrides the system's language.
    static QByteArray GetWindowsLanguageCode();
    // The Windows language identifier of a locale (1031 for de_DE, 2052 for
    // zh_CN...), or 0 when it has none.
    static int LanguageIdentifierOf(const QLocale& locale);
    // The code for a Windows language identifier, or empty when it has none.
    static QByteArray CodeForLanguageIdentifier(int identifier);
    // The known language with that code (exact comparison), or null.
    static const Language* FindLanguage(const QByteArray& code);

private:
    std::optional<tLanguageTable> ReadTable(const QByteArray& code) const;

    QString tableLocation;
    QByteArray currentCode = "en";
    int currentId = 0;
    std::optional<tLanguageTable> currentTable;
    tLanguageTable englishTable;
};

// Shorthand used by every window: string N of the process's language manager.
QString LanguageText(quint16 number);
