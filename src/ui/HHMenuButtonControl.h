#pragma once

#include "WindowDragger.h"
#include "unit/HyperlinkControl.h"

#include <QList>
#include <functional>
#include <memory>

class THHMenuButtonControl;
class TEventSource;

// One page entry of the navigation list: a button face, the page's picture
// and its caption. The current entry (the page on show) has no face.
class TOptionsNode : public TAnimatedHyperlink
{
public:
    TOptionsNode(int imageNumber, int captionNumber);

    void PaintSelf(QPainter& painter) override;
    bool BelongsAfter(const TBaseHyperlink* other) const override;

    int ImageNumber() const { return imageNumber; }
    int CaptionNumber() const { return captionNumber; }
    QString Caption() const;
    // The page number; entries are ordered by it.
    int Number() const { return number; }
    void SetNumber(int value);
    bool Current() const { return current; }
    void SetCurrent(bool value);
    bool Highlighted() const { return highlighted; }
    void SetHighlighted(bool value);
    // Where the caption is drawn and the text that fits there: one line, or
    // two broken at a blank or hyphen, shortened with "..." when still too long.
    QRect CaptionRect() const;
    QString ShownCaption() const;

    std::function<void(TOptionsNode* entry)> OnChange;

private:
    int imageNumber;
    int captionNumber;
    int number = 0;
    bool current = false;
    bool highlighted = false;
};

// The vertical list of large page buttons at the main window's left edge.
// Arrow keys move through it; dragging it moves the window.
class THHMenuButtonControl : public THyperlinkControl
{
    Q_OBJECT
public:
    explicit THHMenuButtonControl(QWidget* parent = nullptr);
    ~THHMenuButtonControl() override;

    TOptionsNode* AddPageEntry(int imageNumber, int captionNumber);
    // Marks the entry with that number as the page on show (and as selected).
    void SelectPageEntry(int number);

    QList<TOptionsNode*> Entries() const;
    TOptionsNode* Selected() const { return selected; }
    TOptionsNode* SelectedBefore() const { return selectedBefore; }
    // Raised when the user picks a different entry.
    std::function<void(TOptionsNode* entry)> OnChange;

    void ArrangeLinks() override;
    void DoLinkClick(THyperlink* link) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Makes entry the selected one; true when it changed.
    bool Select(TOptionsNode* entry);

    TOptionsNode* selected = nullptr;
    TOptionsNode* selectedBefore = nullptr;
    TWindowDragger dragger{this};
    std::unique_ptr<TEventSource> events;
};
