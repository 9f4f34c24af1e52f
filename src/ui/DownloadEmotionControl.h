#pragma once

#include "unit/HyperlinkControl.h"

#include <QString>

class TRichText;

// The status line of the sound install window: one rich text that may carry
// the window's retry and close links.
class TDownloadEmotionControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 35;
    static constexpr int kTextLeft = 25;
    static constexpr int kTextTop = 20;

    explicit TDownloadEmotionControl(QWidget* parent = nullptr);

    // Shows the program's own markup, or with a url the text as a link to it.
    void SetStatus(const QString& text, const QString& url = {});
    QString Status() const { return status; }
    QString PlainStatus() const;

    void ArrangeLinks() override;

private:
    QString status;
    TRichText* line = nullptr;
};
