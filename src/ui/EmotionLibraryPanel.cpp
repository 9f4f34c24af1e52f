/*
 * Builds the sound library panel from a grid, two buttons and a context menu, and turns grid
 * events into a current selection (path, name and index) that each action then works on. The menu
 * is rebuilt from a fixed table on every opening, and its entries are enabled from the states of
 * the preview player and the sound effect. Sending first asks the host for an attachment and an
 * active call. Preview, edit and delete go through dialogs and the services held in parts, any of
 * which may be null.
 */
#include "EmotionLibraryPanel.h"

#include "AddEmotionForm.h"
#include "ConfirmDialog.h"
#include "EmotionGrid.h"
#include "HintBalloon.h"
#include "PlayerForm.h"
#include "TextFormat.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "library/EmotionFileManager.h"
#include "library/LibraryConstants.h"
#include "online/UrlHandler.h"
#include "voice/SoundEffect.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace UiConstant;

namespace {

constexpr int kBalloonWidth = 260;
constexpr int kBalloonError = 1;

struct TMenuRow
{
    // Each row gives the object name that MenuClick and RunMenuEntry dispatch on, and the language
    // text id of its caption.
    const char* Name; // null: a separator
    quint16 Caption;
};
constexpr TMenuRow kMenu[] = {
    {TEmotionLibraryPanel::kSend, 201},    {TEmotionLibraryPanel::kStopSend, 202},    {nullptr, 0},
    {TEmotionLibraryPanel::kPreview, 199}, {TEmotionLibraryPanel::kStopPreview, 200}, {nullptr, 0},
    {TEmotionLibraryPanel::kEdit, 203},    {TEmotionLibraryPanel::kDelete, 204},
};

} // namespace

TEmotionLibraryPanel::TEmotionLibraryPanel(ISoundLibraryHost& host, const TSoundLibraryParts& libraryParts,
                                           QWidget* parent)
    : QWidget(parent), host(host), parts(libraryParts)
{
    setObjectName("pnlEmotions");
    grid = new TEmotionGrid(this);
    btnAddEmotion = new QPushButton(this);
    btnAddEmotion->setObjectName("btnAddEmotion");
    btnAddEmotion->setEnabled(false);
    btnAddOnlineEmotion = new QPushButton(this);
    btnAddOnlineEmotion->setObjectName("BtnAddOnlineEmotion");
    btnAddOnlineEmotion->setFlat(true);
    btnAddOnlineEmotion->setCursor(Qt::PointingHandCursor);
    soundMenu = new QMenu(this);
    soundMenu->setObjectName("SoundMenu");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddEmotion);
    buttons->addWidget(btnAddOnlineEmotion);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    grid->OnHover = [this](int index) { GridHover(index); };
    grid->OnMenu = [this](int index, const QPoint& where) { GridMenu(index, where); };
    grid->OnDoubleClick = [this](int index) { GridDoubleClick(index); };
    connect(btnAddEmotion, &QPushButton::clicked, this, &TEmotionLibraryPanel::btnAddEmotionClick);
    connect(btnAddOnlineEmotion, &QPushButton::clicked, this, &TEmotionLibraryPanel::BtnAddOnlineEmotionClick);
    connect(soundMenu, &QMenu::triggered, this, &TEmotionLibraryPanel::MenuClick);
    ApplyTexts();
}

void TEmotionLibraryPanel::ApplyTexts()
{
    btnAddEmotion->setText(LanguageText(214));
    btnAddOnlineEmotion->setText(LanguageText(215));
}

void TEmotionLibraryPanel::ApplyColors(const QColor& colour)
{
    // The panel, the scroll area and its viewport each get the colour, since the grid fills its
    // background from its own palette's Window role.
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(grid), grid->viewport()}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
    }
    grid->viewport()->update();
}

void TEmotionLibraryPanel::OnLibraryChanged(int code, int count)
{
    // While loading, the grid is emptied and adding is disabled, so stale indexes cannot be
    // clicked; codes other than these two are ignored.
    if (code == Library::kLibraryLoading) {
        grid->SetEntryCount(0);
        btnAddEmotion->setEnabled(false);
    } else if (code == Library::kLibraryReady) {
        btnAddEmotion->setEnabled(true);
        grid->SetEntryCount(count);
    }
}

// ---------------------------------------------------------------- selection

bool TEmotionLibraryPanel::AltLanguage() const
{
    // Only language setting 1 picks the alternative descriptions; without settings the primary
    // ones are used.
    return parts.Settings && parts.Settings->Language() == 1;
}

const TEmotionEntry* TEmotionLibraryPanel::EntryAt(int index) const
{
    return parts.Library ? parts.Library->EntryAt(index) : nullptr;
}

QString TEmotionLibraryPanel::DisplayName(int index) const
{
    const TEmotionEntry* entry = EntryAt(index);
    if (!entry)
        return {};
    const QString first = (AltLanguage() ? entry->Record.AltTip : entry->Record.Tip).trimmed();
    // Example: in the primary language a blank Tip falls back to the trimmed AltTip; if both are
    // blank, the name is empty.
    return first.isEmpty() ? (AltLanguage() ? entry->Record.Tip : entry->Record.AltTip).trimmed() : first;
}

bool TEmotionLibraryPanel::Select(int index)
{
    const TEmotionEntry* entry = EntryAt(index);
    if (!entry || entry->Record.IsEmpty())
        return false;
    // Path, name and index are stored together; the actions work on the path, and the index can
    // point at another entry after a rescan.
    selectedPath = entry->Record.FilePath;
    selectedName = DisplayName(index);
    selectedIndex = index;
    grid->SetSelectedIndex(index);
    return true;
}

void TEmotionLibraryPanel::GridHover(int index)
{
    const TEmotionEntry* entry = EntryAt(index);
    if (!entry || entry->Record.IsEmpty()) {
        grid->viewport()->setToolTip(QString());
        QToolTip::hideText();
        return;
    }
    // Hover moves only the index; the path and name keep the values of the last Select.
    selectedIndex = index;
    grid->viewport()->setToolTip(AltLanguage() ? entry->Record.AltTip : entry->Record.Tip);
}

void TEmotionLibraryPanel::GridMenu(int index, const QPoint& where)
{
    // The result is ignored: on an empty spot the previous selection stays, and the menu still
    // opens for it.
    Select(index);
    PrepareMenu();
    soundMenu->popup(where);
}

void TEmotionLibraryPanel::GridDoubleClick(int index)
{
    if (!Select(index))
        return;
    SendSelected();
}

// ---------------------------------------------------------------- menu

bool TEmotionLibraryPanel::SoundBusy() const
{
    return parts.SoundEffect && parts.SoundEffect->IsLoading();
}

bool TEmotionLibraryPanel::SoundPlaying() const
{
    return parts.SoundEffect && parts.SoundEffect->PlayState() == TSoundEffect::StatePlaying;
}

void TEmotionLibraryPanel::PrepareMenu()
{
    // Rebuilt on each opening, so captions follow the current language and the states reflect the
    // moment of opening.
    soundMenu->clear();
    for (const TMenuRow& row : kMenu) {
        if (!row.Name) {
            soundMenu->addSeparator();
            continue;
        }
        QAction* action = soundMenu->addAction(LanguageText(row.Caption));
        action->setObjectName(QString::fromLatin1(row.Name));
    }
    // Preview entries depend on the hidden player; send, edit and delete need the sound effect
    // neither playing nor loading; every entry also needs a selected path.
    const bool selected = !selectedPath.isEmpty();
    const bool previewing = player && player->IsPlaying();
    const bool sending = SoundPlaying();
    const bool idle = !sending && !SoundBusy();
    for (QAction* action : soundMenu->actions()) {
        const QString name = action->objectName();
        if (name == kPreview)
            action->setEnabled(!previewing && selected);
        else if (name == kStopPreview)
            action->setEnabled(previewing && selected);
        else if (name == kSend || name == kEdit || name == kDelete)
            action->setEnabled(idle && selected);
        else if (name == kStopSend)
            action->setEnabled(sending && selected);
    }
}

bool TEmotionLibraryPanel::RunMenuEntry(const QString& name)
{
    // Preparing first gives the enabled states a user would see; a disabled entry still counts as
    // found (true) but is not run.
    PrepareMenu();
    for (QAction* action : soundMenu->actions())
        if (action->objectName() == name) {
            if (action->isEnabled())
                MenuClick(action);
            return true;
        }
    return false;
}

void TEmotionLibraryPanel::MenuClick(QAction* action)
{
    const QString name = action->objectName();
    if (name == kSend)
        SendSelected();
    else if (name == kStopSend)
        StopSending();
    else if (name == kPreview)
        PreviewSelected();
    else if (name == kStopPreview)
        StopPreview();
    else if (name == kEdit)
        EditSelected();
    else if (name == kDelete)
        DeleteSelected();
}

// ---------------------------------------------------------------- actions

bool TEmotionLibraryPanel::CanUseSounds()
{
    // Shows the refusal as a balloon over the grid when the window is in front, else as a tray
    // error, and always returns false so that the checks below can return its result.
    const auto refuse = [this](quint16 balloon, quint16 tray) {
        if (host.IsWindowInFront())
            ::ShowBalloonAt(kBalloonError, TUtils::GetTitle(true), 0, grid, 0, 0, kBalloonWidth, LanguageText(balloon));
        else
            host.ShowTrayError(LanguageText(tray), 3);
        return false;
    };
    // The attachment check comes first, so with neither condition met only its message is shown.
    if (!host.SkypeAttached())
        return refuse(239, 113);
    if (host.ActiveCallCount() <= 0)
        return refuse(238, 114);
    return true;
}

void TEmotionLibraryPanel::SendSelected()
{
    if (!CanUseSounds() || selectedPath.isEmpty())
        return;
    host.SendSound(selectedPath, 1);
}

void TEmotionLibraryPanel::StopSending()
{
    // SoundPlaying has already checked that the sound effect exists.
    if (SoundPlaying())
        parts.SoundEffect->Stop();
}

void TEmotionLibraryPanel::PreviewSelected()
{
    // A running preview is stopped even when there is no selection to play.
    if (player && player->IsPlaying())
        player->StopPlayback();
    if (selectedPath.isEmpty())
        return;
    // The tip's result is not checked; playback follows either way.
    if (parts.Settings && parts.Settings->ShowLocalPlayTip())
        ConfirmDialog(window(), AttentionIcon, ButtonsOk, TUtils::GetTitle(false), 60, AgainLocalPlayTip, true,
                      LanguageText(327), LanguageText(326));
    // A playable copy from the library is preferred; an empty result or a missing library plays
    // the selected file itself.
    const QString copy = parts.Library ? parts.Library->GetPlayableCopy(selectedPath) : QString();
    if (player)
        player->PlayFile(copy.isEmpty() ? selectedPath : copy);
}

void TEmotionLibraryPanel::StopPreview()
{
    if (player && player->IsPlaying())
        player->StopPlayback();
}

void TEmotionLibraryPanel::btnAddEmotionClick()
{
    TAddEmotionForm::AddFromDialog(window());
}

void TEmotionLibraryPanel::BtnAddOnlineEmotionClick()
{
    if (parts.Links)
        parts.Links->HandleLink(QStringLiteral("kelvo?url:") + LanguageText(182) + QLatin1String(kDownloadPagePath),
                                TLinkTrust::Program);
}

void TEmotionLibraryPanel::EditSelected()
{
    if (selectedPath.isEmpty())
        return;
    const TEmotionEntry* entry = EntryAt(selectedIndex);
    // The selection may point elsewhere after a new scan: edit the entry of the path.
    if (!entry || entry->Record.FilePath != selectedPath)
        return;
    // After a successful edit, the cached picture is dropped and the name is read again, since the
    // picture or the description may have changed.
    if (TAddEmotionForm::EditWithDialog(window(), selectedPath, selectedIndex)) {
        grid->ForgetPicture(selectedIndex);
        selectedName = DisplayName(selectedIndex);
    }
}

void TEmotionLibraryPanel::DeleteSelected()
{
    if (selectedPath.isEmpty())
        return;
    // A missing file gets an error dialog instead of the confirmation, and nothing is removed from
    // the library.
    if (!QFileInfo::exists(selectedPath)) {
        ConfirmDialog(window(), ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(315),
                      LanguageText(314));
        return;
    }
    const QString message = FormatMarkup(LanguageText(250), {selectedName});
    if (ConfirmDialog(window(), AttentionIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                      LanguageText(251), message) != ResultOk)
        return;
    // The selected path and index are kept; only the cached picture at that index is dropped here.
    if (parts.Library)
        parts.Library->RemoveEntry(selectedPath, true);
    grid->ForgetPicture(selectedIndex);
}
