#pragma once

#include <QMessageBox>
#include <QString>

// A modal message box as the start-up sequence shows them. Every box is also
// written to the log; with QUORVIX_NO_MODAL set (automated runs) it is only logged.
void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                    const QString& detail = QString());
