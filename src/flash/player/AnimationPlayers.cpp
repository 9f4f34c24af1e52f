/*
 * Decides at run time which player handles an animation file and builds its view. SWF needs the
 * web engine compiled in and a folder holding ruffle.js; pictures need QMovie to list their
 * format. CreateView asks CanPlay first, so a null view means the file cannot be played here.
 * PrepareApplication must run before the application object exists.
 */
#include "AnimationPlayers.h"

#include "FlashPlayForm.h"
#include "PictureAnimationView.h"
#include "flash/FlashConstants.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMovie>
#include <unistd.h>

#ifdef QUORVIX_HAVE_WEBENGINE
#include "RuffleAnimationView.h"
#endif

namespace AnimationPlayers {

void PrepareApplication()
{
#ifdef QUORVIX_HAVE_WEBENGINE
    // The web views share their drawing context with the rest of the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Only when the process runs with an effective user id of 0, and only if the variable is not
    // set yet; a value the user already set is left as it is.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

bool HasWebEngine()
{
#ifdef QUORVIX_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

bool IsRuffleFolder(const QString& folder)
{
    // An empty folder is refused before the file check, so a bare "/ruffle.js" at the filesystem
    // root never counts.
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/ruffle.js")).isFile();
}

QString InstalledRuffleFolder()
{
    const QString folder = TInstallLayout::DataFolder() + QStringLiteral("/ruffle");
    return IsRuffleFolder(folder) ? folder : QString();
}

bool CanPlay(TAnimationFile::Kind kind, const QString& ruffleFolder)
{
    if (kind == TAnimationFile::Kind::Swf)
        return HasWebEngine() && IsRuffleFolder(ruffleFolder);
    if (!TAnimationFile::IsPicture(kind))
        return false;
    // A picture kind that is neither GIF nor PNG is looked up as "webp".
    const QByteArray format = kind == TAnimationFile::Kind::Gif   ? QByteArray("gif")
                              : kind == TAnimationFile::Kind::Png ? QByteArray("png")
                                                                  : QByteArray("webp");
    // The list comes from the image plugins Qt finds at run time, so the same build may play WebP
    // on one machine and not on another.
    return QMovie::supportedFormats().contains(format);
}

TAnimationView* CreateView(const QString& path, TAnimationFile::Kind kind, const QString& ruffleFolder, QWidget* parent)
{
    if (!CanPlay(kind, ruffleFolder))
        return nullptr;
    // Pictures are scaled into the player window's fixed size; Ruffle's view gets no size here.
    if (TAnimationFile::IsPicture(kind))
        return new TPictureAnimationView(path, QSize(FlashConstant::kPlayerWidth, FlashConstant::kPlayerHeight),
                                         parent);
#ifdef QUORVIX_HAVE_WEBENGINE
    return new TRuffleAnimationView(path, ruffleFolder, parent);
#else
    // Without the web engine CanPlay has already refused SWF, so this only gives the function a
    // return on every path in such builds.
    return nullptr;
#endif
}

} // namespace AnimationPlayers
