#pragma once

#include <QApplication>

// The application object. It catches what an event handler throws: shown in a
// message dialog when the program was started with "/SHOWEXCEPTION", dropped
// silently otherwise, and the program carries on.
class TQuorvixApplication : public QApplication
{
public:
    TQuorvixApplication(int& argc, char** argv);

    void SetShowExceptions(bool show) { showExceptions = show; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void ReportException(const char* className, const QString& message);

    bool showExceptions = false;
};
