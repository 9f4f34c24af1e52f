#pragma once

#include "unit/HyperlinkControl.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TEventSource;
class TRichText;
class TUpgradeThread;

// The online-check line at the bottom of the About page: one line of rich text
// that follows the version checks the user asked for and the installer
// download, with the links to check, download, cancel and retry. A whole
// installer is saved in the download folder and shown there; it is never run.
class TOnlineCheckControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 45;
    static constexpr int kTextLeft = 20;
    static constexpr int kTextRightMargin = 5;
    static constexpr int kTextBottomMargin = 5;

    explicit TOnlineCheckControl(QWidget* parent = nullptr);
    ~TOnlineCheckControl() override;

    // The language text the line shows (225 to 232, or the saved-installer notice).
    int TextNumber() const { return textNumber; }
    QString PlainText() const;
    TRichText* Line() const { return line; }
    TUpgradeThread* Download() const { return download.get(); }
    // Where the last whole installer was saved.
    QString SavedInstaller() const { return savedInstaller; }

    // Called with the saved installer and the notice about it; the main window
    // shows the notice and the file in its folder.
    std::function<void(const QString& path, const QString& notice)> OnInstallerSaved;

    // "%.1f KB", or "%.1f MB" from 1024 KB on.
    static QString SizeText(qint64 bytes);

    void ApplyTexts() override;
    void ArrangeLinks() override;

private:
    void Show(int number);
    void OnVersionCheck(int code, int manual);
    void OnUpgradeProgress(int code, qint64 value);
    void OnUpgradeCommand(int command);
    void StartDownload();
    // Cancels the remembered download, if any, and forgets it.
    void CancelDownload();
    void ForgetDownload();

    int textNumber = 0;
    qint64 bytesDone = 0;
    QString savedInstaller;
    qint64 savedBytes = 0;
    TRichText* line = nullptr;
    std::unique_ptr<TUpgradeThread> download;
    // Downloads that were cancelled but had not ended yet.
    std::vector<std::unique_ptr<TUpgradeThread>> ending;
    std::unique_ptr<TEventSource> events;
};
