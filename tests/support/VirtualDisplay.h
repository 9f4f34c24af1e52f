#pragma once

#include <QProcess>
#include <QString>

// A virtual X server (Xvfb) of the test's own, on a display number it picks
// itself, stopped with this object. Real windows, real rendering, no screen.
class TVirtualDisplay
{
public:
    TVirtualDisplay() = default;
    ~TVirtualDisplay();
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // Starts the server; false (with the reason in Error()) when Xvfb is missing or fails.
    bool Start(const QString& screen = QStringLiteral("1280x1024x24"));
    // ":<n>", once started.
    QString Name() const { return name; }
    QString Error() const { return error; }

private:
    QProcess server;
    QString name;
    QString error;
};
