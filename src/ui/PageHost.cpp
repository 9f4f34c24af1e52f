/*
 * Implements IPageHost for the main window by forwarding to balloons, the folder dialog, the
 * desktop opener, the call services and the sound-library transfer form. Balloons depend on
 * whether the view reports the window in front. Saved hints also need SetReady(true).
 */
#include "PageHost.h"

#include "DesktopOpener.h"
#include "FolderChooser.h"
#include "HintBalloon.h"
#include "TransferEmotionForm.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "services/CallServices.h"

#include <QDir>
#include <QUrl>
#include <utility>

namespace {
constexpr int kBalloonWidth = 260;
constexpr int kSavedText = 175;
} // namespace

TPageHost::TPageHost(QWidget& parentWindow, ICallTrackingView& shownBy, TCallServices& callServices,
                     std::function<void()> restartProgram)
    : window(parentWindow), view(shownBy), services(callServices), restart(std::move(restartProgram))
{
}

void TPageHost::ShowSavedHint(QWidget* control, int placement)
{
    // A saved hint is dropped silently when the window is behind or not ready, whereas errors fall
    // back to the tray.
    if (view.IsWindowInFront() && ready)
        ShowShortBalloonAt(UiConstant::BalloonInformation, TUtils::GetTitle(true), placement, control, 0, 0,
                           kBalloonWidth, LanguageText(kSavedText));
}

void TPageHost::ShowErrorAt(QWidget* control, int placement, int x, int y, quint16 text)
{
    if (view.IsWindowInFront())
        ShowBalloonAt(UiConstant::BalloonError, TUtils::GetTitle(true), placement, control, x, y, kBalloonWidth,
                      LanguageText(text));
    else
        view.ShowTrayError(LanguageText(text), 3);
}

bool TPageHost::ChooseFolder(QLineEdit* edit)
{
    return ChooseWritableFolder(&window, edit);
}

void TPageHost::OpenFolder(const QString& folder)
{
    // An empty folder is ignored. The trailing slash makes the URL name the directory itself.
    if (!folder.isEmpty())
        OpenWithDesktop(QUrl::fromLocalFile(QDir(folder).absolutePath() + '/'));
}

void TPageHost::ShowFileInFolder(const QString& path)
{
    ShowFileInDesktopFolder(path);
}

QString TPageHost::LastSavedRecording() const
{
    return services.LastSavedRecording();
}

int TPageHost::MoveSoundLibrary(const QString& from, const QString& to)
{
    return TTransferEmotionForm::MoveLibrary(&window, from, to);
}

void TPageHost::RestartProgram()
{
    // The restart callback runs only when TUtils::RestartProgram reports success, and only if one
    // was given.
    if (TUtils::RestartProgram() && restart)
        restart();
}
