#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// What the main window's settings pages ask of the window around them.
class IPageHost
{
public:
    virtual ~IPageHost() = default;
    // "Settings saved!" at the control, when the window is in front and set up.
    virtual void ShowSavedHint(QWidget* control, int placement) = 0;
    // An error balloon at the control when the window is in front, else at the tray.
    virtual void ShowErrorAt(QWidget* control, int placement, int x, int y, quint16 text) = 0;
    // Lets the user pick a folder for the edit (creating it on request); true
    // when the edit's text changed.
    virtual bool ChooseFolder(QLineEdit* edit) = 0;
    // Opens a folder in the desktop's file manager, off the main thread.
    virtual void OpenFolder(const QString& folder) = 0;
    // Shows a file selected in its folder.
    virtual void ShowFileInFolder(const QString& path) = 0;
    // The last recording saved in this run, empty when none.
    virtual QString LastSavedRecording() const = 0;
    // The sound library's files move to a new folder; the number that moved.
    virtual int MoveSoundLibrary(const QString& from, const QString& to) = 0;
    virtual void RestartProgram() = 0;
};
