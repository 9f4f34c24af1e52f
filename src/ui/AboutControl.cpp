/*
 * Lays out the About page: three rich-text blocks stacked under the logo, the online-check line
 * pinned to the bottom, and an optional server-message banner below it. The texts are rebuilt at
 * construction and on every language-change event. ApplyTexts ends with ArrangeLinks, so the new
 * text heights restack the blocks. Resizing, and creating or removing the banner, move the bottom
 * controls through PlaceBottomControls.
 */
#include "AboutControl.h"

#include "LanguageDirection.h"
#include "MsgBannerControl.h"
#include "OnlineCheckControl.h"
#include "TextFormat.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "hub/EventSource.h"
#include "online/OnlineConstants.h"
#include "online/OnlineServices.h"
#include "unit/ImageCache.h"
#include "unit/RichText.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <utility>

namespace {

constexpr quint16 kVersionWord = 177;
constexpr quint16 kVendorLine = 178;
constexpr quint16 kVisitWebsite = 181;
constexpr quint16 kWebAddress = 182;
constexpr int kVersionGap = 20;
constexpr int kVendorGap = 10;
constexpr int kWebGap = 20;

} // namespace

TAboutControl::TAboutControl(QWidget* parent) : THyperlinkControl(parent)
{
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    versionText = new TRichText();
    vendorText = new TRichText();
    webText = new TRichText();
    Root()->Insert(webText);
    Root()->Insert(vendorText);
    Root()->Insert(versionText);
    // The event source is reset first in the destructor, so no language callback reaches
    // ApplyTexts during teardown.
    events = std::make_unique<TEventSource>("TAboutControl", TEventManager::Instance());
    events->OnLanguageChanged = [this](TEventSource&) { ApplyTexts(); };
    // Must exist before PlaceBottomControls, which positions it unconditionally.
    onlineCheck = new TOnlineCheckControl(this);
    ApplyTexts();
    PlaceBottomControls();
}

TMsgBannerControl* TAboutControl::CreateBanner()
{
    // A second call returns the existing banner without a new layout pass.
    if (!banner) {
        banner = new TMsgBannerControl(this);
        banner->show();
        PlaceBottomControls();
    }
    return banner;
}

void TAboutControl::RemoveBanner()
{
    // exchange clears the member before the delete, so PlaceBottomControls then sees no banner.
    delete std::exchange(banner, nullptr);
    PlaceBottomControls();
}

void TAboutControl::PlaceBottomControls()
{
    int bottom = height();
    if (banner) {
        bottom -= TMsgBannerControl::kHeight;
        banner->setGeometry(0, bottom, width(), TMsgBannerControl::kHeight);
    }
    onlineCheck->setGeometry(0, bottom - TOnlineCheckControl::kHeight, width(), TOnlineCheckControl::kHeight);
}

void TAboutControl::resizeEvent(QResizeEvent* event)
{
    THyperlinkControl::resizeEvent(event);
    PlaceBottomControls();
}

TAboutControl::~TAboutControl()
{
    events.reset();
}

void TAboutControl::ApplyTexts()
{
    versionText->SetText(PlainTextMarkup(FormatText("%s %s", {LanguageText(kVersionWord), TUtils::GetVersion()})),
                         TLinkTrust::Program);
    vendorText->SetText(PlainTextMarkup(LanguageText(kVendorLine)), TLinkTrust::Program);
    const QString address = LanguageText(kWebAddress);
    webText->SetText(FormatMarkup(QStringLiteral("%s <a href=\"kelvo?url:%s\">%s</a>"),
                                  {LanguageText(kVisitWebsite), address, address}),
                     TLinkTrust::Program);
    THyperlinkControl::ApplyTexts();
    ArrangeLinks();
}

void TAboutControl::ArrangeLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    // Without an image cache, the text starts just kVersionGap below the top.
    const int logoHeight = TImageCache::Instance() ? TImageCache::Instance()->ImageHeight(kLogoImage) : 0;
    // Clamped at 0, so a narrow control never gets a negative text width.
    const int textWidth = std::max(0, width() - kTextLeft - kTextRightMargin);
    int top = logoHeight + kVersionGap;
    // Each block starts at the previous block's top plus that block's content height plus its gap:
    // kVendorGap after the version, kWebGap after the vendor line.
    for (auto [text, gap] : {std::pair{versionText, kVendorGap}, {vendorText, kWebGap}, {webText, 0}}) {
        // In right-to-left layouts the bounds are mirrored across the control's width.
        text->SetBounds(MirroredRect(QRect(kTextLeft, top, textWidth, 0), width(), mirrored));
        top += text->ContentHeight() + gap;
    }
    THyperlinkControl::ArrangeLinks();
}

void TAboutControl::paintEvent(QPaintEvent* event)
{
    THyperlinkControl::paintEvent(event);
    TImageCache* cache = TImageCache::Instance();
    // The logo is drawn over the base paint, only when a cache exists and IsLive is true, centred
    // horizontally at kLogoTop.
    if (!cache || !IsLive())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QSize logo = cache->ImageSize(kLogoImage);
    cache->DrawImageAt(painter, kLogoImage, 255, (width() - logo.width()) / 2, kLogoTop);
}

void TAboutControl::ShowServerMessage(int code, TOnlineServices* online)
{
    if (code == ServerMessageCode::Received) {
        CreateBanner();
        if (online)
            online->StartRotation();
    } else if (code == ServerMessageCode::Next) {
        // Next is ignored until the banner exists and the services are given.
        if (!banner || !online)
            return;
        const TServerMessageChoice choice = online->PickMessage(bannerIndex);
        // A choice lacking text or link keeps the current message, but the index still advances.
        if (!choice.Text.isEmpty() && !choice.Link.isEmpty())
            banner->SetMessage(choice.Text, choice.Link);
        // Example: Index 2 with a ValidCount of 3 gives 3, which wraps to 0.
        bannerIndex = choice.Index + 1;
        if (bannerIndex >= choice.ValidCount)
            bannerIndex = 0;
    } else if (code == ServerMessageCode::Failed) {
        RemoveBanner();
    }
}
