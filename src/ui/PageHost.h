#pragma once

#include "call/CallTrackingView.h"

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;
class TCallServices;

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

// The main window's side of the pages: balloons at their controls (or the
// tray while the window is not in front), the folder dialogs and the desktop.
class TPageHost : public IPageHost
{
public:
    // window: the dialogs' parent. view: whether the window is in front and
    // its tray. restart: ends the program once its new copy is started.
    TPageHost(QWidget& window, ICallTrackingView& view, TCallServices& services, std::function<void()> restart);

    // Saved hints wait until the window is set up.
    void SetReady(bool on) { ready = on; }

    void ShowSavedHint(QWidget* control, int placement) override;
    void ShowErrorAt(QWidget* control, int placement, int x, int y, quint16 text) override;
    bool ChooseFolder(QLineEdit* edit) override;
    void OpenFolder(const QString& folder) override;
    void ShowFileInFolder(const QString& path) override;
    QString LastSavedRecording() const override;
    int MoveSoundLibrary(const QString& from, const QString& to) override;
    void RestartProgram() override;

private:
    QWidget& window;
    ICallTrackingView& view;
    TCallServices& services;
    std::function<void()> restart;
    bool ready = false;
};
