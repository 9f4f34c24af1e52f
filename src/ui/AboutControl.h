#pragma once

#include "unit/HyperlinkControl.h"

#include <memory>

class TEventSource;
class TMsgBannerControl;
class TOnlineServices;
class TOnlineCheckControl;
class TRichText;

// The About page: the logo, the version, the vendor line and the link to the
// vendor's web site. The online-check line sits at the bottom, and below it,
// while server messages are shown, their banner.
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
    TOnlineCheckControl* OnlineCheck() const { return onlineCheck; }

    // The server-message banner, created on demand and removed with the messages.
    TMsgBannerControl* Banner() const { return banner; }
    TMsgBannerControl* CreateBanner();
    void RemoveBanner();
    // The server's messages arrived (the banner made, the rotation started),
    // the next one is due, or they failed (the banner goes).
    void ShowServerMessage(int code, TOnlineServices* online);

    void ApplyTexts() override;
    void ArrangeLinks() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceBottomControls();

    TRichText* versionText = nullptr;
    TRichText* vendorText = nullptr;
    TRichText* webText = nullptr;
    TOnlineCheckControl* onlineCheck = nullptr;
    TMsgBannerControl* banner = nullptr;
    // Index of the next server message the banner shows.
    int bannerIndex = 0;
    std::unique_ptr<TEventSource> events;
};
