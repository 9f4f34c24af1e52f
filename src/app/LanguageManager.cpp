/*
 * Loads SKLG language tables and looks up texts by number for the whole process. A tLanguageTable
 * keeps a table's bytes and reads the header's index and text offsets once, when it is built, so
 * each later lookup follows one little-endian index entry into the text area. TLanguageManager
 * holds two tables. The current one is chosen by SelectLanguage from a code, or from the system
 * locale mapped through Windows language identifiers. The English one is loaded once in the
 * constructor and fills in any empty text. The first manager constructed registers itself as the
 * process instance that LanguageText reads.
 */
#include "LanguageManager.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QtEndian>

#include <algorithm>
#include <iterator>

namespace {

// Set only by a constructor that finds it null and cleared only by that same manager's destructor.
// A manager created while another is registered never takes over, even after the first one ends.
TLanguageManager* processLanguageManager = nullptr;

const char* const kNoTableText = "*******";
const char* const kLanguageOverrideVariable = "U3_ENV_LANGUAGE";
// An override longer than this is ignored as a whole, not cut short.
constexpr int kMaxOverrideLength = 254;

// The codes SelectLanguage accepts and the ids CurrentId reports. FindLanguage scans this list in
// order with an exact, case-sensitive comparison, so "EN" matches nothing.
const TLanguageManager::Language kLanguages[] = {
    {"ar", 27}, {"bg", 25}, {"cz", 11}, {"x1", 18}, {"cs", 24}, {"da", 4},  {"fi", 14}, {"nl", 6},
    {"de", 7},  {"et", 2},  {"el", 22}, {"en", 0},  {"es", 10}, {"fr", 3},  {"sv", 1},  {"tr", 23},
    {"he", 8},  {"it", 20}, {"ja", 17}, {"ko", 16}, {"lv", 30}, {"lt", 29}, {"hu", 26}, {"WW", 99},
    {"no", 21}, {"pl", 12}, {"pt", 5},  {"pp", 28}, {"ro", 15}, {"ru", 9},  {"th", 13}, {"xx", 1000},
};

struct IdentifierCode
{
    int identifier;
    const char* code;
};

// Windows language identifiers and the codes of this program ("cz" is Chinese
// Simplified, "x1" Chinese Traditional, "pp" Portuguese of Portugal).
const IdentifierCode kIdentifierCodes[] = {
    {1025, "ar"},  {1026, "bg"},  {1027, "ca"},  {1028, "x1"},  {1029, "cs"},  {1030, "da"},  {1031, "de"},
    {1032, "el"},  {1033, "en"},  {1034, "es"},  {1035, "fi"},  {1036, "fr"},  {1037, "he"},  {1038, "hu"},
    {1039, "is"},  {1040, "it"},  {1041, "ja"},  {1042, "ko"},  {1043, "nl"},  {1044, "no"},  {1045, "pl"},
    {1046, "pt"},  {1048, "ro"},  {1049, "ru"},  {1051, "sk"},  {1052, "sq"},  {1053, "sv"},  {1054, "th"},
    {1055, "tr"},  {1056, "ur"},  {1057, "id"},  {1058, "uk"},  {1059, "be"},  {1060, "sl"},  {1061, "et"},
    {1062, "lv"},  {1063, "lt"},  {1065, "fa"},  {1066, "vi"},  {1067, "hy"},  {1068, "az"},  {1069, "eu"},
    {1071, "mk"},  {1072, "sx"},  {1074, "tn"},  {1076, "zh"},  {1077, "zu"},  {1078, "af"},  {1079, "ka"},
    {1080, "fo"},  {1081, "hi"},  {1082, "mt"},  {1083, "se"},  {1086, "ms"},  {1088, "ky"},  {1089, "sw"},
    {1091, "uz"},  {1092, "tt"},  {1093, "bn"},  {1094, "pa"},  {1095, "gu"},  {1097, "ta"},  {1098, "te"},
    {1099, "kn"},  {1100, "ml"},  {1102, "mr"},  {1103, "sa"},  {1104, "mn"},  {1106, "cy"},  {1109, "my"},
    {1110, "gl"},  {1131, "qu"},  {1132, "st"},  {1153, "mi"},  {2049, "ar"},  {2052, "cz"},  {2055, "de"},
    {2057, "en"},  {2058, "es"},  {2060, "fr"},  {2064, "it"},  {2066, "ko"},  {2067, "nl"},  {2068, "no"},
    {2070, "pp"},  {2074, "sr"},  {2077, "sv"},  {2080, "ur"},  {2087, "lt"},  {2092, "az"},  {2107, "se"},
    {2110, "ms"},  {2115, "uz"},  {2155, "qu"},  {3073, "ar"},  {3076, "x1"},  {3079, "de"},  {3081, "en"},
    {3082, "es"},  {3084, "fr"},  {3098, "sr"},  {3131, "se"},  {3179, "qu"},  {4097, "ar"},  {4100, "cz"},
    {4103, "de"},  {4105, "en"},  {4106, "es"},  {4108, "fr"},  {4122, "hr"},  {4155, "se"},  {5121, "ar"},
    {5124, "x1"},  {5127, "de"},  {5129, "en"},  {5130, "es"},  {5132, "fr"},  {5146, "bs"},  {5179, "se"},
    {6145, "ar"},  {6153, "en"},  {6154, "es"},  {6156, "fr"},  {6170, "sr"},  {6203, "se"},  {7169, "ar"},
    {7177, "en"},  {7178, "es"},  {7194, "sr"},  {7227, "se"},  {8193, "ar"},  {8201, "en"},  {8202, "es"},
    {8251, "se"},  {9217, "ar"},  {9225, "en"},  {9226, "es"},  {9275, "se"},  {10241, "ar"}, {10249, "en"},
    {10250, "es"}, {11265, "ar"}, {11273, "en"}, {11274, "es"}, {12289, "ar"}, {12297, "en"}, {12298, "es"},
    {13313, "ar"}, {13321, "en"}, {13322, "es"}, {14337, "ar"}, {14346, "es"}, {15361, "ar"}, {15370, "es"},
    {16385, "ar"}, {16394, "es"}, {17418, "es"}, {18442, "es"}, {19466, "es"}, {20490, "es"},
};

struct LocaleIdentifier
{
    const char* locale; // "ll_TT" for a territory, "ll" for the language's default
    int identifier;
};

// Locale names and their Windows language identifiers. A language's plain entry
// serves every territory without an entry of its own.
const LocaleIdentifier kLocaleIdentifiers[] = {
    {"ar", 1025},     {"ar_SA", 1025},  {"ar_IQ", 2049},  {"ar_EG", 3073},  {"ar_LY", 4097},  {"ar_DZ", 5121},
    {"ar_MA", 6145},  {"ar_TN", 7169},  {"ar_OM", 8193},  {"ar_YE", 9217},  {"ar_SY", 10241}, {"ar_JO", 11265},
    {"ar_LB", 12289}, {"ar_KW", 13313}, {"ar_AE", 14337}, {"ar_BH", 15361}, {"ar_QA", 16385}, {"bg", 1026},
    {"ca", 1027},     {"cs", 1029},     {"da", 1030},     {"de", 1031},     {"de_DE", 1031},  {"de_CH", 2055},
    {"de_AT", 3079},  {"de_LU", 4103},  {"de_LI", 5127},  {"el", 1032},     {"en", 1033},     {"en_US", 1033},
    {"en_GB", 2057},  {"en_AU", 3081},  {"en_CA", 4105},  {"en_NZ", 5129},  {"en_IE", 6153},  {"en_ZA", 7177},
    {"en_JM", 8201},  {"en_BZ", 10249}, {"en_TT", 11273}, {"en_ZW", 12297}, {"en_PH", 13321}, {"es", 3082},
    {"es_ES", 3082},  {"es_MX", 2058},  {"es_GT", 4106},  {"es_CR", 5130},  {"es_PA", 6154},  {"es_DO", 7178},
    {"es_VE", 8202},  {"es_CO", 9226},  {"es_PE", 10250}, {"es_AR", 11274}, {"es_EC", 12298}, {"es_CL", 13322},
    {"es_UY", 14346}, {"es_PY", 15370}, {"es_BO", 16394}, {"es_SV", 17418}, {"es_HN", 18442}, {"es_NI", 19466},
    {"es_PR", 20490}, {"fi", 1035},     {"fr", 1036},     {"fr_FR", 1036},  {"fr_BE", 2060},  {"fr_CA", 3084},
    {"fr_CH", 4108},  {"fr_LU", 5132},  {"fr_MC", 6156},  {"he", 1037},     {"hu", 1038},     {"is", 1039},
    {"it", 1040},     {"it_CH", 2064},  {"ja", 1041},     {"ko", 1042},     {"nl", 1043},     {"nl_BE", 2067},
    {"nb", 1044},     {"no", 1044},     {"nn", 2068},     {"pl", 1045},     {"pt", 1046},     {"pt_BR", 1046},
    {"pt_PT", 2070},  {"ro", 1048},     {"ru", 1049},     {"hr", 1050},     {"hr_BA", 4122},  {"sk", 1051},
    {"sq", 1052},     {"sv", 1053},     {"sv_FI", 2077},  {"th", 1054},     {"tr", 1055},     {"ur", 1056},
    {"ur_IN", 2080},  {"id", 1057},     {"uk", 1058},     {"be", 1059},     {"sl", 1060},     {"et", 1061},
    {"lv", 1062},     {"lt", 1063},     {"fa", 1065},     {"vi", 1066},     {"hy", 1067},     {"eu", 1069},
    {"mk", 1071},     {"tn", 1074},     {"xh", 1076},     {"zu", 1077},     {"af", 1078},     {"ka", 1079},
    {"fo", 1080},     {"hi", 1081},     {"mt", 1082},     {"se", 1083},     {"se_SE", 2107},  {"se_FI", 3131},
    {"ms", 1086},     {"ms_BN", 2110},  {"ky", 1088},     {"sw", 1089},     {"tt", 1092},     {"bn", 1093},
    {"pa", 1094},     {"gu", 1095},     {"ta", 1097},     {"te", 1098},     {"kn", 1099},     {"ml", 1100},
    {"mr", 1102},     {"sa", 1103},     {"mn", 1104},     {"cy", 1106},     {"my", 1109},     {"gl", 1110},
    {"qu", 3179},     {"qu_BO", 1131},  {"qu_EC", 2155},  {"mi", 1153},     {"bs", 5146},     {"zh_TW", 1028},
    {"zh_CN", 2052},  {"zh_HK", 3076},  {"zh_SG", 4100},  {"zh_MO", 5124},
};

// Parses the whole text as a base-10 int. On failure value keeps what the caller put there, so an
// unreadable override leaves the system's identifier in place.
bool ReadsAsDecimal(const QByteArray& text, int& value)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        value = number;
    return ok;
}

// Linear exact search of kLocaleIdentifiers. The result 0 means "no entry", a value no entry in
// the table uses.
int LookUpLocale(const QString& name)
{
    const QByteArray key = name.toLatin1();
    for (const LocaleIdentifier& entry : kLocaleIdentifiers) {
        if (key == entry.locale)
            return entry.identifier;
    }
    return 0;
}

} // namespace

// When the header does not fit, or the index would run past the end, entryCount stays 0. Every
// later Entry then gives kMissingEntry and every Text is empty. Example: a highest number of 499
// with the index at 28 needs 28 + 4 * 500 = 2028 bytes.
tLanguageTable::tLanguageTable(QByteArray tableBytes) : bytes(std::move(tableBytes))
{
    const auto size = quint64(bytes.size());
    if (size < quint64(Sklg::kHeaderSize))
        return;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 highest = qFromLittleEndian<quint32>(data + Sklg::kHighestNumberOffset);
    indexOffset = qFromLittleEndian<quint32>(data + Sklg::kIndexOffsetOffset);
    textOffset = qFromLittleEndian<quint32>(data + Sklg::kTextOffsetOffset);
    // 64-bit arithmetic: H + 1 entries of 4 bytes cannot overflow here.
    if (indexOffset + 4 * (highest + 1) > size || textOffset > size)
        return;
    // Set only after both checks pass, so Entry may read any index slot below it without further
    // bounds tests.
    entryCount = quint32(highest + 1);
}

// Reads the 4-byte little-endian slot at indexOffset + 4 * number, which the constructor has
// already shown lies inside the bytes.
qint32 tLanguageTable::Entry(quint32 number) const
{
    if (number >= entryCount)
        return Sklg::kMissingEntry;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    return qFromLittleEndian<qint32>(data + indexOffset + 4 * quint64(number));
}

QString tLanguageTable::Text(quint32 number) const
{
    const qint32 entry = Entry(number);
    // Negative entries such as kMissingEntry and kUnusedEntry have no text.
    if (entry < 0)
        return {};
    // An entry is an offset into the text area. It is checked against the table size here because
    // the constructor checked only textOffset itself.
    const quint64 start = textOffset + quint64(entry);
    const auto size = quint64(bytes.size());
    if (start >= size)
        return {};
    const char* first = bytes.constData() + start;
    const char* end = bytes.constData() + size;
    // Texts are zero-terminated UTF-8, and the terminator is searched for only up to the table's
    // end.
    const char* terminator = std::find(first, end, '\0');
    if (terminator == end) // a text must end inside the table
        return {};
    return QString::fromUtf8(first, terminator - first);
}

TLanguageManager::TLanguageManager(const QString& location) : tableLocation(location)
{
    if (!processLanguageManager)
        processLanguageManager = this;
    // Selecting "en" first gives the manager a current table even when the system's language,
    // selected next, is unknown or has no table, since a failed SelectLanguage changes nothing.
    // The English table is then read a second time into englishTable, the fallback GetText uses.
    SelectLanguage("en");
    if (std::optional<tLanguageTable> english = ReadTable("en"))
        englishTable = std::move(*english);
    SelectLanguage({});
}

TLanguageManager::~TLanguageManager()
{
    if (processLanguageManager == this)
        processLanguageManager = nullptr;
}

TLanguageManager* TLanguageManager::Instance()
{
    return processLanguageManager;
}

QString TLanguageManager::GetText(quint16 number) const
{
    if (!currentTable)
        return QString::fromLatin1(kNoTableText);
    QString text = currentTable->Text(number);
    // Any empty text in the current table, whether missing, unused or stored empty, is replaced by
    // English's string of the same number.
    if (text.isEmpty())
        text = englishTable.Text(number);
    // The order matters. The text a, backslash, bar, b first becomes a, backslash, CR, b; the
    // second replace turns backslash plus CR back into a bar, giving a|b. An unescaped bar stays a
    // carriage return.
    text.replace(QLatin1Char('|'), QLatin1Char('\r'));
    text.replace(QLatin1String("\\\r"), QLatin1String("|"));
    return text;
}

// The code falls back from the requested one to the system's and then to "en". The table, code and
// id change together only after the code is known and its table was read. Example: a German system
// gives "de", which is found with id 7, and lang_de is read.
void TLanguageManager::SelectLanguage(const QByteArray& requested)
{
    QByteArray code = requested;
    if (code.isEmpty())
        code = GetWindowsLanguageCode();
    if (code.isEmpty())
        code = "en";
    const Language* language = FindLanguage(code);
    if (!language)
        return;
    std::optional<tLanguageTable> table = ReadTable(code);
    if (!table)
        return;
    currentTable = std::move(table);
    currentCode = language->code;
    currentId = language->id;
}

// With the default location ":/" and the code "DE", the path is ":/lang_de".
std::optional<tLanguageTable> TLanguageManager::ReadTable(const QByteArray& code) const
{
    // Table names compare without regard to case; ours are stored in lower case.
    const QString path = tableLocation + QStringLiteral("lang_") + QString::fromLatin1(code).toLower();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (path.startsWith(QLatin1Char(':'))) // embedded tables are stored uncompressed and read in place
        return tLanguageTable(QResource(path).uncompressedData());
    // Any other location is a file on disk. A table that cannot be opened counts as missing, just
    // like one that does not exist.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return tLanguageTable(file.readAll());
}

const TLanguageManager::Language* TLanguageManager::FindLanguage(const QByteArray& code)
{
    for (const Language& language : kLanguages) {
        if (code == language.code)
            return &language;
    }
    return nullptr;
}

// Example: U3_ENV_LANGUAGE=1031 gives "de" whatever the locale, while a value that is not a
// decimal number keeps the locale's identifier. An identifier with no entry, including 0, yields
// an empty code.
QByteArray TLanguageManager::GetWindowsLanguageCode()
{
    int identifier = LanguageIdentifierOf(QLocale::system());
    const QByteArray override = qgetenv(kLanguageOverrideVariable);
    if (!override.isEmpty() && override.size() <= kMaxOverrideLength)
        ReadsAsDecimal(override, identifier);
    return CodeForLanguageIdentifier(identifier);
}

// Tries, in this order, the languages with two scripts, then the exact language_territory entry,
// then Chinese by script, then the plain language entry. Example: de_CH gives 2055, while de_BE
// has no entry and falls back to "de", which gives 1031.
int TLanguageManager::LanguageIdentifierOf(const QLocale& locale)
{
    // The C locale and an unspecified language have no identifier.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return 0;
    const QString language = QLocale::languageToCode(locale.language());
    const QLocale::Script script = locale.script();
    const QLocale::Territory territory = locale.territory();
    // Serbian chooses among four identifiers by script and by whether the territory is Bosnia and
    // Herzegovina. Any script other than Latin takes the second pair.
    const bool bosnia = territory == QLocale::BosniaAndHerzegovina;
    // Languages written in two scripts have an identifier for each.
    if (language == QLatin1String("sr")) {
        if (script == QLocale::LatinScript)
            return bosnia ? 6170 : 2074;
        return bosnia ? 7194 : 3098;
    }
    // Uzbek and Azeri choose by script alone, taking 1091 and 1068 for any script but Cyrillic.
    if (language == QLatin1String("uz"))
        return script == QLocale::CyrillicScript ? 2115 : 1091;
    if (language == QLatin1String("az"))
        return script == QLocale::CyrillicScript ? 2092 : 1068;
    const QString territoryCode = QLocale::territoryToCode(territory);
    if (int identifier = LookUpLocale(language + QLatin1Char('_') + territoryCode))
        return identifier;
    // Chinese with a territory not in the table chooses by script: Traditional Han gives 1028, and
    // any other script gives 2052.
    if (language == QLatin1String("zh"))
        return script == QLocale::TraditionalHanScript ? 1028 : 2052;
    // Returns 0 when even the plain language has no entry.
    return LookUpLocale(language);
}

// Linear scan that returns the first match. Several identifiers share a code, for example 1031,
// 2055 and 3079 all give "de".
QByteArray TLanguageManager::CodeForLanguageIdentifier(int identifier)
{
    for (const IdentifierCode& entry : kIdentifierCodes) {
        if (entry.identifier == identifier)
            return entry.code;
    }
    return {};
}

// Without a registered manager it returns the same placeholder as a manager with no table, so
// callers never test for null.
QString LanguageText(quint16 number)
{
    const TLanguageManager* manager = TLanguageManager::Instance();
    return manager ? manager->GetText(number) : QString::fromLatin1(kNoTableText);
}
