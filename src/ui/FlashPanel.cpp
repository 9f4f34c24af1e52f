/*
 * Runs the animations panel. The send button opens a file dialog and hands the file to the
 * TFlashFeature, and each send result becomes a notice. The menu button builds a fresh popup on
 * every click from the feature's list, and the chosen action is routed by object name to
 * RunMenuEntry. Files from partners arrive through the feature's OnFileReceived callback, which
 * the constructor installs and the destructor clears. Each animation is sniffed, checked against
 * the available players and shown in a TFlashPlayForm window, tracked by a guarded pointer so
 * closed windows drop out.
 */
#include "FlashPanel.h"

#include "ConfirmDialog.h"
#include "HintBalloon.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "flash/AnimationFile.h"
#include "flash/FlashConstants.h"
#include "flash/FlashFeature.h"
#include "flash/player/AnimationPlayers.h"
#include "flash/player/AnimationView.h"
#include "flash/player/FlashPlayForm.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeConstants.h"
#include "unit/ImageCache.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>
#include <QtDebug>

using namespace FlashConstant;

namespace {

// Number of image states in the menu button's image strip; only the first face becomes the icon.
constexpr int kMenuImageStates = 5;
// Balloons of this panel: the warning icon.
constexpr int kWarningIcon = 2;
// Width handed to the balloon for the notice text.
constexpr int kNoticeWidth = 260;

} // namespace

TFlashPanel::TFlashPanel(TFlashFeature& feature, QWidget* parent)
    : QWidget(parent), feature(feature), ruffleFolder(AnimationPlayers::InstalledRuffleFolder())
{
    setObjectName("FlashPanel");
    setFixedSize(kPanelWidth, kPanelHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    sendButton = new QToolButton(this);
    sendButton->setObjectName("SendFlashButton");
    sendButton->setAutoRaise(true);
    sendButton->setIcon(TImageCache::FirstFace(kSendImage, 1));
    // The send button is square and three pixels smaller than the panel's height.
    const QSize sendSize(kPanelHeight - 3, kPanelHeight - 3);
    sendButton->setIconSize(sendSize);
    sendButton->setGeometry(QRect(QPoint(kSendLinkLeft, 0), sendSize));
    menuButton = new QToolButton(this);
    menuButton->setObjectName("FlashMenuButton");
    menuButton->setAutoRaise(true);
    menuButton->setIcon(TImageCache::FirstFace(kMenuImage, kMenuImageStates));
    // The menu button fills the rest of the panel, from one pixel after the send button's right
    // edge, and starts kMenuLinkTop down.
    menuButton->setGeometry(sendButton->geometry().right() + 1, kMenuLinkTop,
                            kPanelWidth - sendButton->geometry().right() - 1, kPanelHeight - kMenuLinkTop);

    connect(sendButton, &QToolButton::clicked, this, &TFlashPanel::SendClick);
    // A new menu on every click keeps the switch state and the entries current; WA_DeleteOnClose
    // frees it once it closes.
    connect(menuButton, &QToolButton::clicked, this, [this] {
        QMenu* menu = BuildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &QMenu::triggered, this, [this](QAction* action) { RunMenuEntry(action->objectName()); });
        menu->popup(mapToGlobal(QPoint(width() - kMenuLeftOfRight, kMenuDown)));
    });
    // The feature holds this callback, which captures this panel, so the destructor must clear it
    // before the panel goes.
    feature.OnFileReceived = [this](const QString& handle, const QString& path) {
        qInfo().noquote() << "animations: received from" << handle << ":" << path;
        PlayReceived(path);
    };
    ApplyTexts();
}

TFlashPanel::~TFlashPanel()
{
    feature.OnFileReceived = nullptr;
    // Player windows are parented to the main window, not the panel, so the panel deletes the ones
    // still open; a QPointer to a closed window yields null, and deleting null does nothing.
    for (const QPointer<TFlashPlayForm>& player : std::as_const(players))
        delete player.data();
}

void TFlashPanel::ApplyTexts()
{
    sendButton->setToolTip(LanguageText(kSendHintText));
    menuButton->setToolTip(LanguageText(kEnableText));
}

void TFlashPanel::Notice(quint16 text, bool atSendButton)
{
    lastNotice = LanguageText(text);
    qInfo().noquote() << "animations notice:" << lastNotice;
    // A hidden panel or an inactive main window gets a tray notice instead of a balloon; without
    // an OnTrayNotice handler the notice is only logged and kept in lastNotice.
    if (!isVisible() || !window()->isActiveWindow()) {
        if (OnTrayNotice)
            OnTrayNotice(lastNotice);
        return;
    }
    // The anchor rectangle sits directly above the panel: it ends at the send button's right edge
    // when atSendButton, otherwise it starts at the panel's left edge.
    const int right = atSendButton ? sendButton->geometry().right() : 0;
    const QPoint corner = mapToGlobal(QPoint(right, 0));
    const QRect above(corner - QPoint(atSendButton ? kBalloonWidth : 0, kBalloonHeight),
                      QSize(kBalloonWidth, kBalloonHeight));
    ShowBalloonAtRect(kWarningIcon, LanguageText(kTitleText), atSendButton ? 0 : 1, above, 0, 0, kNoticeWidth,
                      lastNotice);
}

void TFlashPanel::SendClick()
{
    // The tip appears only when a configuration instance exists and ShowAppFlashTip is on; its
    // result is not used, so the file dialog follows either way.
    if (const TGlobalConfig* settings = TGlobalConfig::Instance(); settings && settings->ShowAppFlashTip())
        ConfirmDialog(window(), UiConstant::AttentionIcon, UiConstant::ButtonsOk, TUtils::GetTitle(false), 60,
                      UiConstant::AgainAppFlashTip, true, LanguageText(kTipLinkText), LanguageText(kTipText));
    const TPartnerMgr* partners = feature.Partners();
    // Without a partner manager the dialog gets an empty start folder.
    const QString folder = partners ? partners->ReceivedFolder() : QString();
    const QString filters =
        QStringLiteral("Adoble Flash File(*.swf);;%1(*.gif *.png *.apng *.webp)").arg(LanguageText(kPictureFilterText));
    const QString path = QFileDialog::getOpenFileName(window(), QString(), folder, filters);
    // An empty path means the dialog was cancelled, and nothing is sent.
    if (path.isEmpty())
        return;
    SendFile(path);
}

void TFlashPanel::SendFile(const QString& path)
{
    using Result = TFlashFeature::TSendResult;
    switch (feature.Send(path)) {
    // A sent file and a missing contact give no notice. Type, size and connection problems are
    // anchored at the send button; probe and other failures at the panel's left edge.
    case Result::Sent:
    case Result::NoContact:
        break;
    case Result::NotAnimation:
        Notice(kNotAnimationText, true);
        break;
    case Result::TooLarge:
        Notice(kTooLargeText, true);
        break;
    case Result::NotConnected:
        Notice(kNotConnectedText, true);
        break;
    case Result::ProbeFailed:
    case Result::Failed:
        Notice(kSendFailedText, false);
        break;
    }
}

QMenu* TFlashPanel::BuildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("FlashMenu");
    QAction* enable = menu->addAction(LanguageText(kEnableText));
    enable->setObjectName(kEnableEntry);
    enable->setCheckable(true);
    const TGlobalConfig* settings = TGlobalConfig::Instance();
    // The switch shows unchecked when there is no configuration instance.
    enable->setChecked(settings && settings->EnableAppFlash());
    menu->addSeparator();
    for (const TAnimationList::TMenuEntry& entry : feature.Animations().MenuEntries()) {
        // Paths are shown as they are: no accelerator is taken from them.
        QString caption = entry.Caption;
        // Doubling each '&' stops Qt from reading it as a mnemonic, so "a&b.swf" shows as written;
        // RunMenuEntry maps the object name back to an index.
        menu->addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")))->setObjectName(entry.Name);
    }
    return menu;
}

void TFlashPanel::RunMenuEntry(const QString& name)
{
    // The switch entry is only reported to OnToggleFeature; the panel changes no setting itself.
    if (name == QLatin1String(kEnableEntry)) {
        if (OnToggleFeature)
            OnToggleFeature();
        return;
    }
    // Names with no index (negative) and empty list slots are ignored.
    const int index = TAnimationList::IndexOfEntryName(name);
    if (index >= 0 && !feature.Animations().At(index).isEmpty())
        ShowAnimation(index);
}

void TFlashPanel::PlayReceived(const QString& path)
{
    // The file is sniffed against PartnerWire::kMaxFileBytes. Kind::None means it is not an
    // animation, and the file is not added to the list.
    const TAnimationFile::Kind kind = TAnimationFile::SniffFile(path, PartnerWire::kMaxFileBytes);
    if (kind == TAnimationFile::Kind::None) {
        qWarning().noquote() << "animations: not an animation, not played:" << path;
        Notice(kNotAnimationText, false);
        return;
    }
    if (!AnimationPlayers::CanPlay(kind, ruffleFolder)) {
        qWarning().noquote() << "animations: no player for" << TAnimationFile::Name(kind) << "here; kept:" << path;
        Notice(kCannotPlayText, false);
        return;
    }
    // Only playable files join the list. The new one takes the last index, which is then shown,
    // and the menu entries are logged after each addition.
    feature.Animations().Append(path);
    for (const TAnimationList::TMenuEntry& entry : feature.Animations().MenuEntries())
        qInfo().noquote() << "animations menu:" << entry.Name << entry.Caption;
    ShowAnimation(feature.Animations().Count() - 1);
}

QList<TFlashPlayForm*> TFlashPanel::Players() const
{
    QList<TFlashPlayForm*> open;
    // Windows already closed are skipped, so only live windows are returned.
    for (const QPointer<TFlashPlayForm>& player : players)
        if (player)
            open.append(player.data());
    return open;
}

bool TFlashPanel::ShowAnimation(int index)
{
    const QString path = feature.Animations().At(index);
    if (path.isEmpty())
        return false;
    // Closed windows are pruned first so the limit counts only open ones; with kMaxPlayerWindows
    // open the request is refused with a notice.
    players = [this] {
        QList<QPointer<TFlashPlayForm>> open;
        for (const QPointer<TFlashPlayForm>& player : std::as_const(players))
            if (player)
                open.append(player);
        return open;
    }();
    if (players.size() >= kMaxPlayerWindows) {
        Notice(kTooManyPlayersText, false);
        return false;
    }
    // The kind is read from the file again when it is played rather than stored with the entry.
    // CreateView returns null when it cannot make a view, and the notice then tells a
    // non-animation from one that cannot be played.
    const TAnimationFile::Kind kind = TAnimationFile::SniffFile(path, PartnerWire::kMaxFileBytes);
    TAnimationView* view = AnimationPlayers::CreateView(path, kind, ruffleFolder);
    if (!view) {
        Notice(kind == TAnimationFile::Kind::None ? kNotAnimationText : kCannotPlayText, false);
        return false;
    }
    // The window gets the panel's top-level window as parent; a later playFailed signal shows the
    // cannot-play notice.
    auto* player = new TFlashPlayForm(view, window());
    connect(player, &TFlashPlayForm::playFailed, this, [this] { Notice(kCannotPlayText, false); });
    players.append(player);
    qInfo().noquote() << "animation: playing" << TAnimationFile::Name(kind) << path;
    player->Play();
    return true;
}
