#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenu;

// What a click on a menu entry does.
enum class TMenuAction : quint8 {
    None, // top-level entries, submenu holders and separators
    OpenRecordFolder,
    OpenSoundFolder,
    Exit,
    AutoRun,
    StayOnTop,
    ShowTips,
    EnableFlash,
    StartClient,
    MinimizeClient,
    ClientSilentMode,
    ClientProfile,
    ClientConference,
    ClientFindContact,
    ClientBlockContact,
    ClientImportContacts,
    ClientVideoTest,
    ClearChatHistory,
    ClearVoicemailHistory,
    ShowAbout,
    Upgrade,
    AutoCheck,
    OpenHomePage,
    // The language submenu's entries; the entry's tag says which language.
    SelectLanguage,
    SelectColor,
    DefaultColor,
    OpenMainWindow,
    // The tray's About: the page, and the window brought back in front.
    ShowAboutInFront,
};

// One entry of a menu table: the caption is a language string by number (1,
// the text "-", makes a separator); the name is how the program recognises the
// entry whatever language it shows; the action is what a click does.
struct TMenuTypes
{
    quint16 Caption;
    const char* Name;
    quint8 Flag;
    quint8 Enabled;
    TMenuAction Action = TMenuAction::None;
    // Shows a check mark (the setting it switches).
    bool Checkable = false;
};

namespace MenuNames {
inline constexpr char File[] = "sMAINMENU_FILE";
inline constexpr char OpenRecorder[] = "sMAINMENU_FILE_OPENRECORDER";
inline constexpr char OpenEmotionFolder[] = "sMAINMENU_FILE_OPENEMOTIONFOLDER";
inline constexpr char FileExit[] = "sMAINMENU_FILE_EXIT";
inline constexpr char Tools[] = "sMAINMENU_TOOLS";
inline constexpr char AutoRun[] = "sMAINMENU_ITEMS_TOOLS_AUTORUN";
inline constexpr char StayOnTop[] = "sMAINMENU_ITEMS_TOOLS_STAYONTOP";
inline constexpr char ShowTips[] = "sMAINMENU_ITEMS_TOOLS_SHOWTIPS";
inline constexpr char EnableFlash[] = "sMAINMENU_ENABLEFLASHAPP";
inline constexpr char Language[] = "sMAINMENU_ITEMS_TOOLS_LANGUAGE";
inline constexpr char Color[] = "sMAINMENU_ITEMS_TOOLS_COLOR";
inline constexpr char Skype[] = "sMAINMENU_SKYPE";
inline constexpr char SkypeStart[] = "sMAINMENU_SKYPE_START";
inline constexpr char SkypeMinimize[] = "sMAINMENU_SKYPE_MINI";
inline constexpr char SkypeSilent[] = "sMAINMENU_SKYPE_SLIENT";
inline constexpr char SkypeProfile[] = "sMAINMENU_SKYPE_PROFILE";
inline constexpr char SkypeConference[] = "sMAINMENU_SKYPE_CONFERENCE";
inline constexpr char SkypeFindContact[] = "sMAINMENU_SKYPE_FINDCONTACT";
inline constexpr char SkypeBlockContact[] = "sMAINMENU_SKYPE_BLOCKCONTACT";
inline constexpr char SkypeImportContact[] = "sMAINMENU_SKYPE_IMPORTCONTACT";
inline constexpr char SkypeVideoTest[] = "sMAINMENU_SKYPE_VIDEOTEST";
inline constexpr char SkypeClearChat[] = "sMAINMENU_SKYPE_CLEARCHAT";
inline constexpr char SkypeClearVoicemail[] = "sMAINMENU_SKYPE_CLEARVOICEMAIL";
inline constexpr char Help[] = "sMAINMENU_HELP";
inline constexpr char HelpAbout[] = "sMAINMENU_HELP_ABOUT";
inline constexpr char HelpUpgrade[] = "sMAINMENU_HELP_UPGRADE";
inline constexpr char HelpHome[] = "sMAINMENU_HELP_HOME";
// Whether the program looks for a newer version by itself ("autoupgrade").
inline constexpr char HelpAutoCheck[] = "sMAINMENU_HELP_AUTOCHECK";
inline constexpr char SelectColor[] = "sMENU_SELECTCOLOR";
inline constexpr char DefaultColor[] = "sMENU_DEFAULTCOLOR";
inline constexpr char OpenMainForm[] = "sMAINMENU_OPENMAINFORM";
inline constexpr char HomePage[] = "sMENU_HOMEPAGE";
inline constexpr char TrayAbout[] = "sMENU_ABOUT";
inline constexpr char TrayExit[] = "sMAINMENU_EXIT";
} // namespace MenuNames

// The constant menu tables and the menus built from them. Every created action
// carries the entry's name as its object name, its action (MenuAction reads it)
// and, in the language submenu, the entry's tag (1 .. 6) as its data.
namespace MenuTables {

struct TTopLevel
{
    TMenuTypes Entry;
    QList<TMenuTypes> Items;
};

const QList<TTopLevel>& MainMenu();
const QList<TMenuTypes>& LanguageMenu();
const QList<TMenuTypes>& ColorMenu();
const QList<TMenuTypes>& TrayMenu();

// Every entry of every table, top levels and separators left out.
QList<TMenuTypes> AllEntries();
// The entry of a menu bar or tray menu name, or null.
const TMenuTypes* FindEntry(const QString& name);
// The action a menu entry made by AddEntries carries.
TMenuAction MenuAction(const QAction& action);

// Appends the entries to the menu, captions looked up now. Consecutive
// separators, and separators at either end, are shown as one or none.
void AddEntries(QMenu& menu, const QList<TMenuTypes>& entries);
// The language index (0 .. 5) of a language submenu tag (1 .. 6).
inline int LanguageIndexOfTag(int tag)
{
    return tag - 1;
}

} // namespace MenuTables
