#pragma once

#include "unit/HyperlinkControl.h"

#include <memory>

class TEventSource;

// The strip that carries the page's title and description, drawn from the
// navigation picture: a head with the texts, and a body and foot when the
// strip is tall enough to stand behind a page.
class TOptionTabCaption : public THyperlink
{
public:
    TOptionTabCaption();

    void PaintSelf(QPainter& painter) override;

    int TitleNumber = 0;
    int DescriptionNumber = 0;
    // The texts as drawn and where (control coordinates of the caption).
    QString TitleText() const;
    QString DescriptionText() const;
    QRect TitleRect() const;
    QRect DescriptionRect() const;
    QString ShownDescription() const;

private:
    QRect MirroredInHead(const QRect& rect) const;
};

class THHMenuButtonTipControl : public THyperlinkControl
{
    Q_OBJECT
public:
    explicit THHMenuButtonTipControl(QWidget* parent = nullptr);
    ~THHMenuButtonTipControl() override;

    // Language string numbers of the title and the description.
    void SetCaption(int titleNumber, int descriptionNumber);
    TOptionTabCaption* Caption() const { return caption; }

    void ArrangeLinks() override;

private:
    TOptionTabCaption* caption = nullptr;
    std::unique_ptr<TEventSource> events;
};
