#pragma once

#include "online/UrlHandler.h"

// The link handler's opener through the desktop services of the running GUI
// (QDesktopServices): the program passes it to TUrlHandler at start-up.
TUrlHandler::TUrlOpener DesktopUrlOpener();

// Opens the address or local file with the desktop, on a short-lived worker
// thread so a slow desktop does not hold up the window.
void OpenWithDesktop(const QUrl& url);
// Shows a file selected in the desktop's file manager (its FileManager1
// service); where none answers, opens the file's folder.
void ShowFileInDesktopFolder(const QString& path);
