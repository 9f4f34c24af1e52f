#pragma once

#include "flash/AnimationFile.h"

#include <QString>

class QWidget;
class TAnimationView;

// Which players this build and this installation have, and the view that
// plays a given file: Ruffle in a web view for SWF movies (when the program
// was built with Qt WebEngine and Ruffle's files were installed beside it),
// QMovie for animated pictures.
namespace AnimationPlayers {

// Before the application object exists: what the web engine needs of the
// process. As root the engine's sandbox cannot start, so it is switched off
// for that case only.
void PrepareApplication();
// Built with the web engine.
bool HasWebEngine();
// Ruffle's folder in the program's data folder ("ruffle" beside a program in
// a build folder, "share/quorvix/ruffle" of an installed one); empty when it
// is not there.
QString InstalledRuffleFolder();
// Whether a folder holds Ruffle's player.
bool IsRuffleFolder(const QString& folder);
// Whether a file of this kind can be played here.
bool CanPlay(TAnimationFile::Kind kind, const QString& ruffleFolder);
// The view for the file; null when it cannot be played here.
TAnimationView* CreateView(const QString& path, TAnimationFile::Kind kind, const QString& ruffleFolder,
                           QWidget* parent = nullptr);

} // namespace AnimationPlayers
