#pragma once

#include "WindowDragger.h"
#include "unit/HyperlinkControl.h"

#include <QRect>

class QMenu;
class TOwnStatusTexts;

// The band at the top of the main window: who is signed in to the VoIP client
// (or why nobody is), their mood, and their status as a link whose menu sets
// it. Dragging the band moves the window.
class TMySelfHeader : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kPictureNumber = 1027;

    explicit TMySelfHeader(QWidget* parent = nullptr);
    ~TMySelfHeader() override;

    TOwnStatusTexts* Texts() const { return texts; }
    // The link to the VoIP client exists: the texts follow it, and a refusal
    // by the client is said in a message box.
    void ClientConnected();
    // Where the status link is drawn (empty while the client is not attached).
    QRect StatusLinkRect() const;
    // The status link's menu: one entry per status the user may set, each with
    // the status code as its data.
    QMenu* BuildStatusMenu(QWidget* parent) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect TextArea() const;

    TOwnStatusTexts* texts = nullptr;
    TWindowDragger dragger{this};
};
