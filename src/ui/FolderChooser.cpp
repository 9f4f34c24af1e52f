/*
 * Lets the user pick a folder for a line edit. It offers to create a folder that does not exist,
 * repeats the pick while the folder cannot be written, and writes the result into the edit only
 * when it differs.
 */
#include "FolderChooser.h"

#include "ConfirmDialog.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

using namespace UiConstant;

bool ChooseWritableFolder(QWidget* parent, QLineEdit* edit)
{
    QString folder = QFileDialog::getExistingDirectory(parent, LanguageText(140), edit->text()).trimmed();
    if (folder.isEmpty())
        return false;
    // A folder that does not exist is created only after the user confirms with OK; a cancel or a
    // failed creation returns false.
    if (!QFileInfo(folder).isDir()) {
        if (ConfirmDialog(parent, InformationIcon, ButtonsOkCancel, TUtils::GetTitle(true), 60, AgainNone, false,
                          QString(), LanguageText(143)) != ResultOk ||
            !TUtils::CreateFolder(folder))
            return false;
    }
    // Each failed write check shows an error and reopens the dialog at the rejected folder, and a
    // cancel then returns false. A folder picked again here is not checked for existence.
    while (!TUtils::CanWriteFolder(folder)) {
        ConfirmDialog(parent, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(142),
                      LanguageText(141));
        folder = QFileDialog::getExistingDirectory(parent, LanguageText(140), folder).trimmed();
        if (folder.isEmpty())
            return false;
    }
    // Picking the folder already in the edit counts as no change and returns false.
    if (folder == edit->text())
        return false;
    edit->setText(folder);
    return true;
}
