/*
 * Shows one line of rich text whose language text follows manual version checks and an installer
 * download running on a TUpgradeThread. Hub events arrive through the owned TEventSource: language
 * changes re-render the line, version checks and upgrade progress choose the text, and upgrade
 * commands start a check, start a download or cancel it. Show stores the text number, and
 * ApplyTexts rebuilds the markup and lays the line out again. A download that ends, fails or is
 * cancelled is forgotten, but a thread still running is parked in ending.
 */
#include "OnlineCheckControl.h"

#include "LanguageDirection.h"
#include "TextFormat.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "online/OnlineConstants.h"
#include "online/OnlineServices.h"
#include "online/UpgradeThread.h"
#include "unit/RichText.h"

#include <QFileInfo>

namespace {

// These are language text numbers. Only the downloading and saved texts take arguments in
// ApplyTexts.
constexpr int kCheckText = 225;
constexpr int kCheckingText = 226;
constexpr int kLatestText = 227;
constexpr int kAvailableText = 228;
constexpr int kConnectingText = 229;
constexpr int kFailedText = 230;
constexpr int kDownloadingText = 231;
constexpr int kSavedText = 354;

} // namespace

TOnlineCheckControl::TOnlineCheckControl(QWidget* parent) : THyperlinkControl(parent)
{
    setObjectName("TOnlineCheckControl");
    SetBackgroundStyle(bsSharedBackground);
    SetBackgroundTranslucency(bt100Percent);
    setFixedHeight(kHeight);
    line = new TRichText();
    Root()->Insert(line);
    events = std::make_unique<TEventSource>("TOnlineCheckControl", TEventManager::Instance());
    events->OnLanguageChanged = [this](TEventSource&) { ApplyTexts(); };
    events->OnVersionCheck = [this](TEventSource&, int code, int manual) { OnVersionCheck(code, manual); };
    events->OnUpgradeProgress = [this](TEventSource&, int code, int value) { OnUpgradeProgress(code, value); };
    events->OnUpgradeCommand = [this](TEventSource&, int command) { OnUpgradeCommand(command); };
    Show(kCheckText);
}

TOnlineCheckControl::~TOnlineCheckControl()
{
    // The event source is dropped first so no hub handler reaches this control while the threads
    // are cancelled. Every thread is cancelled before its owning pointers destroy it.
    events.reset();
    if (download)
        download->Cancel();
    for (const auto& thread : ending)
        thread->Cancel();
    download.reset();
    ending.clear();
}

QString TOnlineCheckControl::SizeText(qint64 bytes)
{
    // For 1536000 bytes, 1500 KB is at least 1024, so the result is "1.5 MB". For 512 bytes, the
    // result is "0.5 KB".
    double amount = double(bytes) / 1024.0;
    const char* unit = "KB";
    if (amount >= 1024.0) {
        amount /= 1024.0;
        unit = "MB";
    }
    return QStringLiteral("%1 %2").arg(amount, 0, 'f', 1).arg(QLatin1String(unit));
}

QString TOnlineCheckControl::PlainText() const
{
    return line->GetPlainText();
}

void TOnlineCheckControl::Show(int number)
{
    textNumber = number;
    ApplyTexts();
}

void TOnlineCheckControl::ApplyTexts()
{
    QString markup;
    if (textNumber == kDownloadingText) {
        // The downloading text gets the current byte count; the saved text gets the file name and
        // the saved size.
        markup = FormatMarkup(LanguageText(kDownloadingText), {SizeText(bytesDone)});
    } else if (textNumber == kSavedText) {
        markup = FormatMarkup(LanguageText(kSavedText), {QFileInfo(savedInstaller).fileName(), SizeText(savedBytes)});
    } else {
        markup = LanguageText(quint16(textNumber));
    }
    line->SetText(markup, TLinkTrust::Program);
    THyperlinkControl::ApplyTexts();
    // The links are re-arranged because the new text may change the content height.
    ArrangeLinks();
    update();
}

void TOnlineCheckControl::ArrangeLinks()
{
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const int textWidth = std::max(0, width() - kTextLeft - kTextRightMargin);
    // The line is first bounded with zero height to measure its height at this width. It is then
    // bottom-aligned 5 pixels above the bottom, with kTextLeft counted from the right when
    // mirrored.
    line->SetBounds(QRect(0, 0, textWidth, 0));
    const int textHeight = line->ContentHeight();
    const int top = height() - kTextBottomMargin - textHeight;
    line->SetBounds(MirroredRect(QRect(kTextLeft, top, textWidth, textHeight), width(), mirrored));
    THyperlinkControl::ArrangeLinks();
}

void TOnlineCheckControl::OnVersionCheck(int code, int manual)
{
    // Automatic checks (manual zero) leave the line unchanged.
    if (!manual)
        return;
    switch (code) {
    case VersionCheck::Failed:
        Show(kFailedText);
        break;
    case VersionCheck::Begins:
        Show(kCheckingText);
        break;
    case VersionCheck::Latest:
        Show(kLatestText);
        break;
    case VersionCheck::Available:
    case VersionCheck::Required:
        Show(kAvailableText);
        break;
    default:
        break;
    }
}

void TOnlineCheckControl::OnUpgradeProgress(int code, qint64 value)
{
    // Notices of a download that was cancelled or has ended are late: ignored.
    if (!download)
        return;
    switch (code) {
    case UpgradeProgress::Connecting:
        Show(kConnectingText);
        break;
    case UpgradeProgress::Started:
        bytesDone = 0;
        Show(kDownloadingText);
        break;
    case UpgradeProgress::Step:
        bytesDone = value;
        Show(kDownloadingText);
        break;
    case UpgradeProgress::Ended:
        // An Ended value of 0 with a saved file counts as success. The path and received byte
        // count are copied before ForgetDownload drops the thread. The callback gets the rendered
        // plain text of the notice.
        if (value == 0 && !download->SavedFile().isEmpty()) {
            savedInstaller = download->SavedFile();
            savedBytes = download->Received();
            ForgetDownload();
            Show(kSavedText);
            if (OnInstallerSaved)
                OnInstallerSaved(savedInstaller, PlainText());
        } else {
            // Shorter than announced, or too small to be an installer: a failure.
            ForgetDownload();
            Show(kFailedText);
        }
        break;
    case UpgradeProgress::Failed:
        ForgetDownload();
        Show(kFailedText);
        break;
    default:
        break;
    }
}

void TOnlineCheckControl::OnUpgradeCommand(int command)
{
    switch (command) {
    case UpgradeCommand::Check:
        if (TOnlineServices* services = TOnlineServices::Instance())
            services->StartCheck(true, 0);
        break;
    case UpgradeCommand::Download:
        StartDownload();
        break;
    case UpgradeCommand::Cancel:
        CancelDownload();
        // After a cancel, the line returns to the check text.
        Show(kCheckText);
        break;
    default:
        break;
    }
}

void TOnlineCheckControl::StartDownload()
{
    // A download already under way goes on.
    if (download)
        return;
    TOnlineServices* services = TOnlineServices::Instance();
    if (!services) {
        Show(kFailedText);
        return;
    }
    download = services->CreateDownload();
    bytesDone = 0;
    // The line shows the connecting text until the thread reports progress.
    Show(kConnectingText);
    download->start();
}

void TOnlineCheckControl::CancelDownload()
{
    if (!download)
        return;
    download->Cancel();
    // The wait is bounded. A thread still running afterwards is parked by ForgetDownload rather
    // than destroyed.
    download->wait(OnlineConstant::CancelWaitMs);
    ForgetDownload();
}

void TOnlineCheckControl::ForgetDownload()
{
    // Finished parked threads are pruned first so ending does not keep growing. An unfinished
    // download is moved there, and download ends up empty either way.
    std::erase_if(ending, [](const std::unique_ptr<TUpgradeThread>& thread) { return thread->isFinished(); });
    if (download && !download->isFinished())
        ending.push_back(std::move(download));
    download.reset();
}
