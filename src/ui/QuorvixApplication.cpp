#include "QuorvixApplication.h"

#include "MessageBox.h"
#include "app/Utils.h"

#include <QIcon>
#include <exception>
#include <typeinfo>

TQuorvixApplication::TQuorvixApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(TUtils::GetAppName());
    setApplicationVersion(TUtils::GetVersion());
    // The installed menu entry (packaging/example.kelvo.Quorvix.desktop) and icon:
    // desktops match the windows to the entry by this name, and the icon theme holds
    // the program's icon at every size; the picture compiled in stands in where the
    // icon is not installed.
    setDesktopFileName(QStringLiteral("example.kelvo.Quorvix"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvix"), QIcon(QStringLiteral(":/images/100.png"))));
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
