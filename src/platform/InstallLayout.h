#pragma once

#include <QString>

// Where the program's read-only files are, found from the program's own location so
// that a copy installed under any prefix, or unpacked anywhere, finds them:
// <prefix>/bin/quorvix keeps them in <prefix>/share/quorvix; a program in a build
// folder keeps them beside itself.
class TInstallLayout
{
public:
    static constexpr const char* kDataFolderName = "quorvix";

    // programFolder: the folder that holds the program file.
    static QString DataFolder(const QString& programFolder);
    // The running program's data folder.
    static QString DataFolder();
};
