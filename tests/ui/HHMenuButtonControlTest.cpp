/*
 * Tests the page navigation list and the page caption control inside a 400×400 window. The fixture
 * adds four page entries, renumbers them 0 to 3 and records the number of each entry passed to
 * OnChange, so every test can read the changes as entry positions. The tests check the list's
 * minimum width and entry layout, selection by mouse and arrow keys, captions per language
 * including right-to-left, window dragging, and the tip control's title and description.
 */
#include "PanelTestSupport.h"

#include "ui/HHMenuButtonControl.h"
#include "ui/HHMenuButtonTipControl.h"
#include "ui/UiConstants.h"

#include <QKeyEvent>

namespace {

class NavigationTest : public PanelTest
{
protected:
    NavigationTest()
    {
        window.resize(400, 400);
        list = new THHMenuButtonControl(&window);
        // The list raises OnChange only when the selection moves to another entry, so `changes`
        // holds positions 0 to 3 in the order the selection moved.
        list->OnChange = [this](TOptionsNode* entry) { changes << entry->Number(); };
        list->setGeometry(0, 0, 80, 300);
        // Each pair goes to AddPageEntry as it stands. SetNumber then replaces the entry's number
        // with its position, so tests do not depend on the pair values.
        const int pages[][2] = {{1023, 149}, {1024, 150}, {1025, 151}, {1027, 153}};
        for (int i = 0; i < 4; ++i)
            list->AddPageEntry(pages[i][0], pages[i][1])->SetNumber(i);
        window.show();
        // Settle lets the show and layout events run, so the geometry checks that follow read the
        // laid-out list.
        Settle();
    }

    // The press goes straight to the list by sendEvent, so it does not depend on which widget has
    // keyboard focus.
    void Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
    }

    QWidget window;
    THHMenuButtonControl* list = nullptr;
    QList<int> changes;
};

TEST_F(NavigationTest, EntriesStandInPageOrder)
{
    // Asked for 80 pixels, the list keeps its minimum width.
    EXPECT_EQ(list->width(), 110);
    const QList<TOptionsNode*> entries = list->Entries();
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i]->Number(), i);
        // Entries are 60 high and 63 apart, leaving a 3-pixel gap, and each is 11 narrower than
        // the list. For example, entry 3 sits at y = 8 + 189 = 197 and ends at 257, inside the
        // 300-high list.
        EXPECT_EQ(entries[i]->Bounds(), QRect(8, 8 + i * 63, 110 - 11, 60));
    }
}

TEST_F(NavigationTest, ClickingADifferentEntryRaisesTheChange)
{
    list->SelectPageEntry(0);
    const QList<TOptionsNode*> entries = list->Entries();
    EXPECT_TRUE(entries[0]->Current());
    // Clicking the entry that is already selected adds nothing. The two clicks on entry 2 add one
    // change, and entry 1 adds another.
    ClickLink(*list, entries[0]); // already selected
    EXPECT_TRUE(changes.isEmpty());
    ClickLink(*list, entries[2]);
    ClickLink(*list, entries[2]);
    ClickLink(*list, entries[1]);
    EXPECT_EQ(changes, (QList<int>{2, 1}));
    EXPECT_EQ(list->Selected(), entries[1]);
    EXPECT_EQ(list->SelectedBefore(), entries[2]);

    list->SelectPageEntry(3);
    for (TOptionsNode* entry : entries)
        EXPECT_EQ(entry->Current(), entry == entries[3]);
}

TEST_F(NavigationTest, ArrowKeysMoveTheSelection)
{
    list->SelectPageEntry(1);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    // Traced from entry 1: Down moves to 2, Down moves to 3, Down at the end adds nothing, and Up
    // moves back to 2, giving {2, 3, 2}.
    Key(Qt::Key_Down); // the last entry: nowhere further
    Key(Qt::Key_Up);
    EXPECT_EQ(changes, (QList<int>{2, 3, 2}));
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up); // the first entry: nowhere further
    EXPECT_EQ(changes, (QList<int>{2, 3, 2, 1, 0}));
    EXPECT_TRUE(list->Entries()[0]->Highlighted());
    EXPECT_FALSE(list->Entries()[1]->Highlighted());
}

TEST_F(NavigationTest, CaptionsFollowTheLanguageAndFitTheEntry)
{
    list->resize(220, 300);
    Settle();
    // Language 4 is the one the test expects to lay out right to left.
    for (int language : {0, 1, 4, 3}) {
        SCOPED_TRACE(language);
        SelectLanguage(language);
        for (int i = 0; i < 4; ++i) {
            TOptionsNode* entry = list->Entries()[i];
            EXPECT_EQ(entry->Caption(), LanguageText(quint16(entry->CaptionNumber())));
            EXPECT_TRUE(entry->Bounds().contains(entry->CaptionRect()));
            const QString shown = entry->ShownCaption();
            // Undoes the wrapping before comparing: a break after a hyphen is dropped and any
            // other break becomes a space. For example, "Aufnahme-\nEinstellungen" becomes
            // "Aufnahme-Einstellungen".
            const QString joined = QString(shown).replace("-\n", "-").replace('\n', ' ');
            EXPECT_TRUE(joined == entry->Caption() || shown.endsWith("...")) << shown.toStdString();
            // Right to left, the caption stands left of the picture.
            EXPECT_EQ(entry->CaptionRect().center().x() < entry->Bounds().center().x(), language == 4);
        }
    }
    // At the minimum width a long caption ends with an ellipsis.
    SelectLanguage(0);
    list->resize(110, 300);
    Settle();
    EXPECT_EQ(list->Entries()[2]->Caption(), "Record Setting");
    EXPECT_TRUE(list->Entries()[2]->ShownCaption().endsWith("..."));
    // At the main window's width the longest captions take two whole lines.
    list->resize(180, 300);
    Settle();
    EXPECT_EQ(list->Entries()[2]->ShownCaption(), "Record\nSetting");
    SelectLanguage(2);
    EXPECT_EQ(list->Entries()[2]->ShownCaption(), QString("Aufnahme-\nEinstellungen"));
}

TEST_F(NavigationTest, DraggingTheListMovesTheWindow)
{
    const QPoint before = window.pos();
    // The drag starts at y 280, below the last entry, which ends at 257, so it lands on empty list
    // space and not on an entry.
    Drag(*list, QPoint(50, 280), QPoint(-30, 40));
    EXPECT_EQ(window.pos(), before + QPoint(-30, 40));
    // A drag that began on an entry is no click.
    Drag(*list, list->Entries()[3]->ControlRect().center(), QPoint(30, 30));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(NavigationTest, PageCaptionShowsTitleAndDescription)
{
    THHMenuButtonTipControl tip(&window);
    tip.setGeometry(120, 0, 280, 20);
    // The control was asked for a height of 20 but comes out 45 high.
    EXPECT_EQ(tip.height(), 45);
    tip.SetCaption(156, 157);
    tip.show();
    Settle();
    TOptionTabCaption* caption = tip.Caption();
    EXPECT_EQ(caption->Bounds(), QRect(0, 0, 280, 45));
    EXPECT_FALSE(caption->HasFlags(lfHot));
    EXPECT_FALSE(caption->Enabled());
    for (int language : {0, 1, 4}) {
        SCOPED_TRACE(language);
        SelectLanguage(language);
        EXPECT_EQ(caption->TitleText(), LanguageText(156) + ':');
        EXPECT_EQ(caption->DescriptionText(), LanguageText(157).trimmed());
        const QRect title = caption->TitleRect(), description = caption->DescriptionRect();
        EXPECT_FALSE(title.intersects(description));
        EXPECT_EQ(title.left() > description.left(), language == 4);
        EXPECT_LE(description.right(), 280 - 5);
    }
    SelectLanguage(0);
    tip.resize(170, 45);
    Settle();
    EXPECT_TRUE(caption->ShownDescription().endsWith("..."));
}

} // namespace
