/*
 * Holds the constant menu tables as function-local statics built on first use, and turns them into
 * QActions. Each entry carries a language-string caption number and a name that becomes the
 * action's object name. Its TMenuAction is stored as a dynamic property that MenuAction reads
 * back. FindEntry searches a flattened copy of all tables, with separators removed, built on the
 * first lookup.
 */
#include "MenuTables.h"

#include "app/LanguageManager.h"

#include <QAction>
#include <QMenu>

namespace MenuTables {

namespace {

constexpr quint16 kSeparator = 1;

// The property name that AddEntries writes and MenuAction reads.
const char* const kActionProperty = "menuAction";

TMenuTypes Entry(quint16 caption, const char* name, TMenuAction action = TMenuAction::None, bool checkable = false)
{
    // Both Flag and Enabled are 1, so every table entry starts enabled.
    return {caption, name, 1, 1, action, checkable};
}

TMenuTypes Check(quint16 caption, const char* name, TMenuAction action)
{
    return Entry(caption, name, action, true);
}

TMenuTypes Separator()
{
    return {kSeparator, "", 1, 1};
}

} // namespace

const QList<TTopLevel>& MainMenu()
{
    using namespace MenuNames;
    using A = TMenuAction;
    // The Language and Color items have no action; MainMenus attaches submenus to them.
    static const QList<TTopLevel> table = {
        {Entry(267, File),
         {Entry(271, OpenRecorder, A::OpenRecordFolder), Entry(272, OpenEmotionFolder, A::OpenSoundFolder), Separator(),
          Entry(273, FileExit, A::Exit)}},
        {Entry(268, Tools),
         {Check(274, AutoRun, A::AutoRun), Check(275, StayOnTop, A::StayOnTop), Check(276, ShowTips, A::ShowTips),
          Check(330, EnableFlash, A::EnableFlash), Entry(277, Language), Entry(300, Color)}},
        {Entry(269, Skype),
         {Entry(278, SkypeStart, A::StartClient), Entry(279, SkypeMinimize, A::MinimizeClient),
          Entry(280, SkypeSilent, A::ClientSilentMode), Separator(), Entry(281, SkypeProfile, A::ClientProfile),
          Entry(282, SkypeConference, A::ClientConference), Entry(283, SkypeFindContact, A::ClientFindContact),
          Entry(284, SkypeBlockContact, A::ClientBlockContact), Entry(285, SkypeImportContact, A::ClientImportContacts),
          Entry(286, SkypeVideoTest, A::ClientVideoTest), Separator(), Entry(287, SkypeClearChat, A::ClearChatHistory),
          Entry(288, SkypeClearVoicemail, A::ClearVoicemailHistory)}},
        {Entry(270, Help),
         {Entry(289, HelpAbout, A::ShowAbout), Entry(290, HelpUpgrade, A::Upgrade),
          Check(355, HelpAutoCheck, A::AutoCheck), Entry(291, HelpHome, A::OpenHomePage)}},
    };
    return table;
}

const QList<TMenuTypes>& LanguageMenu()
{
    using A = TMenuAction;
    // An entry's position fixes its tag and language index, so reordering changes which language
    // each entry selects.
    static const QList<TMenuTypes> table = {
        Check(35, "sTRAYMENU_LANGUAGE_ENGLISH", A::SelectLanguage),
        Check(36, "sTRAYMENU_LANGUAGE_CHINESE", A::SelectLanguage),
        Check(37, "sLANGUAGE_GERMAN_CAPTION", A::SelectLanguage),
        Check(38, "sTRAYMENU_POLISH_CHINESE", A::SelectLanguage),
        Check(39, "sLANGUAGE_ARABIC_CAPTION", A::SelectLanguage),
        Check(40, "sLANGUAGE_ITALIAN_CAPTION", A::SelectLanguage),
    };
    return table;
}

const QList<TMenuTypes>& ColorMenu()
{
    static const QList<TMenuTypes> table = {Entry(301, MenuNames::SelectColor, TMenuAction::SelectColor),
                                            Entry(302, MenuNames::DefaultColor, TMenuAction::DefaultColor)};
    return table;
}

const QList<TMenuTypes>& TrayMenu()
{
    using namespace MenuNames;
    using A = TMenuAction;
    // AddEntries collapses the three separators in a row into one.
    static const QList<TMenuTypes> table = {
        Entry(23, OpenMainForm, A::OpenMainWindow),
        Separator(),
        Separator(),
        Separator(),
        Entry(33, HomePage, A::OpenHomePage),
        Entry(34, TrayAbout, A::ShowAboutInFront),
        Separator(),
        Entry(28, TrayExit, A::Exit),
    };
    return table;
}

QList<TMenuTypes> AllEntries()
{
    QList<TMenuTypes> entries;
    // Only items are collected; the top-level entries themselves are left out.
    for (const TTopLevel& top : MainMenu())
        entries += top.Items;
    entries += LanguageMenu();
    entries += ColorMenu();
    entries += TrayMenu();
    entries.removeIf([](const TMenuTypes& entry) { return entry.Caption == kSeparator; });
    return entries;
}

const TMenuTypes* FindEntry(const QString& name)
{
    // Built once, so the returned pointer stays valid. With duplicate names the first match wins.
    static const QList<TMenuTypes> entries = AllEntries();
    for (const TMenuTypes& entry : entries)
        if (name == QLatin1String(entry.Name))
            return &entry;
    return nullptr;
}

TMenuAction MenuAction(const QAction& action)
{
    // An action without the property reads as 0, which is None.
    return TMenuAction(action.property(kActionProperty).toInt());
}

void AddEntries(QMenu& menu, const QList<TMenuTypes>& entries)
{
    // Starting as true means a leading separator is never added.
    bool lastWasSeparator = true; // no separator at the top
    QAction* pendingSeparator = nullptr;
    for (const TMenuTypes& entry : entries) {
        if (entry.Caption == kSeparator) {
            if (!lastWasSeparator)
                pendingSeparator = menu.addSeparator();
            lastWasSeparator = true;
            continue;
        }
        QAction* action = menu.addAction(LanguageText(entry.Caption));
        action->setObjectName(QString::fromLatin1(entry.Name));
        action->setEnabled(entry.Enabled != 0);
        action->setProperty(kActionProperty, int(entry.Action));
        action->setCheckable(entry.Checkable);
        lastWasSeparator = false;
        // A real entry keeps the separator before it.
        pendingSeparator = nullptr;
    }
    // no separator at the bottom
    if (pendingSeparator)
        delete pendingSeparator;
}

} // namespace MenuTables
