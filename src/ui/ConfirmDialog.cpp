/*
 * Shows a question window and returns the answer as an integer. ConfirmDialog builds a
 * TConfirmForm on the stack, and Prepare lays it out for the arguments: the icon, the texts, the
 * visible button set, the optional box and a count-down. With QUORVIX_NO_MODAL set and no show
 * hook, the form only works out its unattended answer and logs it. Otherwise it runs modally, or
 * in a nested event loop, until a button, Escape, closing or the count-down calls done.
 * TConfirmControl draws the texts and moves the window when dragged. A ticked box on OK or Yes
 * turns off the tip setting named by againKind.
 */
#include "ConfirmDialog.h"

#include "LanguageDirection.h"
#include "TextFormat.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "unit/BitmapHyperlink.h"
#include "unit/RichText.h"
#include "unit/TextStyles.h"
#include "unit/ToolkitText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <cmath>

using namespace UiConstant;

namespace {

// One hook for the whole program, shared by every dialog; SetShowHook replaces it and
// CurrentShowHook reads it.
TConfirmForm::ShowHook showHook;

// Halves go to the even neighbour.
int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

int PointsToPixels(int points)
{
    // Points times screen dots per inch over points per inch, rounded. For example, at 96 dots per
    // inch and 72 points per inch, 9 points become 12 pixels.
    return int(std::lround(points * double(TCustomRichText::ScreenDotsPerInch()) / UnitConstant::PointsPerInch));
}

// The default style at a size in points, bold or not.
TTextStylePtr SizedStyle(int points, bool bold)
{
    // A copy of the regular style, so editing the size and weight leaves the shared style
    // untouched. Commit applies the edits.
    auto style = std::make_shared<TLocalTextStyle>(*TextStyles::Regular());
    style->Edit().Size = PointsToPixels(points);
    style->Edit().FontStyle = bold ? fsBold : 0;
    style->Commit();
    return style;
}

} // namespace

// ---------------------------------------------------------------- TConfirmControl

TConfirmControl::TConfirmControl(QWidget* parent) : THyperlinkControl(parent)
{
    icon = new TBitmapHyperlink(DialogIconImages[0]);
    // The icon is not hot and keeps the arrow cursor, so it does not look clickable.
    icon->ClearFlags(lfHot);
    icon->Cursor = Qt::ArrowCursor;
    message = new TRichText(roAutoHeight);
    message->SetStyle(SizedStyle(MessagePoints, true));
    detail = new TRichText(roAutoHeight);
    detail->SetStyle(SizedStyle(DetailPoints, false));
    againLabel = new TRichText(roAutoHeight);
    againLabel->SetStyle(SizedStyle(DetailPoints, false));
    Root()->Insert(icon);
    Root()->Insert(message);
    Root()->Insert(detail);
    Root()->Insert(againLabel);
}

void TConfirmControl::SetIconKind(int kind)
{
    iconKind = kind;
    // Kinds outside 0 to 2 show the nearest icon, but iconKind keeps the value as given.
    icon->SetImage(DialogIconImages[std::clamp(kind, 0, 2)], false);
    ArrangeLinks();
}

void TConfirmControl::ArrangeLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const int w = width();
    icon->SetBounds(MirroredRect(QRect(QPoint(DialogIconLeft, DialogIconTop), icon->GetImageSize()), w, mirrored));
    const int textWidth = std::max(0, w - DialogTextRightMargin - MessageLeft);
    PlaceRichText(message, MirroredRect(QRect(MessageLeft, MessageTop, textWidth, 0), w, mirrored));
    // The message grows to fit its text, so the detail line is placed after the message's real
    // bottom. This makes ordering matter: the message must be placed first.
    const int detailTop = message->Bounds().bottom() + 1 + DetailGap;
    PlaceRichText(detail, MirroredRect(QRect(MessageLeft, detailTop, textWidth, 0), w, mirrored));
    PlaceRichText(againLabel, MirroredRect(QRect(AgainLabelLeft, AgainLabelTop,
                                                 std::max(0, w - AgainLabelRightMargin - AgainLabelLeft), 0),
                                           w, mirrored));
    THyperlinkControl::ArrangeLinks();
}

void TConfirmControl::mousePressEvent(QMouseEvent* event)
{
    THyperlinkControl::mousePressEvent(event);
    // Only a left press outside any link starts a drag, so clicking a link does not move the
    // window.
    if (event->button() == Qt::LeftButton && !HotLink())
        dragger.Press(event->globalPosition().toPoint());
}

void TConfirmControl::mouseMoveEvent(QMouseEvent* event)
{
    // While the dragger moves the window, the move is not passed on to the links.
    if (event->buttons() & Qt::LeftButton && dragger.Move(event->globalPosition().toPoint()))
        return;
    THyperlinkControl::mouseMoveEvent(event);
}

void TConfirmControl::mouseReleaseEvent(QMouseEvent* event)
{
    dragger.Release();
    THyperlinkControl::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- TConfirmForm

TConfirmForm::TConfirmForm(QWidget* owner) : QDialog(nullptr)
{
    // A window of its own with a task-bar entry, placed over its owner.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setObjectName("tHHCustomDialogsForm");
    // The form lives on ConfirmDialog's stack, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (owner)
        setProperty("ownerGeometry", owner->window()->frameGeometry());
    ApplyLanguageDirection();
    setFixedSize(DialogWidth, DialogHeight);

    content = new TConfirmControl(this);
    content->setGeometry(rect());
    const TGlobalConfig* config = TGlobalConfig::Instance();
    const TColour boardColour = TColour(config ? config->BoardColor() : TGlobalConfig::kDefaultBoardColor);
    // The shared background style shows the shared background at full translucency; any other
    // style draws a gradient in the board colour. The palette's window colour matches the board
    // colour either way.
    if (config && config->BackgroundStyle() == BackgroundStyleShared) {
        content->SetBackgroundStyle(bsSharedBackground);
        content->SetBackgroundTranslucency(bt100Percent);
    } else {
        content->SetBackgroundStyle(bsGradient);
    }
    content->SetColor(boardColour);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, UnitConstant::ToQColor(boardColour));
    setPalette(colours);

    buttonOk = new QPushButton(this);
    buttonYes = new QPushButton(this);
    buttonNo = new QPushButton(this);
    buttonCancel = new QPushButton(this);
    QPushButton* buttons[] = {buttonOk, buttonYes, buttonNo, buttonCancel};
    const int results[] = {ResultOk, ResultYes, ResultNo, ResultCancel};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setGeometry(DialogButtonLefts[i], DialogButtonTop, DialogButtonWidth, DialogButtonHeight);
        const int result = results[i];
        // Each button ends the dialog with its own result code rather than QDialog's accepted or
        // rejected.
        connect(buttons[i], &QPushButton::clicked, this, [this, result] { done(result); });
    }
    againBox = new QCheckBox(this);
    againBox->setGeometry(AgainBoxLeft, AgainBoxTop, AgainBoxWidth, AgainBoxHeight);

    timer.setInterval(CountDownInterval);
    connect(&timer, &QTimer::timeout, this, &TConfirmForm::CountDownTick);

    events = std::make_unique<TEventSource>("TConfirmForm", TEventManager::Instance());
    events->OnLanguageChanged = [this](TEventSource&) {
        ApplyLanguageDirection();
        ApplyTexts();
        PlaceButtons();
        PlaceBox();
        // A language change can flip the direction, so every mirrored placement is done again.
        content->ArrangeLinks();
    };
    ApplyTexts();
}

TConfirmForm::~TConfirmForm()
{
    events.reset();
}

void TConfirmForm::Prepare(int icon, int buttons, const QString& caption, int seconds, int kind, bool withBox,
                           const QString& detail, const QString& message)
{
    buttonSet = buttons;
    againKind = kind;
    showAgain = withBox;
    setWindowTitle(caption);
    content->SetIconKind(icon);
    // The program's own markup; outside texts were escaped by the caller (FormatMarkup).
    content->Message()->SetText(message, TLinkTrust::Program);
    for (QPushButton* button : {buttonOk, buttonYes, buttonNo, buttonCancel})
        button->raise();
    // Only the OK-only and Yes-only sets count down. A count of 0 equals the starting countDown
    // and starts nothing.
    if (seconds >= 0 && (buttons == ButtonsOk || buttons == ButtonsYes))
        SetCountDown(seconds);
    if (showAgain) {
        againBox->show();
        againBox->raise();
    } else {
        againBox->hide();
        // Without the box, the window loses the box's height and the space above it, and the
        // content is resized to match.
        setFixedSize(DialogWidth, DialogHeight - AgainBoxHeight - AgainBoxSpace);
        content->setGeometry(rect());
    }
    content->AgainLabel()->SetVisible(showAgain);
    if (!detail.isEmpty())
        content->Detail()->SetText(detail, TLinkTrust::Program);
    PlaceButtons();
    PlaceBox();
    content->ArrangeLinks();
}

void TConfirmForm::PlaceButtons()
{
    // Centred on the window the user sees, which here is the client area.
    const int w = width();
    // For example, a width of 375 gives 187.5, and the half rounds to 188.
    const int half = RoundHalfEven(w / 2.0);
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    QPushButton* focused = nullptr;
    auto put = [&](QPushButton* button, int left) {
        button->setGeometry(
            MirroredRect(QRect(left, DialogButtonTop, DialogButtonWidth, DialogButtonHeight), w, mirrored));
        button->show();
    };
    auto only = [&](std::initializer_list<QPushButton*> shown) {
        for (QPushButton* button : {buttonOk, buttonYes, buttonNo, buttonCancel})
            button->setVisible(std::find(shown.begin(), shown.end(), button) != shown.end());
    };
    switch (buttonSet) {
    case ButtonsOk:
        only({buttonOk});
        put(buttonOk, half - RoundHalfEven(DialogButtonWidth / 2.0));
        focused = buttonOk;
        break;
    case ButtonsOkCancel:
        only({buttonOk, buttonCancel});
        // The pair sits symmetrically about the centre, with 2 × PairGap between the buttons.
        put(buttonOk, half - DialogButtonWidth - PairGap);
        put(buttonCancel, half + PairGap);
        // The focus goes to the safe choice (Cancel or No) wherever there is one.
        focused = buttonCancel;
        break;
    case ButtonsYes:
        only({buttonYes});
        put(buttonYes, half - RoundHalfEven(DialogButtonWidth / 2.0));
        focused = buttonYes;
        break;
    case ButtonsYesNo:
        only({buttonYes, buttonNo});
        put(buttonYes, half - DialogButtonWidth - PairGap);
        put(buttonNo, half + PairGap);
        focused = buttonNo;
        break;
    case ButtonsYesNoCancel: {
        only({buttonYes, buttonNo, buttonCancel});
        // Three buttons at TripleGap apart, with the first set by a third of the width.
        const int yes = RoundHalfEven(w / 3.0) - DialogButtonWidth + PairGap;
        put(buttonYes, yes);
        put(buttonNo, yes + DialogButtonWidth + TripleGap);
        put(buttonCancel, yes + 2 * (DialogButtonWidth + TripleGap));
        focused = buttonCancel;
        break;
    }
    default:
        // Any other set keeps the four buttons where the design has them.
        for (int i = 0; QPushButton * button : {buttonOk, buttonYes, buttonNo, buttonCancel})
            put(button, DialogButtonLefts[i++]);
        break;
    }
    if (focused)
        focused->setFocus();
    // Enter presses the button that has the focus.
    for (QPushButton* button : {buttonOk, buttonYes, buttonNo, buttonCancel})
        button->setDefault(button == focused);
}

void TConfirmForm::PlaceBox()
{
    againBox->setGeometry(MirroredRect(QRect(AgainBoxLeft, AgainBoxTop, AgainBoxWidth, AgainBoxHeight), width(),
                                       layoutDirection() == Qt::RightToLeft));
}

void TConfirmForm::ApplyTexts()
{
    const QString ok = LanguageText(OkText);
    const QString yes = LanguageText(YesText);
    buttonOk->setText(ok);
    buttonYes->setText(yes);
    buttonNo->setText(LanguageText(NoText));
    buttonCancel->setText(LanguageText(CancelText));
    // While counting, the button keeps its "(n)" suffix in the new language.
    if (countDown != 0 && timer.isActive()) {
        QPushButton* counting = CountDownButton();
        counting->setText(QString("%1(%2)").arg(counting == buttonYes ? yes : ok).arg(countDown));
    }
    content->AgainLabel()->SetText(LanguageText(AgainText), TLinkTrust::Program);
}

QPushButton* TConfirmForm::CountDownButton() const
{
    return buttonSet == ButtonsYes ? buttonYes : buttonOk;
}

int TConfirmForm::CountDownResult() const
{
    return buttonSet == ButtonsYes ? ResultYes : ResultOk;
}

int TConfirmForm::UnattendedResult(int seconds) const
{
    // Only a running count-down answers by itself; anything else counts as the window being
    // closed.
    if (seconds > 0 && (buttonSet == ButtonsOk || buttonSet == ButtonsYes))
        return CountDownResult();
    return ResultCancel;
}

void TConfirmForm::SetCountDown(int count)
{
    // Setting the same count again does not restart the clock.
    if (count == countDown)
        return;
    countDown = count;
    if (count > 0)
        timer.start();
}

void TConfirmForm::CountDownTick()
{
    QPushButton* counting = CountDownButton();
    // Shows the current count, then lowers it. With a count of 3, the ticks show (3), (2), (1) and
    // (0). The (0) tick stops the clock and answers with CountDownResult, and countDown ends at
    // −1.
    counting->setText(QString("%1(%2)").arg(LanguageText(counting == buttonYes ? YesText : OkText)).arg(countDown));
    if (countDown <= 0) {
        timer.stop();
        done(CountDownResult());
    }
    --countDown;
}

void TConfirmForm::reject()
{
    // Escape and the close button come here, so both answer Cancel (ResultCancel) instead of
    // QDialog's rejected code.
    done(ResultCancel);
}

void TConfirmForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows, for example after hiding, keep the place the window has.
    if (shownOnce)
        return;
    shownOnce = true;
    const QVariant ownerGeometry = property("ownerGeometry");
    QRect around = ownerGeometry.isValid() ? ownerGeometry.toRect() : QRect();
    // With no saved owner geometry, the form is centred on the primary screen's available area.
    if (around.isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            around = screen->availableGeometry();
    if (!around.isEmpty())
        move(around.center() - QPoint(width() / 2, height() / 2));
    PopUp();
    // The driver of an automated run takes over once the dialog waits for its answer.
    if (showHook)
        QTimer::singleShot(0, this, [this, hook = showHook] { hook(*this); });
}

void TConfirmForm::PopUp()
{
    // Grows for a moment and settles back, so the dialog visibly pops up.
    const QRect settled = geometry();
    // The fixed size set in the constructor and in Prepare would block the growth, so the limits
    // are lifted and set again at the end.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(settled.adjusted(-PopGrowth, -PopGrowth, PopGrowth, PopGrowth));
    for (int step = 0; step < PopSteps; ++step) {
        // Blocks for PopSteps × PopStepMilliseconds while still handling paint and timer events,
        // but no user input.
        QThread::msleep(PopStepMilliseconds);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    setGeometry(settled);
    setFixedSize(settled.size());
}

void TConfirmForm::SetShowHook(ShowHook hook)
{
    showHook = std::move(hook);
}

const TConfirmForm::ShowHook& TConfirmForm::CurrentShowHook()
{
    return showHook;
}

// ---------------------------------------------------------------- ConfirmDialog

int ConfirmDialog(QWidget* owner, int icon, int buttons, const QString& caption, int seconds, int againKind,
                  bool showAgain, const QString& detail, const QString& message)
{
    if (!owner)
        owner = QApplication::activeWindow();
    TConfirmForm form(owner);
    form.Prepare(icon, buttons, caption, seconds, againKind, showAgain, detail, message);
    const bool noModal = qEnvironmentVariableIsSet("QUORVIX_NO_MODAL");
    if (noModal && !showHook) {
        // No window opens; the answer is the count-down's result when seconds is above 0 for the
        // OK-only or Yes-only sets, otherwise Cancel.
        const int result = form.UnattendedResult(seconds);
        qInfo().noquote() << "confirm dialog:" << caption << "|" << form.Content()->Message()->GetPlainText()
                          << "| answered" << result;
        return result;
    }
    if (owner && !owner->window()->isVisible())
        owner->window()->show();
    int result = ResultCancel;
    if (noModal) {
        // Shown without blocking the other windows, but the caller still waits for the answer.
        QEventLoop loop;
        QObject::connect(&form, &QDialog::finished, &loop, [&](int answer) {
            result = answer;
            loop.quit();
        });
        form.show();
        loop.exec();
    } else {
        result = form.exec();
    }
    // The box only counts when the answer is OK or Yes; any other againKind changes no setting.
    if ((result == ResultOk || result == ResultYes) && form.AgainBox()->isChecked())
        if (TGlobalConfig* config = TGlobalConfig::Instance()) {
            if (againKind == AgainLocalPlayTip)
                config->SetShowLocalPlayTip(false);
            else if (againKind == AgainAppFlashTip)
                config->SetShowAppFlashTip(false);
        }
    return result;
}
