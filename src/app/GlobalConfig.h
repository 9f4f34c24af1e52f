#pragma once

#include "call/PitchLevel.h"

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>

// The program's one settings object. It holds every user setting in memory,
// loads them at creation and writes each back as soon as it changes; four values
// are only written at exit. Settings live in an INI file under $XDG_CONFIG_HOME.
// The settings the audio path follows while it runs announce their changes.
class TGlobalConfig : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultBoardColor = 250 | (250 << 8) | (250 << 16); // RGB(250, 250, 250)
    static constexpr int kMinStoredPitchLevel = PitchLevel::kMinStored;
    static constexpr int kMaxStoredPitchLevel = PitchLevel::kMaxStored;
    static constexpr int kLanguageNotChosen = -1;
    // The vendor's web server: "host[:port]" (spoken to over https) or a whole
    // "http://host[:port]" or "https://host[:port]" origin.
    static constexpr const char* kWebHostSetting = "webhost";
    static constexpr const char* kDefaultWebHost = "www.velmora.com";
    // Whether the vendor's short messages are fetched and shown.
    static constexpr const char* kServerMessagesSetting = "servermessages";

    // clear: delete every stored setting and write the defaults anew.
    explicit TGlobalConfig(bool clear = false);
    ~TGlobalConfig();
    TGlobalConfig(const TGlobalConfig&) = delete;
    TGlobalConfig& operator=(const TGlobalConfig&) = delete;

    // The process's settings object: the first one created and still alive.
    static TGlobalConfig* Instance();

    // The settings file.
    static QString SettingsPath();
    // Language index -> code of its table: 0 "en", 1 "cz", 2 "de", 3 "pl", 4 "ar", 5 "it".
    static QByteArray LanguageCode(int languageIndex);
    static int LanguageIndex(const QByteArray& code);
    // "scheme://host[:port]" of the vendor's server from a "webhost" value: a bare
    // host gets https; a whole origin keeps its http or https. Anything else (other
    // schemes, a path, a query, credentials) gives the default server.
    static QString WebOrigin(const QString& webHost);
    // The same for the stored "webhost" value; the default server while no
    // settings object exists.
    static QString CurrentWebOrigin();
    // The "recordpath" setting ending in a separator; the default record
    // folder while no settings object exists.
    static QString CurrentRecordFolder();

    // Readers return the default only when the value is absent; a value that
    // does not read as the type gives false, 0 or an empty text.
    bool ReadBool(const QString& name, bool defaultValue) const;
    int ReadInt(const QString& name, int defaultValue) const;
    QString ReadText(const QString& name, const QString& defaultValue) const;
    void WriteBool(const QString& name, bool value);
    void WriteInt(const QString& name, int value);
    void WriteText(const QString& name, const QString& value);

    void ApplyLanguage();
    // Writes "autorun", "autorunskype", "pitchlevel", "pitchlevel2" and applies the
    // automatic start.
    void WriteExitValues();

    bool AutoRun() const { return autoRun; }
    bool CheckVersion() const { return checkVersion; }
    bool AutoUpgrade() const { return autoUpgrade; }
    int Language() const { return language; }
    int BackgroundStyle() const { return backgroundStyle; }
    bool AutoRunSkype() const { return autoRunSkype; }
    bool ShowTrayTip() const { return showTrayTip; }
    int BoardColor() const { return boardColor; }
    int PitchLevel() const { return pitchLevel; }
    int PitchLevel2() const { return pitchLevel2; }
    bool ShareingMuteMic() const { return shareingMuteMic; }
    bool ShareingLocalPlay() const { return shareingLocalPlay; }
    bool ShowLocalPlayTip() const { return showLocalPlayTip; }
    bool EnableFunc() const { return enableFunc; }
    bool StayOnTop() const { return stayOnTop; }
    int InputDeviceNumber() const { return inputDeviceNumber; }
    // How calls are reached: 0 automatic (the VoIP client's interface when a
    // client answers, the virtual microphone otherwise), 1 the client's
    // interface only, 2 the virtual microphone only.
    static constexpr int kCallAudioAutomatic = 0;
    static constexpr int kCallAudioClient = 1;
    static constexpr int kCallAudioVirtualMicrophone = 2;
    int CallAudioMode() const { return callAudioMode; }
    QString RecordPath() const { return recordPath; }
    bool AutoRecord() const { return autoRecord; }
    bool RecordChanged() const { return recordChanged; }
    bool RecordNotMixed() const { return recordNotMixed; }
    bool RecordCompressed() const { return recordCompressed; }
    int RecordAudioFormat() const { return recordAudioFormat; }
    bool RecordDeleteWav() const { return recordDeleteWav; }
    QString EmotionPath() const { return emotionPath; }
    // The sound library folder ending in a separator.
    QString GetEmotionPath() const;
    bool SaveTestFile() const { return saveTestFile; }
    int SaveTestFileFormat() const { return saveTestFileFormat; }
    QString SaveTestFilePath() const { return saveTestFilePath; }
    bool EnableAppFlash() const { return enableAppFlash; }
    bool ShowAppFlashTip() const { return showAppFlashTip; }
    bool NotifyContact() const { return notifyContact; }
    QString NotifyContactText() const { return notifyContactText; }

    // The menu flips the automatic start; it is written at exit.
    void SetAutoRunAtExit(bool on) { autoRun = on; }
    // Held until exit, with the range rule applied.
    void SetPitchLevel(int level);

    void SetAutoUpgrade(bool on);
    void SetLanguage(int languageIndex);
    void SetBackgroundStyle(int style);
    void SetShowTrayTip(bool on);
    void SetBoardColor(int color);
    void SetShareingMuteMic(bool on);
    void SetShareingLocalPlay(bool on);
    void SetShowLocalPlayTip(bool on);
    // Also sends hub message 1126 with 1 (on) or 0 (off).
    void SetEnableFunc(bool on);
    void SetStayOnTop(bool on);
    void SetInputDeviceNumber(int number);
    // Values outside 0..2 count as automatic.
    void SetCallAudioMode(int mode);
    void SetRecordPath(const QString& path);
    void SetAutoRecord(bool on);
    void SetRecordChanged(bool on);
    void SetRecordNotMixed(bool on);
    void SetRecordCompressed(bool on);
    void SetRecordAudioFormat(int format);
    void SetRecordDeleteWav(bool on);
    void SetEmotionPath(const QString& path);
    void SetSaveTestFile(bool on);
    void SetSaveTestFileFormat(int format);
    void SetSaveTestFilePath(const QString& path);
    void SetEnableAppFlash(bool on);
    void SetShowAppFlashTip(bool on);
    void SetNotifyContact(bool on);
    void SetNotifyContactText(const QString& text);

signals:
    // Only real changes are announced, after the new value is held.
    void PitchLevelChanged(int level);
    void ShareingMuteMicChanged(bool on);
    void RecordChangedChanged(bool on);

private:
    void WriteDefaults();
    void Load();
    void Sync();
    static int CheckedPitchLevel(int level);
    // False when the field held the value already.
    template <typename T> bool Change(T& field, const T& value, const QString& name);

    std::unique_ptr<QSettings> settings;

    // Every field holds its default before loading.
    bool autoRun = true;
    bool checkVersion = true;
    bool autoUpgrade = true;
    int language = kLanguageNotChosen;
    int backgroundStyle = 0;
    bool autoRunSkype = false;
    bool showTrayTip = true;
    int boardColor = kDefaultBoardColor;
    int pitchLevel = 0;
    int pitchLevel2 = 0;
    bool shareingMuteMic = false;
    bool shareingLocalPlay = true;
    bool showLocalPlayTip = true;
    bool enableFunc = true;
    bool stayOnTop = false;
    int inputDeviceNumber = 0;
    int callAudioMode = kCallAudioAutomatic;
    QString recordPath;
    bool autoRecord = true;
    bool recordChanged = true;
    bool recordNotMixed = false;
    bool recordCompressed = true;
    int recordAudioFormat = 0;
    bool recordDeleteWav = true;
    QString emotionPath;
    bool saveTestFile = true;
    int saveTestFileFormat = 0;
    QString saveTestFilePath;
    bool enableAppFlash = true;
    bool showAppFlashTip = true;
    bool notifyContact = true;
    QString notifyContactText;
};
