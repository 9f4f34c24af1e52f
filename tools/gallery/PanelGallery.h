#pragma once

#include <QString>

// Draws the main window's panels in each of their states, once for every
// language table, into <folder>/panels-<code>.png (one sheet a language) and
// one file a control and language. Returns the number of files not written.
int DrawPanelGallery(const QString& folder);
