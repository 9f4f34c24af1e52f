#pragma once

#include "unit/HyperlinkControl.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class TBitmapHyperlink;
class THyperlinkContainer;
class TRichText;

// The parameter text a balloon is built from: items "Name=Value", each in
// single quotes (a quote inside doubled), separated by ";".
namespace BalloonParams {
QString Encode(const QStringList& items);
QStringList Decode(const QString& text);
// The value of the first item with that name, or empty.
QString Value(const QStringList& items, const QString& name);
} // namespace BalloonParams

// The yellow content of a balloon: icon, bold title and wrapped text. A click
// anywhere on it closes the balloon.
class TBalloonContent : public THyperlinkControl
{
    Q_OBJECT
public:
    explicit TBalloonContent(QWidget* parent = nullptr);

    // Lays the content out from the parameter items; returns its size.
    QSize Build(const QStringList& items);

    THyperlinkContainer* ScrollBox() const { return box; }
    bool Scrolls() const { return scrolls; }
    TBitmapHyperlink* Icon() const { return icon; }
    TRichText* Title() const { return title; }
    TRichText* Label() const { return label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Lays the text out at a width; the label becomes as wide as its longest line.
    void MeasureLabel(int width);
    QSize ContentSize() const;

    THyperlinkContainer* box = nullptr;
    TBitmapHyperlink* icon = nullptr;
    TRichText* title = nullptr;
    TRichText* label = nullptr;
    QRect iconRect;
    QRect titleRect;
    QRect labelRect;
    bool scrolls = false;
};

// One balloon window: a rounded body with a pointed stem aimed at its anchor.
class TMyHintBalloon : public QWidget
{
    Q_OBJECT
public:
    TMyHintBalloon();
    ~TMyHintBalloon() override;

    // Builds the content from ParamText, picks the placement for the anchor
    // (screen coordinates) within the screen area, and shows the window.
    void ShowAt(const QRect& anchor, int placement, const QRect& screen, int animationType, int animationSpeed,
                int duration);

    QString ParamText;
    int BorderWidth = 1;
    bool CloseOnDeactivate = false;

    int Placement() const { return placement; }
    // The point the stem's tip touches, in screen coordinates.
    QPoint StemTip() const;
    int Duration() const { return closeTimer.isActive() ? closeTimer.interval() : 0; }
    TBalloonContent* Content() const { return content; }
    // The outline of body and stem in window coordinates.
    QPainterPath Shape() const;

    // Free space beside an anchor and the placement rules, for any caller.
    struct Space
    {
        int Left, Top, Right, Bottom;
    };
    static Space FreeSpace(const QRect& anchor, const QRect& screen);
    // The quadrant with the largest area: its size and the placement it stands for.
    static QSize LargestQuadrant(const Space& space, int* placement = nullptr);
    static int ChoosePlacement(int wanted, const Space& space, const QSize& content);
    static QPoint AnchorCorner(const QRect& anchor, int placement);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int placement = 0;
    QPoint tip;
    bool wasActive = false;
    TBalloonContent* content = nullptr;
    QTimer closeTimer;
};

// The process's balloon factory: every balloon is shown through it.
class TMyHintBalloonControl : public QObject
{
    Q_OBJECT
public:
    TMyHintBalloonControl();
    ~TMyHintBalloonControl() override;

    // The first factory created and still alive; one is made on first use.
    static TMyHintBalloonControl* Instance();

    int AnimationType = 1;
    int AnimationSpeed = 300;
    int Duration = 0;

    // icon: 0 information, 1 error, 2 warning, else none; placement 0 above-left,
    // 1 above-right, 2 below-left, 3 below-right (a wish: the free space decides);
    // control: what the stem points at, else the screen point (x, y); width: the
    // text's preferred width. Title and text are shown as plain text.
    TMyHintBalloon* ShowBalloonAt(int icon, const QString& title, int placement, QWidget* control, int x, int y,
                                  int width, const QString& text);
    TMyHintBalloon* ShowBalloonAtRect(int icon, const QString& title, int placement, const QRect& screenRect, int x,
                                      int y, int width, const QString& text);
    // The 2-second kind that also closes when it loses the focus; from the first
    // one on, every balloon closes after 15 seconds.
    TMyHintBalloon* ShowShortBalloonAt(int icon, const QString& title, int placement, QWidget* control, int x, int y,
                                       int width, const QString& text);
    void CloseBalloons();

    TMyHintBalloon* LastBalloon() const { return lastBalloon; }
    QList<TMyHintBalloon*> Balloons() const;
    // The screen area balloons fit into: the primary screen unless set.
    void SetScreenArea(const QRect& area) { screenArea = area; }
    QRect ScreenArea() const;

private:
    TMyHintBalloon* Show(int icon, const QString& title, int placement, const QRect& anchor, int width,
                         const QString& text);

    QPointer<TMyHintBalloon> lastBalloon;
    QList<QPointer<TMyHintBalloon>> balloons;
    QRect screenArea;
};

TMyHintBalloon* ShowBalloonAt(int icon, const QString& title, int placement, QWidget* control, int x, int y, int width,
                              const QString& text);
TMyHintBalloon* ShowShortBalloonAt(int icon, const QString& title, int placement, QWidget* control, int x, int y,
                                   int width, const QString& text);
TMyHintBalloon* ShowBalloonAtRect(int icon, const QString& title, int placement, const QRect& screenRect, int x, int y,
                                  int width, const QString& text);
void CloseBalloons();
