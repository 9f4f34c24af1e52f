#include "DesktopOpener.h"

#include <QDesktopServices>

TUrlHandler::TUrlOpener DesktopUrlOpener()
{
    // On this platform the services start the desktop's opener as a detached
    // process, which is safe from the handler's worker thread.
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
