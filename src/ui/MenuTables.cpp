#include "MenuTables.h"

#include "app/LanguageManager.h"

#include <QAction>
#include <QMenu>

namespace MenuTables {

namespace {

constexpr quint16 kSeparator = 1;

TMenuTypes Entry(quint16 caption, const char* name)
{
    return {caption, name, 1, 1};
}

TMenuTypes Separator()
{
    return {kSeparator, "", 1, 1};
}

} // namespace

const QList<TTopLevel>& MainMenu()
{
    using namespace MenuNames;
    static const QList<TTopLevel> table = {
        {Entry(267, File),
         {Entry(271, OpenRecorder), Entry(272, OpenEmotionFolder), Separator(), Entry(273, FileExit)}},
        {Entry(268, Tools),
         {Entry(274, AutoRun), Entry(275, StayOnTop), Entry(276, ShowTips), Entry(330, EnableFlash),
          Entry(277, Language), Entry(300, Color)}},
        {Entry(269, Skype),
         {Entry(278, SkypeStart), Entry(279, SkypeMinimize), Entry(280, SkypeSilent), Separator(),
          Entry(281, SkypeProfile), Entry(282, SkypeConference), Entry(283, SkypeFindContact),
          Entry(284, SkypeBlockContact), Entry(285, SkypeImportContact), Entry(286, SkypeVideoTest), Separator(),
          Entry(287, SkypeClearChat), Entry(288, SkypeClearVoicemail)}},
        {Entry(270, Help), {Entry(289, HelpAbout), Entry(290, HelpUpgrade), Entry(355, HelpAutoCheck), Entry(291, HelpHome)}},
    };
    return table;
}

const QList<TMenuTypes>& LanguageMenu()
{
    static const QList<TMenuTypes> table = {
        Entry(35, "sTRAYMENU_LANGUAGE_ENGLISH"), Entry(36, "sTRAYMENU_LANGUAGE_CHINESE"),
        Entry(37, "sLANGUAGE_GERMAN_CAPTION"),   Entry(38, "sTRAYMENU_POLISH_CHINESE"),
        Entry(39, "sLANGUAGE_ARABIC_CAPTION"),   Entry(40, "sLANGUAGE_ITALIAN_CAPTION"),
    };
    return table;
}

const QList<TMenuTypes>& ColorMenu()
{
    static const QList<TMenuTypes> table = {Entry(301, MenuNames::SelectColor), Entry(302, MenuNames::DefaultColor)};
    return table;
}

const QList<TMenuTypes>& TrayMenu()
{
    using namespace MenuNames;
    static const QList<TMenuTypes> table = {
        Entry(23, OpenMainForm), Separator(), Separator(), Separator(), Entry(33, HomePage), Entry(34, TrayAbout),
        Separator(),           Entry(28, TrayExit),
    };
    return table;
}

void AddEntries(QMenu& menu, const QList<TMenuTypes>& entries)
{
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
        lastWasSeparator = false;
        pendingSeparator = nullptr;
    }
    // no separator at the bottom
    if (pendingSeparator)
        delete pendingSeparator;
}

} // namespace MenuTables
