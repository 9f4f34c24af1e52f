/*
 * Keeps every user setting in fields and mirrors them in an INI file through a QSettings the
 * object owns. Construction sets the folder defaults and writes the exit values when the file is
 * new, empty or cleared. It then loads each key with a typed reader and its default, and records
 * the program's path. Most setters go through Change, which stores and syncs a value only when it
 * differs; some then emit a signal, apply the language or notify the hub. Pitch levels and the
 * automatic start stay in memory until WriteExitValues runs, at the latest in the destructor.
 */
#include "GlobalConfig.h"

#include "LanguageManager.h"
#include "Utils.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "platform/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {

// Set by the first TGlobalConfig constructed and cleared by that object's destructor. A later
// object does not replace it while the first lives, and Instance() returns null before the first
// and after it is gone.
TGlobalConfig* processConfig = nullptr;

const char* const kDefaultNotifyText = "Haha! Thank you for making me laugh! You can prank on your friends either:)";
// The stored "language" value is an index into this table, so the order of the codes decides what
// a saved index means.
const QByteArray kLanguageCodes[] = {"en", "cz", "de", "pl", "ar", "it"};

// A folder that exists or can be made; anything else is not usable.
bool folderUsable(const QString& path)
{
    // mkpath may create the folder as part of the check; an empty path fails at once.
    return !path.isEmpty() && (QFileInfo(path).isDir() || QDir().mkpath(path));
}

} // namespace

TGlobalConfig::TGlobalConfig(bool clear)
{
    if (!processConfig)
        processConfig = this;
    notifyContactText = QString::fromUtf8(kDefaultNotifyText);
    try {
        // The folder defaults are set first so they stay in place if anything below throws.
        recordPath = TUtils::GetDefaultRecordFolder();
        emotionPath = TUtils::GetDefaultEmotionFolder();
        saveTestFilePath = TUtils::GetDefaultTestFolder();

        const bool existed = QFileInfo::exists(SettingsPath());
        settings = std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat);
        // A new file or one without keys gets the defaults, and clear wipes an existing file
        // first. Either way Load then reads what is stored and takes the defaults for the rest.
        if (!existed || settings->allKeys().isEmpty()) {
            WriteDefaults();
        } else if (clear) {
            settings->clear();
            WriteDefaults();
        }
        Load();
        // Rewritten on every start with the current executable's path.
        WriteText("apppath", QCoreApplication::applicationFilePath());
        Sync();
    } catch (...) {
        // Settings never stop the program: keep what was loaded, defaults for the rest.
        if (!settings)
            settings = std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat);
    }
}

TGlobalConfig::~TGlobalConfig()
{
    // Writes the four exit values and updates the autostart entry; this is how values from
    // SetPitchLevel and SetAutoRunAtExit reach the file.
    WriteExitValues();
    if (processConfig == this)
        processConfig = nullptr;
}

TGlobalConfig* TGlobalConfig::Instance()
{
    return processConfig;
}

QString TGlobalConfig::SettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/velmora/quorvix.ini";
}

QByteArray TGlobalConfig::LanguageCode(int languageIndex)
{
    // Out-of-range indices give "en", kLanguageNotChosen (-1) among them.
    if (languageIndex < 0 || languageIndex >= int(std::size(kLanguageCodes)))
        return "en";
    return kLanguageCodes[languageIndex];
}

int TGlobalConfig::LanguageIndex(const QByteArray& code)
{
    for (int index = 0; index < int(std::size(kLanguageCodes)); ++index) {
        if (kLanguageCodes[index] == code)
            return index;
    }
    // A code not in the table gives 0, the "en" index.
    return 0;
}

bool TGlobalConfig::ReadBool(const QString& name, bool defaultValue) const
{
    if (!settings || !settings->contains(name))
        return defaultValue;
    bool isNumber = false;
    // The value must be a number: "1" and " 2 " read true, "0" reads false, and "true" reads false
    // because it is not a number.
    const int value = settings->value(name).toString().trimmed().toInt(&isNumber);
    return isNumber && value != 0;
}

int TGlobalConfig::ReadInt(const QString& name, int defaultValue) const
{
    if (!settings || !settings->contains(name))
        return defaultValue;
    bool isNumber = false;
    const int value = settings->value(name).toString().trimmed().toInt(&isNumber);
    // An absent key gives the default, but a present "abc" gives 0; " 12 " reads 12 after
    // trimming.
    return isNumber ? value : 0;
}

QString TGlobalConfig::WebOrigin(const QString& webHost)
{
    // Compiled once. It admits letters, digits, dots and hyphens with an optional port of 1 to 5
    // digits.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    const QString host = webHost.trimmed();
    const QString fallback = QStringLiteral("https://") + QLatin1String(kDefaultWebHost);
    if (!host.contains(QLatin1String("://")))
        return hostPattern.match(host).hasMatch() ? QStringLiteral("https://") + host : fallback;
    const QUrl url(host, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool plain = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                       !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
                       (url.path().isEmpty() || url.path() == QLatin1String("/"));
    if (!plain)
        return fallback;
    return url.adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded);
}

QString TGlobalConfig::CurrentWebOrigin()
{
    const TGlobalConfig* config = Instance();
    return WebOrigin(config ? config->ReadText(kWebHostSetting, kDefaultWebHost)
                            : QString::fromLatin1(kDefaultWebHost));
}

QString TGlobalConfig::CurrentRecordFolder()
{
    const TGlobalConfig* config = Instance();
    const QString folder = config ? config->RecordPath() : TUtils::GetDefaultRecordFolder();
    // The separator is added only when missing, so "a/" and "a" both give "a/".
    return folder.endsWith('/') ? folder : folder + '/';
}

QString TGlobalConfig::ReadText(const QString& name, const QString& defaultValue) const
{
    if (!settings || !settings->contains(name))
        return defaultValue;
    const QVariant value = settings->value(name);
    // An unquoted text with commas reads back as a list.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(", ");
    return value.toString();
}

void TGlobalConfig::WriteBool(const QString& name, bool value)
{
    // Booleans are stored as 1 or 0 so that ReadBool's integer parse reads them back.
    WriteInt(name, value ? 1 : 0);
}

void TGlobalConfig::WriteInt(const QString& name, int value)
{
    if (settings)
        settings->setValue(name, value);
    // Syncs after every write, so each setter call writes the file once and WriteExitValues writes
    // it four times.
    Sync();
}

void TGlobalConfig::WriteText(const QString& name, const QString& value)
{
    if (settings)
        settings->setValue(name, value);
    Sync();
}

void TGlobalConfig::Sync()
{
    if (settings)
        settings->sync();
}

void TGlobalConfig::WriteDefaults()
{
    // Only autoRun and the four exit keys are written; every other key stays absent, so Load gives
    // it its default.
    autoRun = true;
    WriteExitValues();
}

void TGlobalConfig::WriteExitValues()
{
    // Failures are swallowed, so the destructor, which calls this, never throws.
    try {
        WriteBool("autorun", autoRun);
        WriteBool("autorunskype", autoRunSkype);
        WriteInt("pitchlevel", pitchLevel);
        WriteInt("pitchlevel2", pitchLevel2);
        // The autostart entry is made or removed to match autoRun on every call.
        if (autoRun)
            TDesktopEntries::WriteAutostart(TUtils::GetAppName(), QCoreApplication::applicationFilePath());
        else
            TDesktopEntries::RemoveAutostart(TUtils::GetAppName());
    } catch (...) {
    }
}

int TGlobalConfig::CheckedPitchLevel(int level)
{
    // Out of range gives 0, not the nearest limit.
    return level < kMinStoredPitchLevel || level > kMaxStoredPitchLevel ? 0 : level;
}

void TGlobalConfig::Load()
{
    autoRun = ReadBool("autorun", true);
    checkVersion = ReadBool("checkversion", true);
    autoUpgrade = ReadBool("autoupgrade", true);
    // qint8 keeps -1, so an absent key still reads as kLanguageNotChosen.
    language = qint8(ReadInt("language", kLanguageNotChosen));
    backgroundStyle = quint8(ReadInt("backgroundstyle", 0));
    if (language == kLanguageNotChosen)
        language = LanguageIndex(TLanguageManager::GetWindowsLanguageCode());
    // Must follow the language resolution because ApplyLanguage reads the field.
    ApplyLanguage();
    autoRunSkype = ReadBool("autorunskype", false);
    showTrayTip = ReadBool("showtraytip", true);
    boardColor = ReadInt("board_color", kDefaultBoardColor);
    pitchLevel = ReadInt("pitchlevel", 0);
    pitchLevel2 = ReadInt("pitchlevel2", 0);
    shareingMuteMic = ReadBool("ShareingMuteMic", false);
    shareingLocalPlay = ReadBool("shareinglocalplay", true);
    showLocalPlayTip = ReadBool("showlocalplaytip", true);
    enableFunc = ReadBool("enablefunc", true);
    stayOnTop = ReadBool("stayontop", false);
    // A stored out-of-range pitch level becomes 0 in memory; the file keeps it until the exit
    // values are written.
    pitchLevel = CheckedPitchLevel(pitchLevel);
    pitchLevel2 = CheckedPitchLevel(pitchLevel2);
    inputDeviceNumber = ReadInt("inputdevicenumber", 0);
    callAudioMode = ReadInt("callaudiomode", kCallAudioAutomatic);
    // A stored 5, for example, becomes automatic.
    if (callAudioMode < kCallAudioAutomatic || callAudioMode > kCallAudioVirtualMicrophone)
        callAudioMode = kCallAudioAutomatic;

    const QString defaultRecordFolder = TUtils::GetDefaultRecordFolder();
    recordPath = ReadText("recordpath", defaultRecordFolder);
    autoRecord = ReadBool("autorecord", true);
    recordChanged = ReadBool("recordchanged", true);
    recordNotMixed = ReadBool("recordnotmixed", false);
    recordCompressed = ReadBool("recordcompressed", true);
    recordAudioFormat = quint8(ReadInt("recordaudioformat", 0));
    // Deleting the WAV is held only while recordings are compressed.
    recordDeleteWav = ReadBool("recorddeletewav", true) && recordCompressed;
    // An unusable stored folder falls back to the default in memory only; Load does not rewrite
    // the key.
    if (!folderUsable(recordPath))
        recordPath = defaultRecordFolder;

    const QString defaultEmotionFolder = TUtils::GetDefaultEmotionFolder();
    emotionPath = ReadText("emotionpath", defaultEmotionFolder);
    if (!folderUsable(emotionPath))
        emotionPath = defaultEmotionFolder;

    saveTestFile = ReadBool("savetestfile", true);
    saveTestFileFormat = quint8(ReadInt("savetestfileformat", 0));
    saveTestFilePath = ReadText("savetestfilepath", TUtils::GetDefaultTestFolder());
    enableAppFlash = ReadBool("enableappflash", true);
    showAppFlashTip = ReadBool("showappflashtip", true);
    // The default is off for language index 1 ("cz") and on otherwise, so this is read after the
    // language is resolved.
    notifyContact = ReadBool("notifycontact", language != 1);
    notifyContactText = ReadText("notifycontacttext", QString::fromUtf8(kDefaultNotifyText));
}

void TGlobalConfig::ApplyLanguage()
{
    // Does nothing while no language manager exists.
    if (TLanguageManager* manager = TLanguageManager::Instance())
        manager->SelectLanguage(LanguageCode(language));
}

QString TGlobalConfig::GetEmotionPath() const
{
    return emotionPath.endsWith('/') ? emotionPath : emotionPath + '/';
}

template <typename T> bool TGlobalConfig::Change(T& field, const T& value, const QString& name)
{
    // An unchanged value writes and syncs nothing.
    if (field == value)
        return false;
    field = value;
    // if constexpr picks the writer at compile time; any type other than bool or int goes to
    // WriteText and must convert to QString.
    if constexpr (std::is_same_v<T, bool>)
        WriteBool(name, value);
    else if constexpr (std::is_same_v<T, int>)
        WriteInt(name, value);
    else
        WriteText(name, value);
    return true;
}

void TGlobalConfig::SetPitchLevel(int level)
{
    const int checked = CheckedPitchLevel(level);
    if (checked == pitchLevel)
        return;
    pitchLevel = checked;
    emit PitchLevelChanged(pitchLevel);
}
void TGlobalConfig::SetAutoUpgrade(bool on)
{
    Change(autoUpgrade, on, "autoupgrade");
}

void TGlobalConfig::SetLanguage(int languageIndex)
{
    if (language == languageIndex)
        return;
    // The field changes before ApplyLanguage, which reads it, and the hub is told last, once the
    // new language is selected.
    language = languageIndex;
    WriteInt("language", languageIndex);
    ApplyLanguage();
    if (TEventManager* hub = TEventManager::Instance())
        hub->Post(HubMessage::LanguageChanged);
}

void TGlobalConfig::SetBackgroundStyle(int style)
{
    Change(backgroundStyle, style, "backgroundstyle");
}
void TGlobalConfig::SetShowTrayTip(bool on)
{
    Change(showTrayTip, on, "showtraytip");
}
void TGlobalConfig::SetBoardColor(int color)
{
    Change(boardColor, color, "board_color");
}
void TGlobalConfig::SetShareingMuteMic(bool on)
{
    if (Change(shareingMuteMic, on, "ShareingMuteMic"))
        emit ShareingMuteMicChanged(on);
}
void TGlobalConfig::SetShareingLocalPlay(bool on)
{
    Change(shareingLocalPlay, on, "shareinglocalplay");
}
void TGlobalConfig::SetShowLocalPlayTip(bool on)
{
    Change(showLocalPlayTip, on, "showlocalplaytip");
}

void TGlobalConfig::SetEnableFunc(bool on)
{
    // The early return makes the hub message go out only on a real change.
    if (enableFunc == on)
        return;
    Change(enableFunc, on, "enablefunc");
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::VoiceChangeSwitched, on ? 1 : 0);
}

void TGlobalConfig::SetStayOnTop(bool on)
{
    Change(stayOnTop, on, "stayontop");
}
void TGlobalConfig::SetInputDeviceNumber(int number)
{
    Change(inputDeviceNumber, number, "inputdevicenumber");
}
void TGlobalConfig::SetCallAudioMode(int mode)
{
    // Out-of-range modes become automatic; 7, for example, becomes 0 before the comparison.
    if (mode < kCallAudioAutomatic || mode > kCallAudioVirtualMicrophone)
        mode = kCallAudioAutomatic;
    Change(callAudioMode, mode, "callaudiomode");
}
void TGlobalConfig::SetRecordPath(const QString& path)
{
    Change(recordPath, path, "recordpath");
}
void TGlobalConfig::SetAutoRecord(bool on)
{
    Change(autoRecord, on, "autorecord");
}
void TGlobalConfig::SetRecordChanged(bool on)
{
    if (Change(recordChanged, on, "recordchanged"))
        emit RecordChangedChanged(on);
}
void TGlobalConfig::SetRecordNotMixed(bool on)
{
    Change(recordNotMixed, on, "recordnotmixed");
}

void TGlobalConfig::SetRecordCompressed(bool on)
{
    Change(recordCompressed, on, "recordcompressed");
    // Turning compression off also clears recordDeleteWav in memory.
    if (!recordCompressed)
        recordDeleteWav = false;
}

void TGlobalConfig::SetRecordAudioFormat(int format)
{
    Change(recordAudioFormat, format, "recordaudioformat");
}

void TGlobalConfig::SetRecordDeleteWav(bool on)
{
    Change(recordDeleteWav, on, "recorddeletewav");
    // recordDeleteWav stays false in memory while recordings are not compressed.
    if (!recordCompressed)
        recordDeleteWav = false;
}

void TGlobalConfig::SetEmotionPath(const QString& path)
{
    Change(emotionPath, path, "emotionpath");
}
void TGlobalConfig::SetSaveTestFile(bool on)
{
    Change(saveTestFile, on, "savetestfile");
}
void TGlobalConfig::SetSaveTestFileFormat(int format)
{
    Change(saveTestFileFormat, format, "savetestfileformat");
}
void TGlobalConfig::SetSaveTestFilePath(const QString& path)
{
    Change(saveTestFilePath, path, "savetestfilepath");
}
void TGlobalConfig::SetEnableAppFlash(bool on)
{
    Change(enableAppFlash, on, "enableappflash");
}
void TGlobalConfig::SetShowAppFlashTip(bool on)
{
    Change(showAppFlashTip, on, "showappflashtip");
}
void TGlobalConfig::SetNotifyContact(bool on)
{
    Change(notifyContact, on, "notifycontact");
}
void TGlobalConfig::SetNotifyContactText(const QString& text)
{
    Change(notifyContactText, text, "notifycontacttext");
}
