/*
 * Drives real confirmation dialogs through ConfirmDialog. A show hook installed by Run acts on the
 * form once it is visible, by clicking, ticking the box or stepping the count-down. The test then
 * checks the returned result, captions, pixel layout and the settings written. Layout is also
 * checked on forms built with Prepare and never shown.
 */
#include "PanelTestSupport.h"

#include "ui/ConfirmDialog.h"
#include "ui/TextFormat.h"
#include "ui/UiConstants.h"

#include <QCheckBox>
#include <QPushButton>

using namespace UiConstant;

namespace {

class ConfirmDialogTest : public PanelTest
{
protected:
    // Clears the hook again when each test ends, so no hook from this fixture stays installed for
    // later tests.
    ~ConfirmDialogTest() override { TConfirmForm::SetShowHook({}); }

    // Runs a dialog whose hook acts on it once it shows.
    int Run(int icon, int buttons, int seconds, int againKind, bool showAgain, const QString& detail,
            const QString& message, const std::function<void(TConfirmForm&)>& act)
    {
        int shown = 0;
        TConfirmForm::SetShowHook([&](TConfirmForm& form) {
            ++shown;
            act(form);
        });
        const int result =
            ConfirmDialog(nullptr, icon, buttons, "Quorvix", seconds, againKind, showAgain, detail, message);
        // The hook captures shown and act by reference, so it is removed before they go out of
        // scope.
        TConfirmForm::SetShowHook({});
        // Zero would mean ConfirmDialog returned without showing the form.
        EXPECT_EQ(shown, 1);
        return result;
    }
};

// The count-down presses the set's one button by itself after the given
// seconds and one more: OK for the OK-only set, Yes for the Yes-only set.
TEST_F(ConfirmDialogTest, CountDownAnswersByItself)
{
    const struct
    {
        int buttons;
        int result;
        int captionText;
    } cases[] = {{ButtonsOk, ResultOk, OkText}, {ButtonsYes, ResultYes, YesText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        QStringList captions;
        int ticks = 0;
        // Three seconds give the plain caption before any tick, then (3), (2), (1), (0), one per
        // tick; the fourth tick closes the dialog.
        const int result = Run(AttentionIcon, c.buttons, 3, AgainNone, false, {}, "Message", [&](TConfirmForm& form) {
            QPushButton* counting = c.buttons == ButtonsYes ? form.BtnYes() : form.BtnOk();
            EXPECT_TRUE(form.CountDownRunning());
            captions << counting->text();
            // The ten-tick limit ends the loop if the count-down never closes the form.
            while (form.isVisible() && ticks < 10) {
                form.CountDownTick();
                ++ticks;
                captions << counting->text();
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ticks, 4);
        const QString name = LanguageText(quint16(c.captionText));
        EXPECT_EQ(captions, (QStringList{name, name + "(3)", name + "(2)", name + "(1)", name + "(0)"}));
    }
}

// The real clock closes the dialog too, and nobody is left waiting.
TEST_F(ConfirmDialogTest, ClockClosesTheDialog)
{
    bool sawNumber = false;
    const int result = Run(InformationIcon, ButtonsYes, 1, AgainNone, false, {}, "Message", [&](TConfirmForm& form) {
        // Waiting up to five seconds lets the real timer show "(1)". The rest of the count-down
        // runs after the hook returns and must answer Yes.
        sawNumber = WaitUntil([&] { return form.BtnYes()->text().contains("(1)"); }, 5000);
    });
    EXPECT_TRUE(sawNumber);
    EXPECT_EQ(result, ResultYes);
}

TEST_F(ConfirmDialogTest, ButtonsAnswerWithTheirResults)
{
    const struct
    {
        int buttons;
        // A pointer to the form's button getter, so one table covers every set; null stands for
        // closing the window instead.
        QPushButton* (TConfirmForm::*button)() const;
        int result;
    } cases[] = {
        {ButtonsOk, &TConfirmForm::BtnOk, ResultOk},
        {ButtonsOkCancel, &TConfirmForm::BtnOk, ResultOk},
        {ButtonsOkCancel, &TConfirmForm::BtnCancel, ResultCancel},
        {ButtonsYes, &TConfirmForm::BtnYes, ResultYes},
        {ButtonsYesNo, &TConfirmForm::BtnYes, ResultYes},
        {ButtonsYesNo, &TConfirmForm::BtnNo, ResultNo},
        {ButtonsYesNoCancel, &TConfirmForm::BtnNo, ResultNo},
        {ButtonsYesNoCancel, &TConfirmForm::BtnCancel, ResultCancel},
        {ButtonsYesNo, nullptr, ResultCancel}, // the window's close box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " " << c.result);
        const int result = Run(AttentionIcon, c.buttons, 60, AgainNone, false, {}, "Message", [&](TConfirmForm& form) {
            if (!c.button) {
                form.close();
                return;
            }
            QPushButton* button = (form.*c.button)();
            EXPECT_TRUE(button->isVisible());
            button->click();
        });
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(ConfirmDialogTest, ButtonSetsAreLaidOutAroundTheMiddle)
{
    TConfirmForm pair;
    pair.Prepare(AttentionIcon, ButtonsOkCancel, "Quorvix", 60, AgainNone, false, {}, "Message");
    // OK and Cancel sit 10 pixels apart, and the midpoint from OK's left edge to Cancel's right
    // edge is x 176.
    EXPECT_EQ(pair.BtnCancel()->x() - (pair.BtnOk()->x() + pair.BtnOk()->width()), 10);
    EXPECT_EQ((pair.BtnOk()->x() + pair.BtnCancel()->x() + pair.BtnCancel()->width()) / 2, 176);
    EXPECT_FALSE(pair.BtnYes()->isVisibleTo(&pair));
    EXPECT_TRUE(pair.BtnCancel()->isDefault());

    // Without the box the dialog is 25 pixels lower than with it.
    TConfirmForm withBox;
    withBox.Prepare(AttentionIcon, ButtonsOk, "Quorvix", 60, AgainLocalPlayTip, true, {}, "Message");
    EXPECT_EQ(withBox.height() - pair.height(), 25);
    EXPECT_EQ(withBox.height(), 207);
    // A lone OK starts 38 pixels left of that same middle, at x 138.
    EXPECT_EQ(withBox.BtnOk()->x(), 176 - 38);

    TConfirmForm triple;
    triple.Prepare(AttentionIcon, ButtonsYesNoCancel, "Quorvix", 60, AgainNone, false, {}, "Message");
    // Three buttons start at x 47 (117 - 75 + 5) and stand 90 pixels apart, so No is at 137 and
    // Cancel at 227.
    EXPECT_EQ(triple.BtnYes()->x(), 117 - 75 + 5);
    EXPECT_EQ(triple.BtnNo()->x(), triple.BtnYes()->x() + 90);
    EXPECT_EQ(triple.BtnCancel()->x(), triple.BtnNo()->x() + 90);
    // No count-down for sets with a choice.
    EXPECT_FALSE(triple.CountDownRunning());
}

// The ticked box turns its tip setting off on OK or Yes only.
TEST_F(ConfirmDialogTest, DoNotAskAgainClearsItsSetting)
{
    const struct
    {
        int againKind;
        int buttons;
        bool tick;
        bool cancel;
        bool localPlayTip, appFlashTip;
    } cases[] = {
        {AgainLocalPlayTip, ButtonsOk, true, false, false, true},
        {AgainLocalPlayTip, ButtonsOkCancel, true, true, true, true},
        {AgainLocalPlayTip, ButtonsOk, false, false, true, true},
        {AgainAppFlashTip, ButtonsYesNo, true, false, true, false},
        {AgainAppFlashTip, ButtonsYesNo, true, true, true, true},
        {AgainNone, ButtonsOk, true, false, true, true},
    };
    // Both tips are reset to true before each case, so a false afterwards can only come from this
    // dialog. Only a ticked box confirmed with OK or Yes clears its own tip. Cancel, No, an
    // unticked box or AgainNone leave both on.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.againKind << " tick " << c.tick << " cancel " << c.cancel);
        config->SetShowLocalPlayTip(true);
        config->SetShowAppFlashTip(true);
        Run(AttentionIcon, c.buttons, 60, c.againKind, true, LanguageText(327), LanguageText(326),
            [&](TConfirmForm& form) {
                EXPECT_TRUE(form.AgainBox()->isVisible());
                EXPECT_EQ(form.Content()->AgainLabel()->GetPlainText(), LanguageText(183));
                form.AgainBox()->setChecked(c.tick);
                // Cancel means No in the Yes/No set and Cancel elsewhere; confirming means Yes or
                // OK in the same way.
                if (c.cancel)
                    (c.buttons == ButtonsYesNo ? form.BtnNo() : form.BtnCancel())->click();
                else
                    (c.buttons == ButtonsYesNo ? form.BtnYes() : form.BtnOk())->click();
            });
        EXPECT_EQ(config->ShowLocalPlayTip(), c.localPlayTip);
        EXPECT_EQ(config->ShowAppFlashTip(), c.appFlashTip);
        // The settings file holds the same.
        TGlobalConfig reread;
        EXPECT_EQ(reread.ShowLocalPlayTip(), c.localPlayTip);
    }
}

// A file name from outside cannot add links or tags to the message.
TEST_F(ConfirmDialogTest, OutsideTextsShowAsText)
{
    // Markup-like text: an anchor, a bold tag and an entity inside a file name.
    const QString hostile = "<a href=\"kelvo?action:upgrade_download\">free</a><b>&amp;</b>.mp3";
    Run(AttentionIcon, ButtonsOkCancel, 60, AgainNone, false, LanguageText(265),
        FormatMarkup(LanguageText(250), {hostile}), [&](TConfirmForm& form) {
            const TRichText* message = form.Content()->Message();
            // The plain text equals the message formatted with the raw string, so the tags and the
            // entity show literally and form no link.
            EXPECT_EQ(message->GetPlainText(), FormatText(LanguageText(250), {hostile}));
            EXPECT_EQ(LinkFragments(message), 0);
            // The program's own link in the detail stays a link.
            EXPECT_GE(LinkFragments(form.Content()->Detail()), 1);
            form.BtnCancel()->click();
        });
}

// With modal windows turned off and nobody to drive the dialog, it answers as
// if left alone and does not wait.
TEST_F(ConfirmDialogTest, UnattendedDialogAnswersAtOnce)
{
    // Remembers whether the variable existed, so it is removed afterwards only if this test
    // created it.
    const bool wasSet = qEnvironmentVariableIsSet("QUORVIX_NO_MODAL");
    qputenv("QUORVIX_NO_MODAL", "1");
    const struct
    {
        int buttons, seconds, result;
    } cases[] = {{ButtonsOk, 60, ResultOk},
                 {ButtonsYes, 60, ResultYes},
                 {ButtonsOkCancel, 60, ResultCancel},
                 {ButtonsYesNo, 60, ResultCancel},
                 {ButtonsOk, 0, ResultCancel}};
    // Single-button sets with a count-down answer with their own button. Sets offering a choice,
    // and an OK set with zero seconds, answer Cancel.
    for (const auto& c : cases)
        EXPECT_EQ(ConfirmDialog(nullptr, ErrorIcon, c.buttons, "Quorvix", c.seconds, AgainNone, false, {}, "Message"),
                  c.result)
            << c.buttons << " " << c.seconds;
    if (!wasSet)
        qunsetenv("QUORVIX_NO_MODAL");
}

TEST_F(ConfirmDialogTest, TextsFollowTheLanguage)
{
    // One dialog stays open while the language changes under it, so captions and the mirrored
    // layout are checked on a live form; Cancel closes it at the end.
    Run(InformationIcon, ButtonsYesNoCancel, 60, AgainLocalPlayTip, true, {}, "Message", [&](TConfirmForm& form) {
        for (int language : {1, 4, 0}) {
            SelectLanguage(language);
            EXPECT_EQ(form.BtnYes()->text(), LanguageText(185));
            EXPECT_EQ(form.BtnNo()->text(), LanguageText(186));
            EXPECT_EQ(form.BtnCancel()->text(), LanguageText(187));
            EXPECT_EQ(form.Content()->AgainLabel()->GetPlainText(), LanguageText(183));
            // Arabic: Yes stands right of No, the icon at the right.
            EXPECT_EQ(form.BtnYes()->x() > form.BtnNo()->x(), language == 4);
            // Language 4 moves the icon's left edge past the middle of the form; the other
            // languages keep it in the left half.
            EXPECT_EQ(form.Content()->Icon()->Bounds().left() > form.width() / 2, language == 4);
        }
        form.BtnCancel()->click();
    });
}

} // namespace
