/*
 * Tests the compiled language tables and TLanguageManager. They check each shipped table's layout
 * and contents, the check of translations against English, the manager's text rules and English
 * fallback, and reading damaged tables without going outside the buffer. They also test the table
 * compiler and how a locale or an environment override picks a language code. CompiledTables runs
 * the compiler given by SKLG_COMPILE on sources written to a temporary folder. The start-up test
 * runs the LANGUAGE_PROBE program in a controlled environment and parses its name=value output.
 */
#include "app/LanguageManager.h"
#include "LanguageTableCheck.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Listed in the same order as the language list in texts 35 to 40, so stored index 1 is cz and
// index 5 is it.
const QList<QByteArray> kShippedCodes = {"en", "cz", "de", "pl", "ar", "it"};
// One more than the highest number, 374, that the header holds, since numbering starts at 0.
constexpr quint32 kShippedEntries = 375;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

tLanguageTable ShippedTable(const QByteArray& code)
{
    return tLanguageTable(ReadFile(":/lang_" + QString::fromLatin1(code)));
}

// Reads a little-endian 32-bit field; the caller must make sure offset + 4 lies within the table.
quint32 HeaderField(const QByteArray& table, int offset)
{
    return qFromLittleEndian<quint32>(table.constData() + offset);
}

// Sets or clears an environment variable for one scope.
class ScopedVariable
{
public:
    // Records whether the variable was set, and its old value, before changing it, so the
    // destructor can restore either state.
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), saved(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool wasSet;
    QByteArray saved;
};

// Tables made from sources by the project's own compiler, in a folder of their own.
class CompiledTables
{
public:
    // Compiles a source; returns the compiler's exit code and keeps its messages.
    int Compile(const QString& fileName, const QByteArray& source)
    {
        // The source goes to name.txt and the compiled table to the bare name, which is the file
        // name the manager looks up in the folder.
        const QString sourcePath = folder.filePath(fileName + ".txt");
        QFile file(sourcePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        file.close();
        QProcess compiler;
        compiler.start(SKLG_COMPILE, {sourcePath, folder.filePath(fileName)});
        // Waits up to 30 seconds. Standard error is kept so a failed compilation can be checked
        // for its message.
        EXPECT_TRUE(compiler.waitForFinished(30000));
        messages = compiler.readAllStandardError();
        // A crash yields -1, so it can never pass as exit code 0.
        return compiler.exitStatus() == QProcess::NormalExit ? compiler.exitCode() : -1;
    }
    // The trailing slash is there because the manager is given a folder prefix, as the
    // empty-folder test also does.
    QString Location() const { return folder.path() + '/'; }
    QByteArray Table(const QString& fileName) const { return ReadFile(folder.filePath(fileName)); }

    QByteArray messages;

private:
    QTemporaryDir folder;
};

} // namespace

TEST(LanguageTables, EveryShippedTableHasTheFullIndex)
{
    for (const QByteArray& code : kShippedCodes) {
        SCOPED_TRACE(code.constData());
        const QByteArray bytes = ReadFile(":/lang_" + QString::fromLatin1(code));
        // 1528 bytes hold the 28-byte header and 375 four-byte index entries (28 + 1500), so the
        // fields read below are inside the buffer.
        ASSERT_GE(bytes.size(), 1528);
        EXPECT_EQ(bytes.left(4), "SKLG");
        // Byte 4 is 0x02, and bytes 5 and 6 hold the two-letter code.
        EXPECT_EQ(bytes.mid(4, 3), QByteArray("\x02") + code);
        // Field 12 holds the whole file size, 16 the highest number, 20 the index offset just past
        // the header, and 24 the start of the texts, 28 + 4 × 375 = 1528.
        EXPECT_EQ(HeaderField(bytes, 12), quint32(bytes.size()));
        EXPECT_EQ(HeaderField(bytes, 16), 374u);
        EXPECT_EQ(HeaderField(bytes, 20), 28u);
        EXPECT_EQ(HeaderField(bytes, 24), 1528u);
        const tLanguageTable table(bytes);
        EXPECT_EQ(table.EntryCount(), kShippedEntries);
        // No shipped table uses number 0.
        EXPECT_EQ(table.Entry(0), Sklg::kUnusedEntry);
    }
}

TEST(LanguageTables, LanguageListReadsTheSameInEveryTable)
{
    // The language menu names each language in its own tongue, whatever the interface language.
    const QStringList names = {"English(English)", "简体中文(Chinese Simplified)",
                               "Deutsch(German)",  "Polski(Polish)",
                               "العربية(Arabic)",  "Italiano(Italian)"};
    for (const QByteArray& code : kShippedCodes) {
        SCOPED_TRACE(code.constData());
        const tLanguageTable table = ShippedTable(code);
        for (int index = 0; index < names.size(); ++index)
            EXPECT_EQ(table.Text(quint32(35 + index)), names[index]) << "text " << 35 + index;
    }
}

TEST(LanguageTables, EnglishHoldsTheQuotedTexts)
{
    const struct
    {
        quint16 number;
        const char* text;
    } quoted[] = {
        {1, "-"},
        {3, "Quorvix"},
        {16, "Allow Access on Skype"},
        {23, "Open Quorvix"},
        {35, "English(English)"},
        {36, "简体中文(Chinese Simplified)"},
        {37, "Deutsch(German)"},
        {38, "Polski(Polish)"},
        {39, "العربية(Arabic)"},
        {45, "Loading background sound, please wait."},
        {72, "Background sound is playing..."},
        {74, "Background sound is stopped. "},
        {75, "Loading background error."},
        {105, "Voice changing has been interrupted by an error."},
        {114, "Please Start a call first!"},
        {119, "Unable to connect to the download server, please try again later."},
        {138, "Saving failed. No enough free disk space!"},
        {144, "Program is already running."},
        {145, "Click the program icon in system tray to pop it up."},
        {146, "Programs conflict!"},
        {147, "Please quit Tarvel then try again!"},
        {155, "Change your voice pitch in Skype call"},
        {161, "About Quorvix"},
        {175, "Settings saved!"},
        {184, "OK"},
        {253, "Loading, please wait..."},
        {258, "Cat"},
        // Reworded for this platform: log-in autostart, the session bus.
        {274, "Start automatically when I log in."},
        {283, "Find Contacter "},
        {294, "Delete the Instant Messaging History "},
        {295, "Do you want to delete instant message history? "},
        {305, "Successfully transfered %d sound emotions."},
        {313, "Current pitch: %d."},
        {322, "Cannot reach the session bus, through which Quorvix talks to the VoIP client's interface. Program "
              "will close immediately."},
        {323, "Please check that your desktop session runs a D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is set), "
              "then start Quorvix again."},
        {324, "You need to installed Skype first."},
        {328, "Your recording's saving path lacks of permissions!"},
        {330, "Enable Flash Emotions"},
    };
    const tLanguageTable english = ShippedTable("en");
    for (const auto& entry : quoted)
        EXPECT_EQ(english.Text(entry.number), QString::fromUtf8(entry.text)) << "string " << entry.number;
}

TEST(LanguageTables, TranslationsMatchEnglish)
{
    const tLanguageTable english = ShippedTable("en");
    for (const QByteArray& code : kShippedCodes) {
        SCOPED_TRACE(code.constData());
        const tLanguageTable table = ShippedTable(code);
        // CompareWithEnglish returns one line per problem, so an empty join means the table
        // passed.
        EXPECT_EQ(CompareWithEnglish(english, table).join('\n').toStdString(), "");
        if (code == "en")
            continue;
        // A real translation: only names, the language list and a few words stay as in English.
        int same = 0;
        // Counts the non-empty English texts that the translation repeats unchanged.
        for (quint32 number = 0; number < english.EntryCount(); ++number)
            same += !english.Text(number).isEmpty() && table.Text(number) == english.Text(number);
        EXPECT_LT(same, 25) << same << " texts are copies of English";
    }
}

TEST(LanguageTables, CheckFindsBrokenTranslations)
{
    CompiledTables tables;
    ASSERT_EQ(tables.Compile("lang_en", "@code en\n@highest 5\n"
                                        "1 \"Saved %d of %s\"\n"
                                        "2 \"<a href=\"kelvo?action:upgrade_check\">Check</a>\"\n"
                                        "3 \"Plain\"\n4 \"<b>bold</b> &amp; more\"\n5 \"Five\"\n"),
              0);
    // Each German entry breaks one rule. 1 swaps %d and %s, 2 links to another action, 3 leaves
    // <b> open and 4 closes </i> without opening it. 5 is absent because the source stops at 4.
    ASSERT_EQ(tables.Compile("lang_de", "@code de\n@highest 5\n"
                                        "1 \"%s von %d gespeichert\"\n"
                                        "2 \"<a href=\"kelvo?action:upgrade_cancel\">Prüfen</a>\"\n"
                                        "3 \"<b>Schlicht\"\n4 \"<b>fett</i> & mehr\"\n"),
              0);
    const QStringList problems =
        CompareWithEnglish(tLanguageTable(tables.Table("lang_en")), tLanguageTable(tables.Table("lang_de")));
    const QString all = problems.join('\n');
    EXPECT_TRUE(all.contains("1: placeholders")) << all.toStdString();
    EXPECT_TRUE(all.contains("2: links")) << all.toStdString();
    EXPECT_TRUE(all.contains("3: unclosed tag")) << all.toStdString();
    EXPECT_TRUE(all.contains("4: unexpected end tag")) << all.toStdString();
    EXPECT_TRUE(all.contains("5: missing")) << all.toStdString();
    // An ampersand without a closing semicolon and an attribute value without quotes are both
    // reported, while numeric and named entities and a quoted attribute pass.
    EXPECT_EQ(MarkupProblem("a &b c"), "unterminated entity");
    EXPECT_EQ(MarkupProblem("<a href=kelvo?url:x>x</a>"), "malformed tag at 0");
    EXPECT_EQ(MarkupProblem("<span class=\"Regular\">%s</span> &#169; &lt;"), "");
}

TEST(LanguageManager, TextRulesAndEnglishFallback)
{
    CompiledTables tables;
    // An unmarked bar becomes a carriage return and a backslash before a bar keeps the bar. Any
    // other backslash stays as it is. Numbers 0 and 7 are declared unused.
    ASSERT_EQ(tables.Compile("lang_en", "@code en\n@highest 8\n@unused 0 7\n"
                                        "1 \"One\"\n2 \"A|B\"\n3 \"x\\|y\"\n4 \"Only English\"\n"
                                        "5 \"back\\slash\"\n6 \"C:\\|\\\"\n8 \"Eight\"\n"),
              0)
        << tables.messages.constData();
    ASSERT_EQ(tables.Compile("lang_de", "@code de\n@highest 3\n@unused 0\n1 \"Eins\"\n2 \"\"\n"), 0);

    TLanguageManager manager(tables.Location());
    manager.SelectLanguage("en");
    EXPECT_EQ(manager.GetText(1), "One");
    EXPECT_EQ(manager.GetText(2), "A\rB");
    EXPECT_EQ(manager.GetText(3), "x|y");
    EXPECT_EQ(manager.GetText(5), "back\\slash");
    EXPECT_EQ(manager.GetText(6), "C:|\\");
    // Unused numbers, 9 just above the highest, and 65535 far beyond it all read as empty.
    EXPECT_EQ(manager.GetText(0), "");
    EXPECT_EQ(manager.GetText(7), "");
    EXPECT_EQ(manager.GetText(9), "");
    EXPECT_EQ(manager.GetText(65535), "");

    manager.SelectLanguage("de");
    EXPECT_EQ(manager.CurrentCode(), "de");
    // Each code has a fixed identifier: de gives 7, cz 11 and it 20.
    EXPECT_EQ(manager.CurrentId(), 7);
    EXPECT_EQ(manager.GetText(1), "Eins");
    EXPECT_EQ(manager.GetText(2), "A\rB") << "an empty text falls back to English";
    EXPECT_EQ(manager.GetText(3), "x|y") << "a number the language lacks falls back to English";
    EXPECT_EQ(manager.GetText(4), "Only English") << "a number above the table's highest falls back";
    // Number 7 is unused in English too, so there is nothing to fall back to.
    EXPECT_EQ(manager.GetText(7), "");
}

TEST(LanguageManager, SelectLanguageAcceptsOnlyKnownCodesWithTables)
{
    TLanguageManager manager;
    manager.SelectLanguage("cz");
    EXPECT_EQ(manager.CurrentCode(), "cz");
    EXPECT_EQ(manager.CurrentId(), 11);
    // Codes match case-sensitively and need both a known code and a table. "fr" is a known code,
    // as the locale test shows, but has no table. Each rejection leaves cz selected.
    for (const QByteArray code : {"zz", "CZ", "fr", "xx", "WW", "lang_de"}) {
        manager.SelectLanguage(code);
        EXPECT_EQ(manager.CurrentCode(), "cz") << code.constData();
    }
    manager.SelectLanguage("it");
    EXPECT_EQ(manager.CurrentId(), 20);
    EXPECT_EQ(manager.GetText(34), "Informazioni");
    EXPECT_EQ(manager.GetText(0), "");
    for (const QByteArray code : {"en", "cz", "de", "pl", "ar"}) {
        manager.SelectLanguage(code);
        EXPECT_EQ(manager.CurrentCode(), code);
        EXPECT_EQ(manager.GetText(34), ShippedTable(code).Text(34)) << code.constData();
        EXPECT_EQ(manager.GetText(0), "") << code.constData();
    }
    const ScopedVariable override("U3_ENV_LANGUAGE", "1031");
    // An empty code takes the system language, here forced to identifier 1031, which maps to de.
    manager.SelectLanguage("");
    EXPECT_EQ(manager.CurrentCode(), "de");
}

TEST(LanguageManager, WithoutTablesEveryTextIsAsterisks)
{
    // LanguageText gives the same asterisks before any manager exists and while one with an empty
    // folder exists.
    EXPECT_EQ(LanguageText(3), "*******");
    QTemporaryDir empty;
    TLanguageManager manager(empty.path() + '/');
    EXPECT_EQ(manager.GetText(3), "*******");
    EXPECT_EQ(LanguageText(3), "*******");
    // With no table to load, the current code stays en.
    EXPECT_EQ(manager.CurrentCode(), "en");
    TLanguageManager shipped;
    EXPECT_EQ(shipped.GetText(3), "Quorvix");
}

TEST(LanguageManager, DamagedTablesGiveEmptyTextsWithoutReadingOutside)
{
    QList<QByteArray> damaged;
    const QByteArray english = ReadFile(":/lang_en");
    ASSERT_FALSE(english.isEmpty());
    // Every truncation of a real table, cut into a buffer of exactly that size.
    for (qsizetype size = 0; size < english.size(); size += size < 1500 ? 1 : 97)
        damaged.append(english.left(size));
    // Headers whose count and offsets point anywhere.
    const quint32 fieldValues[] = {0, 1, 27, 28, 338, 1384, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000000};
    // Each of the count, index-offset and text-offset fields in turn gets every edge value.
    for (int field : {16, 20, 24}) {
        for (quint32 value : fieldValues) {
            QByteArray table = english;
            qToLittleEndian<quint32>(value, table.data() + field);
            damaged.append(table);
        }
    }
    // Index entries pointing past the end, to the last byte, and before the text area.
    for (qint32 entry : {qint32(english.size()), qint32(english.size() - 1385), -1, -4, qint32(0x7FFFFFFF)}) {
        // Overwrites the index entry of number 3, at 28 + 4 × 3.
        QByteArray table = english;
        qToLittleEndian<qint32>(entry, table.data() + 28 + 4 * 3);
        damaged.append(table);
    }
    // Random garbage, with a plausible header now and then.
    QRandomGenerator random(20261212);
    // Even rounds on buffers of at least 28 bytes get the right index offset with a random count
    // and text offset, so the reader gets past its first checks.
    for (int round = 0; round < 400; ++round) {
        QByteArray table(random.bounded(0, 600), Qt::Uninitialized);
        for (char& byte : table)
            byte = char(random.bounded(256));
        if (table.size() >= 28 && round % 2 == 0) {
            qToLittleEndian<quint32>(random.bounded(0, 200), table.data() + 16);
            qToLittleEndian<quint32>(28, table.data() + 20);
            qToLittleEndian<quint32>(random.bounded(0, 700), table.data() + 24);
        }
        damaged.append(table);
    }

    for (const QByteArray& bytes : damaged) {
        // A private copy of exactly the damaged size, so AddressSanitizer sees any overrun.
        const tLanguageTable table(QByteArray(bytes.constData(), bytes.size()));
        for (quint32 number : {0u, 1u, 3u, 40u, 200u, 338u, 339u, 65535u, 0xFFFFFFFFu})
            (void)table.Text(number);
        // Whatever the header claims, the index the table keeps fits in the buffer: four bytes per
        // entry never exceed its size.
        EXPECT_LE(quint64(table.EntryCount()) * 4, quint64(bytes.size()));
    }
    // 27 bytes are one short of the 28-byte header, so no text is read.
    EXPECT_EQ(tLanguageTable(english.left(27)).Text(3), "");
    EXPECT_EQ(tLanguageTable(english.left(1000)).EntryCount(), 0u) << "an index cut short is not used";
    QByteArray unterminated = english;
    unterminated.chop(1); // the last text loses its zero byte
    const tLanguageTable cut(unterminated);
    // Losing the last zero byte leaves the index whole and the earlier texts readable.
    EXPECT_EQ(cut.EntryCount(), kShippedEntries);
    EXPECT_EQ(cut.Text(3), "Quorvix");

    // Through the manager: a damaged German table falls back to English everywhere.
    CompiledTables tables;
    ASSERT_EQ(tables.Compile("lang_en", "@code en\n@highest 2\n@unused 0\n1 \"One\"\n2 \"Two\"\n"), 0);
    // The German file is the first 100 bytes of a real table: a header followed by an index cut
    // short.
    QFile german(tables.Location() + "lang_de");
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.write(english.left(100));
    german.close();
    TLanguageManager manager(tables.Location());
    manager.SelectLanguage("de");
    // The damaged table is still selected, and each text falls back to English.
    EXPECT_EQ(manager.CurrentCode(), "de");
    EXPECT_EQ(manager.GetText(2), "Two");
}

TEST(LanguageTables, CompilerStoresEqualTextsOnceAndRejectsBadSources)
{
    CompiledTables tables;
    ASSERT_EQ(tables.Compile("lang_en", "# comment\n@code en\n@highest 4\n@unused 0\n"
                                        "1 \"Same\"\n2 \"Other\"\n3 \"Same\"\n"),
              0);
    const QByteArray bytes = tables.Table("lang_en");
    const tLanguageTable table(bytes);
    // Equal texts share one stored copy, so numbers 1 and 3 point to the same place.
    EXPECT_EQ(table.Entry(1), table.Entry(3));
    EXPECT_NE(table.Entry(1), table.Entry(2));
    EXPECT_EQ(table.Entry(4), Sklg::kMissingEntry);
    // 28 header bytes, plus 4 × 5 index bytes for numbers 0 to 4, plus "Same" and "Other" with
    // their zero bytes, 5 + 6 = 11.
    EXPECT_EQ(bytes.size(), 28 + 4 * 5 + 11);

    const struct
    {
        const char* source;
        const char* message;
    } bad[] = {
        {"@code en\n@highest 3\n1 \"a\"\n1 \"b\"\n", "given twice"},
        {"@code en\n@highest 3\n4 \"a\"\n", "above the highest"},
        {"@code en\n@highest 3\n1 a\n", "double quotes"},
        {"@code en\n@highest 3\n@unused 0-2\n2 \"a\"\n", "given twice"},
        {"@code en\n1 \"a\"\n", "@highest must come before"},
        {"@highest 3\n1 \"a\"\n", "no @code"},
        {"@code en\n@highest 3\n1 \"\xC3\x28\"\n", "UTF-8"},
    };
    // Each bad source must fail and name its problem on standard error. The fourth source declares
    // 0 to 2 unused and then gives 2, which counts as given twice.
    for (const auto& source : bad) {
        EXPECT_NE(tables.Compile("lang_bad", source.source), 0) << source.source;
        EXPECT_TRUE(tables.messages.contains(source.message)) << tables.messages.constData();
    }
}

TEST(LanguageCodes, LocalesMapToWindowsIdentifiersAndCodes)
{
    const struct
    {
        const char* locale;
        int identifier;
        const char* code;
    } cases[] = {
        {"de_DE", 1031, "de"}, {"de_AT", 3079, "de"}, {"de_CH", 2055, "de"},      {"zh_CN", 2052, "cz"},
        {"zh_SG", 4100, "cz"}, {"zh_TW", 1028, "x1"}, {"zh_HK", 3076, "x1"},      {"pt_PT", 2070, "pp"},
        {"pt_BR", 1046, "pt"}, {"en_US", 1033, "en"}, {"en_GB", 2057, "en"},      {"ar_EG", 3073, "ar"},
        {"ar_SA", 1025, "ar"}, {"it_IT", 1040, "it"}, {"it_CH", 2064, "it"},      {"pl_PL", 1045, "pl"},
        {"cs_CZ", 1029, "cs"}, {"es_MX", 2058, "es"}, {"fr_CA", 3084, "fr"},      {"nb_NO", 1044, "no"},
        {"hr_HR", 1050, ""},   {"hr_BA", 4122, "hr"}, {"sr_Latn_RS", 2074, "sr"}, {"C", 0, ""},
    };
    // The locale is first turned into an identifier and the code is derived from that, so both
    // steps are checked per locale. hr_HR gives an identifier without a code, while hr_BA has one.
    for (const auto& entry : cases) {
        const int identifier = TLanguageManager::LanguageIdentifierOf(QLocale(entry.locale));
        EXPECT_EQ(identifier, entry.identifier) << entry.locale;
        EXPECT_EQ(TLanguageManager::CodeForLanguageIdentifier(identifier), entry.code) << entry.locale;
    }
    EXPECT_EQ(TLanguageManager::CodeForLanguageIdentifier(1076), "zh");
    EXPECT_EQ(TLanguageManager::CodeForLanguageIdentifier(1072), "sx");
    // An identifier the manager does not know gives an empty code.
    EXPECT_EQ(TLanguageManager::CodeForLanguageIdentifier(99999), "");
}

TEST(LanguageCodes, EnvironmentOverrideMustBeADecimalNumber)
{
    // The system code, read with the override removed, is the expected result for every override
    // that is not a decimal number.
    const QByteArray system = [] {
        const ScopedVariable cleared("U3_ENV_LANGUAGE", std::nullopt);
        return TLanguageManager::GetWindowsLanguageCode();
    }();
    const struct
    {
        std::optional<QByteArray> value;
        QByteArray code;
    } cases[] = {
        {QByteArray("1031"), "de"},     {QByteArray("2052"), "cz"},  {QByteArray("1029"), "cs"},
        {QByteArray("5"), ""},          {QByteArray("abc"), system}, {QByteArray("10 31"), system},
        {QByteArray(255, '1'), system}, {QByteArray(""), system},
    };
    // "5" is decimal and so accepted, but no code belongs to it, which gives empty. Letters, a
    // space, 255 digits and an empty value fall back to the system code.
    for (const auto& entry : cases) {
        const ScopedVariable override("U3_ENV_LANGUAGE", entry.value);
        EXPECT_EQ(TLanguageManager::GetWindowsLanguageCode(), entry.code) << entry.value->constData();
    }
}

TEST(LanguageCodes, StartUpFollowsTheLocaleOfTheEnvironment)
{
    const struct
    {
        const char* lang;
        const char* override;
        const char* storedLanguage;
        const char* expected; // system, manager, settings
    } cases[] = {
        {"de_DE.UTF-8", nullptr, nullptr, "de de de"},
        {"zh_CN.UTF-8", nullptr, nullptr, "cz cz cz"},
        {"pl_PL.UTF-8", nullptr, nullptr, "pl pl pl"},
        {"ar_EG.UTF-8", nullptr, nullptr, "ar ar ar"},
        {"it_CH.UTF-8", nullptr, nullptr, "it it it"},
        {"zh_TW.UTF-8", nullptr, nullptr, "x1 en en"},
        {"cs_CZ.UTF-8", nullptr, nullptr, "cs en en"},
        {"xx_YY.UTF-8", nullptr, nullptr, " en en"},
        {"C", nullptr, nullptr, " en en"},
        {"zh_CN.UTF-8", "1031", nullptr, "de de de"},
        {"zh_CN.UTF-8", "not-a-number", nullptr, "cz cz cz"},
        {"de_DE.UTF-8", nullptr, "0", "de de en"},
        {"en_US.UTF-8", nullptr, "5", "en en it"},
    };
    // For zh_TW and cs_CZ the system code has no table, so the manager and settings use en. A
    // stored index of 0 or 5 makes the settings column en or it while the other two follow the
    // locale.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.lang);
        TempHome home;
        if (entry.storedLanguage) {
            QDir().mkpath(home.configHome() + "/velmora");
            QFile ini(home.configHome() + "/velmora/quorvix.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QByteArray("[General]\nlanguage=") + entry.storedLanguage + "\n");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Locale variables inherited from the test's own environment would change the outcome, so
        // they are removed before LANG is set.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "U3_ENV_LANGUAGE"})
            environment.remove(name);
        environment.insert("LANG", entry.lang);
        if (entry.override)
            environment.insert("U3_ENV_LANGUAGE", entry.override);
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(LANGUAGE_PROBE, {});
        ASSERT_TRUE(probe.waitForFinished(30000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
        QMap<QString, QString> result;
        // Each output line is name=value. The three values are joined with spaces, so an empty
        // system code leaves a leading space, as in " en en".
        for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            result.insert(line.section('=', 0, 0), line.section('=', 1));
        EXPECT_EQ((QStringList{result["system"], result["manager"], result["settings"]}.join(' ').toStdString()),
                  entry.expected);
    }
    // LC_ALL beats LC_MESSAGES, which beats LANG.
    for (const auto& [variable, expected] : {std::pair{"LC_ALL", "pl"}, std::pair{"LC_MESSAGES", "pl"}}) {
        TempHome home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "U3_ENV_LANGUAGE"})
            environment.remove(name);
        environment.insert("LANG", "de_DE.UTF-8");
        // Either variable set to Polish must win over the German LANG.
        environment.insert(variable, "pl_PL.UTF-8");
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(LANGUAGE_PROBE, {});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_TRUE(probe.readAllStandardOutput().contains(QByteArray("manager=") + expected)) << variable;
    }
}
