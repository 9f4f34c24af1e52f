#pragma once

#include "unit/HyperlinkControl.h"

#include <QString>

class TRichText;

// A one-line banner at the bottom of the About page with the current server
// message, as a link to the message's address.
class TMsgBannerControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 25;
    static constexpr int kTextLeft = 22;

    explicit TMsgBannerControl(QWidget* parent = nullptr);

    // Server texts: both are shown as the texts they are, never as markup.
    void SetMessage(const QString& text, const QString& link);
    TRichText* Line() const { return line; }

    void ArrangeLinks() override;

private:
    TRichText* line = nullptr;
};
