#pragma once

#include "online/UrlHandler.h"

// The link handler's opener through the desktop services of the running GUI
// (QDesktopServices): the program passes it to TUrlHandler at start-up.
TUrlHandler::TUrlOpener DesktopUrlOpener();
