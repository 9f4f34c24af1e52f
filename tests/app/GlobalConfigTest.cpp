/*
 * Tests TGlobalConfig against its INI file. They cover which values are written at construction,
 * at exit or on change, and how stored values are read when they are out of range, of the wrong
 * type or point at unusable folders. They also cover what is announced through Qt signals and the
 * event hub. The fixture gives each test a temporary home, an event manager and a language
 * manager. A config built inside an inner block is destroyed there, so its exit writes are on disk
 * before the checks that follow it.
 */
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "platform/DesktopEntries.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

class GlobalConfigTest : public testing::Test
{
protected:
    // Opens the settings file afresh on each call, so it shows what is on disk now rather than
    // what a config holds.
    QSettings Stored() const { return QSettings(TGlobalConfig::SettingsPath(), QSettings::IniFormat); }

    void Store(const QString& name, const QVariant& value)
    {
        // Synced at once so that a config constructed afterwards reads the new value.
        QSettings settings(TGlobalConfig::SettingsPath(), QSettings::IniFormat);
        settings.setValue(name, value);
        settings.sync();
    }

    QString AutostartEntry() const
    {
        QFile file(TDesktopEntries::AutostartPath("Quorvix"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are built in the order given, so the temporary home exists before the hub and the
    // language manager.
    TempHome home;
    TEventManager hub;
    TLanguageManager languages;
};

TEST_F(GlobalConfigTest, FirstStartWritesTheExitValuesAndTheAutostartEntry)
{
    {
        TGlobalConfig config;
        const QSettings stored = Stored();
        for (const char* key : {"autorun", "autorunskype", "pitchlevel", "pitchlevel2", "apppath"})
            EXPECT_TRUE(stored.contains(key)) << key;
        EXPECT_FALSE(stored.contains("autorecord")) << "values stay absent until they change";
        EXPECT_EQ(stored.value("apppath").toString(), QCoreApplication::applicationFilePath());
        EXPECT_EQ(config.RecordPath(), home.documents() + "/qrxrecord");
        EXPECT_TRUE(QFileInfo(home.documents() + "/qrxeffects").isDir());
        EXPECT_TRUE(QFileInfo(home.documents() + "/qrxtest").isDir());
    }
    const QString entry = AutostartEntry();
    // The entry's command line must end with the " /auto" argument.
    EXPECT_TRUE(entry.contains(QRegularExpression("\nExec=.* /auto\n"))) << entry.toStdString();
}

TEST_F(GlobalConfigTest, DefaultsBeforeAnythingIsStored)
{
    TGlobalConfig config;
    EXPECT_TRUE(config.AutoRun());
    EXPECT_TRUE(config.EnableFunc());
    EXPECT_TRUE(config.AutoRecord());
    EXPECT_TRUE(config.RecordChanged());
    EXPECT_TRUE(config.RecordCompressed());
    EXPECT_TRUE(config.RecordDeleteWav());
    EXPECT_TRUE(config.ShareingLocalPlay());
    EXPECT_FALSE(config.ShareingMuteMic());
    EXPECT_EQ(config.BoardColor(), 0xFAFAFA);
    EXPECT_EQ(config.PitchLevel(), 0);
    EXPECT_EQ(config.Language(), 0) << "an unknown system language selects English";
    EXPECT_TRUE(config.NotifyContact());
    EXPECT_EQ(config.NotifyContactText(),
              "Haha! Thank you for making me laugh! You can prank on your friends either:)");
    EXPECT_TRUE(config.GetEmotionPath().endsWith("/qrxeffects/"));
}

TEST_F(GlobalConfigTest, PitchLevelOutOfRangeIsHeldAsZeroAndWrittenBackAtExit)
{
    {
        TGlobalConfig first;
    }
    // Both values lie outside -20 to 20, the range the audio settings test shows is held as given.
    Store("pitchlevel", 25);
    Store("pitchlevel2", -21);
    {
        TGlobalConfig config;
        EXPECT_EQ(config.PitchLevel(), 0);
        EXPECT_EQ(config.PitchLevel2(), 0);
        EXPECT_EQ(Stored().value("pitchlevel").toInt(), 25) << "only written at exit";
    }
    EXPECT_EQ(Stored().value("pitchlevel").toInt(), 0);
    EXPECT_EQ(Stored().value("pitchlevel2").toInt(), 0);

    Store("pitchlevel", -20);
    TGlobalConfig config;
    // -20 is inside the range, so it is held as stored.
    EXPECT_EQ(config.PitchLevel(), -20);
}

TEST_F(GlobalConfigTest, ValuesOfTheWrongTypeReadAsFalseZeroOrEmpty)
{
    {
        TGlobalConfig first;
    }
    Store("autorun", "yes please");
    // A text, even "true", reads as false or 0; only numbers are taken.
    Store("enablefunc", "true");
    Store("inputdevicenumber", "three");
    Store("stayontop", 7);
    TGlobalConfig config;
    EXPECT_FALSE(config.AutoRun());
    EXPECT_FALSE(config.EnableFunc());
    EXPECT_EQ(config.InputDeviceNumber(), 0);
    EXPECT_TRUE(config.StayOnTop()) << "any non-zero number reads as true";
}

TEST_F(GlobalConfigTest, DeleteWavIsHeldFalseWhileNotCompressed)
{
    {
        TGlobalConfig first;
    }
    // Delete-wav depends on compression: it reads false while compression is off, setting it then
    // has no effect, and switching compression off again turns it false.
    Store("recordcompressed", 0);
    Store("recorddeletewav", 1);
    TGlobalConfig config;
    EXPECT_FALSE(config.RecordDeleteWav());
    config.SetRecordDeleteWav(true);
    EXPECT_FALSE(config.RecordDeleteWav());
    config.SetRecordCompressed(true);
    config.SetRecordDeleteWav(true);
    EXPECT_TRUE(config.RecordDeleteWav());
    config.SetRecordCompressed(false);
    EXPECT_FALSE(config.RecordDeleteWav());
}

TEST_F(GlobalConfigTest, UnusableRecordFolderFallsBackWithoutRewritingTheSetting)
{
    {
        TGlobalConfig first;
    }
    // No folder can be created under /proc, so both paths fall back to the folders in the
    // documents directory.
    const QString impossible = "/proc/no-such-drive/recordings";
    Store("recordpath", impossible);
    Store("emotionpath", impossible);
    TGlobalConfig config;
    EXPECT_EQ(config.RecordPath(), home.documents() + "/qrxrecord");
    EXPECT_EQ(config.EmotionPath(), home.documents() + "/qrxeffects");
    EXPECT_EQ(Stored().value("recordpath").toString(), impossible);
}

TEST_F(GlobalConfigTest, SettersWriteAtOnceAndOnlyOnChange)
{
    TGlobalConfig config;
    config.SetAutoRecord(false);
    // The comma and the quotes check that such values survive the INI round trip unchanged.
    config.SetRecordPath(home.path() + "/calls, old and new");
    config.SetNotifyContactText("Thanks, \"friend\"");
    config.SetBoardColor(0x123456);
    EXPECT_EQ(Stored().value("autorecord").toInt(), 0);
    EXPECT_EQ(Stored().value("board_color").toInt(), 0x123456);

    TGlobalConfig reloaded;
    EXPECT_FALSE(reloaded.AutoRecord());
    EXPECT_EQ(reloaded.RecordPath(), home.path() + "/calls, old and new");
    EXPECT_EQ(reloaded.NotifyContactText(), "Thanks, \"friend\"");

    reloaded.SetShowTrayTip(true); // unchanged: nothing is written
    EXPECT_FALSE(Stored().contains("showtraytip"));
}

TEST_F(GlobalConfigTest, ClearRebuildsTheDefaults)
{
    {
        TGlobalConfig config;
        config.SetAutoRecord(false);
        config.SetLanguage(2);
    }
    // Passing true discards the stored values. The rebuilt file then holds only the values written
    // at every construction, such as autorun and apppath.
    TGlobalConfig cleared(true);
    EXPECT_TRUE(cleared.AutoRecord());
    EXPECT_FALSE(Stored().contains("autorecord"));
    EXPECT_FALSE(Stored().contains("language"));
    EXPECT_TRUE(Stored().contains("autorun"));
    EXPECT_TRUE(Stored().contains("apppath"));
}

TEST_F(GlobalConfigTest, AutorunOffRemovesTheAutostartEntryOnlyAtExit)
{
    {
        TGlobalConfig config;
        ASSERT_FALSE(AutostartEntry().isEmpty());
        // Only the flag changes here: the entry is deleted and autorun is written as 0 when the
        // config is destroyed.
        config.SetAutoRunAtExit(false);
        EXPECT_FALSE(AutostartEntry().isEmpty());
    }
    EXPECT_TRUE(AutostartEntry().isEmpty());
    EXPECT_EQ(Stored().value("autorun").toInt(), 0);
}

TEST_F(GlobalConfigTest, EnableFuncSendsTheSwitchAndLanguagePostsTheChange)
{
    std::vector<int> switched;
    int languageChanges = 0;
    TEventSource listener("GlobalConfigTest", &hub);
    // The switch reaches the listener through the hub at once, so each real change is in the
    // vector before the next call.
    listener.OnVoiceChangeSwitched = [&](TEventSource&, int on) { switched.push_back(on); };
    listener.OnLanguageChanged = [&](TEventSource&) { ++languageChanges; };

    TGlobalConfig config;
    config.SetEnableFunc(false);
    // The second false is no change and sends nothing, which leaves 0 then 1.
    config.SetEnableFunc(false);
    config.SetEnableFunc(true);
    EXPECT_EQ(switched, (std::vector<int>{0, 1}));
    EXPECT_EQ(Stored().value("enablefunc").toInt(), 1);

    config.SetLanguage(2);
    EXPECT_EQ(languageChanges, 0) << "the change is posted, not sent";
    // The language change is delivered only by the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(languageChanges, 1);
    EXPECT_EQ(Stored().value("language").toInt(), 2);
}

TEST_F(GlobalConfigTest, ChineseLanguageTurnsTheContactNoticeOffByDefault)
{
    {
        TGlobalConfig first;
    }
    // Index 1 is the second entry of the language list, Chinese Simplified.
    Store("language", 1);
    TGlobalConfig config;
    EXPECT_EQ(config.Language(), 1);
    EXPECT_FALSE(config.NotifyContact());
}

TEST_F(GlobalConfigTest, AudioSettingsAnnounceOnlyRealChanges)
{
    TGlobalConfig config;
    std::vector<int> levels;
    std::vector<bool> muteMic;
    std::vector<bool> recordChanged;
    QObject::connect(&config, &TGlobalConfig::PitchLevelChanged, [&](int level) {
        // Announced once the new level is held.
        EXPECT_EQ(config.PitchLevel(), level);
        levels.push_back(level);
    });
    QObject::connect(&config, &TGlobalConfig::ShareingMuteMicChanged, [&](bool on) { muteMic.push_back(on); });
    QObject::connect(&config, &TGlobalConfig::RecordChangedChanged, [&](bool on) { recordChanged.push_back(on); });

    // Out of the stored range: held (and announced) as 0.
    for (const int level : {6, 6, -15, 20, 21, 0, -21, -20, -20})
        config.SetPitchLevel(level);
    // Trace: 6 is announced and the second 6 is not. -15 and 20 are announced. 21 is held as 0 and
    // announced. 0 and -21 (also held as 0) are unchanged. -20 is announced once.
    EXPECT_EQ(levels, (std::vector<int>{6, -15, 20, 0, -20}));

    for (const bool on : {false, true, true, false})
        config.SetShareingMuteMic(on);
    // The default is false, so the first false is no change; true is announced once, then false.
    EXPECT_EQ(muteMic, (std::vector<bool>{true, false}));

    for (const bool on : {true, false, false, true})
        config.SetRecordChanged(on);
    // The default is true, so the mirror trace gives false then true.
    EXPECT_EQ(recordChanged, (std::vector<bool>{false, true}));
}

} // namespace
