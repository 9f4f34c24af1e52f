#pragma once

#include "unit/HyperlinkControl.h"

#include <memory>

class TEventSource;
class TRichText;

// The About page: the logo, the version, the vendor line and the link to the
// vendor's web site. The version check's control sits below them.
class TAboutControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kLogoImage = 101;
    static constexpr int kLogoTop = 10;
    static constexpr int kTextLeft = 20;
    static constexpr int kTextRightMargin = 5;

    explicit TAboutControl(QWidget* parent = nullptr);
    ~TAboutControl() override;

    TRichText* VersionText() const { return versionText; }
    TRichText* VendorText() const { return vendorText; }
    TRichText* WebText() const { return webText; }

    void ApplyTexts() override;
    void ArrangeLinks() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TRichText* versionText = nullptr;
    TRichText* vendorText = nullptr;
    TRichText* webText = nullptr;
    std::unique_ptr<TEventSource> events;
};
