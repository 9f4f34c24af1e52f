#pragma once

#include <QString>

// The handful of sounds a new user finds in the library: short sounds made at
// build time, each with a picture and a description in the six languages.
class TStarterLibrary
{
public:
    TStarterLibrary() = delete;

    // The number of starter sounds.
    static int Count();
    // Installs them into a library folder that holds no sound file and was never
    // given them before (a marker file remembers it), with the descriptions in
    // the language of the index (the Chinese ones as the alternative). The
    // number of entries written.
    static int InstallIfEmpty(const QString& folder, int languageIndex);
    static constexpr const char* kMarkerName = ".quorvix-starter";
};
