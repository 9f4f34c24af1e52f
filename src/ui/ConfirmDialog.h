#pragma once

#include "WindowDragger.h"
#include "unit/HyperlinkControl.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QCheckBox;
class TBitmapHyperlink;
class QPushButton;
class TEventSource;
class TRichText;

// The content of the confirm dialog: the icon, the message in bold, the detail
// line and the label of the do-not-ask-again box. Dragging it moves the dialog.
class TConfirmControl : public THyperlinkControl
{
    Q_OBJECT
public:
    explicit TConfirmControl(QWidget* parent = nullptr);

    // 0 attention, 1 error, 2 information.
    void SetIconKind(int kind);
    int IconKind() const { return iconKind; }
    TBitmapHyperlink* Icon() const { return icon; }
    TRichText* Message() const { return message; }
    TRichText* Detail() const { return detail; }
    TRichText* AgainLabel() const { return againLabel; }

    void ArrangeLinks() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int iconKind = 0;
    TBitmapHyperlink* icon = nullptr;
    TRichText* message = nullptr;
    TRichText* detail = nullptr;
    TRichText* againLabel = nullptr;
    TWindowDragger dragger{this};
};

// The program's own question and message window: up to three buttons, an
// optional do-not-ask-again box and a count-down that answers by itself.
class TConfirmForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmForm(QWidget* owner = nullptr);
    ~TConfirmForm() override;

    // Lays the form out for its arguments (the steps of ConfirmDialog before it shows).
    void Prepare(int icon, int buttons, const QString& caption, int seconds, int againKind, bool showAgain,
                 const QString& detail, const QString& message);

    // A count different from the current one is stored and, above 0, starts the clock.
    void SetCountDown(int count);
    int CountDown() const { return countDown; }
    // One second of the count-down, as the clock runs it.
    void CountDownTick();
    bool CountDownRunning() const { return timer.isActive(); }
    // The result the count-down answers with: Yes for the Yes-only set, else OK.
    int CountDownResult() const;
    // What the dialog answers when nobody touches it.
    int UnattendedResult(int seconds) const;
    // Re-reads the button captions and the box label.
    void ApplyTexts();

    int ButtonSet() const { return buttonSet; }
    int AgainKind() const { return againKind; }
    TConfirmControl* Content() const { return content; }
    QPushButton* BtnOk() const { return buttonOk; }
    QPushButton* BtnYes() const { return buttonYes; }
    QPushButton* BtnNo() const { return buttonNo; }
    QPushButton* BtnCancel() const { return buttonCancel; }
    QCheckBox* AgainBox() const { return againBox; }

    // Tests drive a dialog through this: called with each dialog once it shows.
    // While one is set, dialogs show even where modal windows are turned off.
    using ShowHook = std::function<void(TConfirmForm& form)>;
    static void SetShowHook(ShowHook hook);
    static const ShowHook& CurrentShowHook();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PlaceButtons();
    void PlaceBox();
    QPushButton* CountDownButton() const;
    void PopUp();

    int countDown = 0;
    bool shownOnce = false;
    int buttonSet = 0;
    int againKind = 0;
    bool showAgain = false;
    QTimer timer;
    TConfirmControl* content = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonYes = nullptr;
    QPushButton* buttonNo = nullptr;
    QPushButton* buttonCancel = nullptr;
    QCheckBox* againBox = nullptr;
    std::unique_ptr<TEventSource> events;
};

// Asks the user; returns 1 OK, 2 Cancel (also when the window is closed), 6 Yes
// or 7 No. icon: 0 attention, 1 error, 2 information; buttons: 0 OK, 1 OK and
// Cancel, 2 Yes, 4 Yes and No, 5 Yes, No and Cancel. The count-down (seconds,
// for the OK-only and Yes-only sets) presses the button by itself. againKind 1
// or 2 names the tip setting the ticked box turns off on OK or Yes
// ("showlocalplaytip", "showappflashtip"). detail and message are the
// program's own markup; put texts from outside in with FormatMarkup.
// With QUORVIX_NO_MODAL set and no show hook, the dialog is only logged and
// answers as if left alone.
int ConfirmDialog(QWidget* owner, int icon, int buttons, const QString& caption, int seconds, int againKind,
                  bool showAgain, const QString& detail, const QString& message);
