/*
 * Logs each message box on one line, with newlines shown as " / ". The box is then shown modally,
 * unless the no-modal environment variable is set.
 */
#include "MessageBox.h"

#include <QDebug>

void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text, const QString& detail)
{
    qInfo().noquote() << "message box:" << caption << "|" << QString(text).replace('\n', " / ")
                      << (detail.isEmpty() ? QString() : "| " + detail);
    if (qEnvironmentVariableIsSet("QUORVIX_NO_MODAL"))
        return;
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}
