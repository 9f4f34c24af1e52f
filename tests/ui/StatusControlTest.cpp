#include "PanelTestSupport.h"

#include "hub/HubMessages.h"
#include "ui/ShrSimpleButton.h"
#include "ui/StatusControl.h"
#include "ui/UiConstants.h"
#include "unit/LinkCallback.h"

namespace {

class StatusControlTest : public PanelTest
{
protected:
    StatusControlTest()
    {
        window.resize(600, 200);
        bar = new TStatusControl(&window);
        bar->setGeometry(0, 160, 600, UiConstant::StatusBarHeight);
        // What the main window's handler does when no call is active.
        bar->OnSwitchClick = [this] { config->SetEnableFunc(!config->EnableFunc()); };
        window.show();
        Settle();
    }

    void ExpectShows(bool on)
    {
        EXPECT_EQ(bar->EnabledState(), on);
        EXPECT_EQ(bar->SwitchButton()->ImageNumber(), on ? 1030 : 1031);
        EXPECT_EQ(bar->StateText()->GetPlainText(), LanguageText(on ? 162 : 163));
    }

    // Where the state text's words are drawn.
    QRect ShownText() const
    {
        QRect shown;
        for (TBaseHyperlink* link = bar->StateText()->FirstChild; link; link = link->NextSibling)
            shown |= link->ControlRect();
        return shown;
    }

    QWidget window;
    TStatusControl* bar = nullptr;
};

TEST_F(StatusControlTest, SwitchTogglesTheVoiceChange)
{
    ASSERT_TRUE(config->EnableFunc());
    ExpectShows(true);
    ClickLink(*bar, bar->SwitchButton());
    EXPECT_FALSE(config->EnableFunc());
    ExpectShows(false);
    ClickLink(*bar, bar->SwitchButton());
    EXPECT_TRUE(config->EnableFunc());
    ExpectShows(true);

    // Without a handler the switch does nothing by itself.
    bar->OnSwitchClick = nullptr;
    ClickLink(*bar, bar->SwitchButton());
    EXPECT_TRUE(config->EnableFunc());
}

// The bar follows "enablefunc" whoever changes it: the menu, the tray, another panel.
TEST_F(StatusControlTest, FollowsChangesMadeElsewhere)
{
    config->SetEnableFunc(false);
    ExpectShows(false);
    config->SetEnableFunc(true);
    ExpectShows(true);
    hub.Send(HubMessage::VoiceChangeSwitched, 2); // anything but 1 is off
    ExpectShows(false);
    hub.Send(HubMessage::VoiceChangeSwitched, 1);
    ExpectShows(true);

    SelectLanguage(4);
    ExpectShows(true);
    // Right to left: the switch stands at the left end and the text beside it.
    EXPECT_LT(bar->SwitchButton()->Bounds().right(), bar->width() / 2);
    EXPECT_LT(bar->SwitchButton()->Bounds().right(), ShownText().left());
    config->SetEnableFunc(false);
    ExpectShows(false);
    SelectLanguage(0);
    EXPECT_GT(bar->SwitchButton()->Bounds().left(), ShownText().right());
    EXPECT_GT(bar->SwitchButton()->Bounds().left(), bar->width() / 2);
}

TEST_F(StatusControlTest, ServerMessagesRotateAndShowAsText)
{
    int starts = 0;
    bar->StartServerMessages = [&] { ++starts; };
    const struct
    {
        QString text, link;
    } messages[] = {{"First", "https://example.org/1"},
                    {"<a href=\"kelvo?action:upgrade_download\">Second</a> & more", "https://example.org/2\"><b>x"},
                    {"No link", ""}};
    std::vector<int> asked;
    bar->PickServerMessage = [&](int index) {
        asked.push_back(index);
        return TServerMessageChoice{messages[index].text, messages[index].link, 3, index};
    };
    hub.Send(HubMessage::ServerMessage, UiConstant::ServerMessagesReceived);
    EXPECT_EQ(starts, 1);

    const QString expectedShown[] = {"First", messages[1].text, messages[1].text, "First"};
    for (const QString& expected : expectedShown) {
        hub.Send(HubMessage::ServerMessage, UiConstant::ServerMessageNext);
        // A message without a link is skipped and the last one stays.
        EXPECT_EQ(bar->MessageText()->GetPlainText(), expected);
    }
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(bar->MessageIndex(), 1);

    // The second message's markup and link are the server's: one link, text as it stands.
    hub.Send(HubMessage::ServerMessage, UiConstant::ServerMessageNext);
    EXPECT_EQ(LinkFragments(bar->MessageText()), 1);
    QString clicked;
    TLinkTrust trust = TLinkTrust::Program;
    SetGlobalLinkHandler([&](const QString& target, TLinkTrust from) {
        clicked = target;
        trust = from;
    });
    ClickLink(*bar, bar->MessageText()->FirstChild);
    SetGlobalLinkHandler({});
    EXPECT_EQ(clicked, "kelvo?url:" + messages[1].link);
    EXPECT_EQ(trust, TLinkTrust::Outside);

    hub.Send(HubMessage::ServerMessage, UiConstant::ServerMessagesFailed);
    EXPECT_EQ(bar->MessageText()->GetPlainText(), QString());
}

TEST_F(StatusControlTest, DraggingTheBarMovesTheWindow)
{
    const QPoint before = window.pos();
    Drag(*bar, QPoint(100, 20), QPoint(40, 25));
    EXPECT_EQ(window.pos(), before + QPoint(40, 25));
    // A press on the switch is a click, not a drag.
    const QPoint afterDrag = window.pos();
    Drag(*bar, bar->SwitchButton()->ControlRect().center(), QPoint(30, 0));
    EXPECT_EQ(window.pos(), afterDrag);
}

} // namespace
