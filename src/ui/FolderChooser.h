#pragma once

class QLineEdit;
class QWidget;

// Asks for a folder starting at the edit's text, offers to create one that
// does not exist, and asks again while the chosen one cannot be written. The
// edit gets the folder; false when the user gave up or chose the same one.
bool ChooseWritableFolder(QWidget* parent, QLineEdit* edit);
