#include "QuorvixApplication.h"

#include "MessageBox.h"
#include "app/Utils.h"

#include <exception>
#include <typeinfo>

TQuorvixApplication::TQuorvixApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(TUtils::GetAppName());
    setApplicationVersion(TUtils::GetVersion());
}

bool TQuorvixApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportException(typeid(error).name(), QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ReportException("unknown exception", QString());
    }
    return false;
}

void TQuorvixApplication::ReportException(const char* className, const QString& message)
{
    if (showExceptions)
        ShowMessageBox(QMessageBox::Critical, TUtils::GetAppName() + " Exception", QString::fromLatin1(className),
                       message);
}
