/*
 * Builds the Audio Setting page and keeps each control in step with the global configuration.
 * LoadSettings copies stored values into the controls, and each click or activation handler writes
 * its one setting back and asks the page host to show a saved hint beside that control. A loading
 * flag is raised while the code itself fills or selects items, so the mode and device handlers do
 * not store values the program set. ApplyTexts sets the captions and refills the translated and
 * device lists. Folder choice, opening folders, moving the sound library and restarting are left
 * to the host.
 */
#include "AudioSettingPage.h"

#include "ConfirmDialog.h"
#include "PageHost.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "audio/QtAudioDevice.h"
#include "record/RecordFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns the shared configuration object; every caller checks it for null and then leaves the
// settings alone.
TGlobalConfig* Settings()
{
    return TGlobalConfig::Instance();
}

} // namespace

// Controls are created without captions; ApplyTexts supplies them, and LoadSettings supplies their
// values.
TAudioSettingPage::TAudioSettingPage(IPageHost& pageHost, QWidget* parent) : QWidget(parent), host(pageHost)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);

    lbCallAudioMode = new QLabel(this);
    cbCallAudioMode = new QComboBox(this);
    cbCallAudioMode->setObjectName("cbCallAudioMode");
    auto* mode = new QHBoxLayout;
    mode->addWidget(lbCallAudioMode);
    mode->addWidget(cbCallAudioMode, 1);
    layout->addLayout(mode);

    gbTest = new QGroupBox(this);
    auto* test = new QGridLayout(gbTest);
    lbInputDevice = new QLabel(gbTest);
    cbInputDevice = new QComboBox(gbTest);
    cbInputDevice->setObjectName("cbInputDevice");
    cbSaveTestFile = new QCheckBox(gbTest);
    cbSaveTestFile->setObjectName("cbSaveTestFile");
    edtTestFilePath = new QLineEdit(gbTest);
    edtTestFilePath->setObjectName("edtTestFilePath");
    edtTestFilePath->setReadOnly(true);
    btnSelectTestPath = new QPushButton(gbTest);
    btnSelectTestPath->setObjectName("btnSelectTestPath");
    btnOpenTestFolder = new QPushButton(gbTest);
    btnOpenTestFolder->setObjectName("btnOpenTestFolder");
    lbTestFileFormat = new QLabel(gbTest);
    cbTestFileFormat = new QComboBox(gbTest);
    cbTestFileFormat->setObjectName("cbTestFileFormat");
    // The format items are fixed here, so an item's index is the stored test file format number
    // that LoadSettings and ApplyTexts select.
    cbTestFileFormat->addItems(RecordFormats::TestCaptions());
    test->addWidget(lbInputDevice, 0, 0);
    test->addWidget(cbInputDevice, 0, 1, 1, 3);
    test->addWidget(cbSaveTestFile, 1, 0, 1, 4);
    test->addWidget(edtTestFilePath, 2, 0, 1, 2);
    test->addWidget(btnSelectTestPath, 2, 2);
    test->addWidget(btnOpenTestFolder, 2, 3);
    test->addWidget(lbTestFileFormat, 3, 0);
    test->addWidget(cbTestFileFormat, 3, 1, 1, 3);
    // Column 1 takes the spare width, so the device and format boxes and the path field stretch
    // with the page.
    test->setColumnStretch(1, 1);
    layout->addWidget(gbTest);

    cbShareFileLocalPlay = new QCheckBox(this);
    cbShareFileLocalPlay->setObjectName("cbShareFileLocalPlay");
    cbShareingMuteMic = new QCheckBox(this);
    cbShareingMuteMic->setObjectName("cbShareingMuteMic");
    layout->addWidget(cbShareFileLocalPlay);
    layout->addWidget(cbShareingMuteMic);

    stEmotionPath = new QLabel(this);
    edtEmotionFilepath = new QLineEdit(this);
    edtEmotionFilepath->setObjectName("edtEmotionFilepath");
    edtEmotionFilepath->setReadOnly(true);
    btnOpenSelectEmotionPath = new QPushButton(this);
    btnOpenSelectEmotionPath->setObjectName("btnOpenSelectEmotionPath");
    auto* library = new QHBoxLayout;
    library->addWidget(edtEmotionFilepath, 1);
    library->addWidget(btnOpenSelectEmotionPath);
    layout->addWidget(stEmotionPath);
    layout->addLayout(library);
    layout->addStretch();

    // Qt emits activated and clicked only for user interaction, not for setCurrentIndex or
    // setChecked, so these handlers run on the user's choices.
    connect(cbCallAudioMode, &QComboBox::activated, this, &TAudioSettingPage::cbCallAudioModeChange);
    connect(cbShareingMuteMic, &QCheckBox::clicked, this, &TAudioSettingPage::cbShareingMuteMicClick);
    connect(cbShareFileLocalPlay, &QCheckBox::clicked, this, &TAudioSettingPage::cbShareFileLocalPlayClick);
    connect(cbInputDevice, &QComboBox::activated, this, &TAudioSettingPage::cbInputDeviceChange);
    connect(cbTestFileFormat, &QComboBox::activated, this, &TAudioSettingPage::cbTestFileFormatChange);
    connect(cbSaveTestFile, &QCheckBox::clicked, this, &TAudioSettingPage::cbSaveTestFileClick);
    connect(btnSelectTestPath, &QPushButton::clicked, this, &TAudioSettingPage::btnSelectTestPathClick);
    connect(btnOpenTestFolder, &QPushButton::clicked, this, &TAudioSettingPage::btnOpenTestFolderClick);
    connect(btnOpenSelectEmotionPath, &QPushButton::clicked, this, &TAudioSettingPage::btnOpenSelectEmotionPathClick);
}

void TAudioSettingPage::LoadSettings()
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
    // The flag stays raised for the whole fill and is lowered at the end; only a missing
    // configuration returns before it is raised.
    loading = true;
    // The device list is filled before anything is selected; FillInputDevices restores the flag it
    // finds, so loading is still raised afterwards.
    FillInputDevices();
    cbTestFileFormat->setCurrentIndex(settings->SaveTestFileFormat());
    edtTestFilePath->setText(settings->SaveTestFilePath());
    cbSaveTestFile->setChecked(settings->SaveTestFile());
    // The path field's enabled state and colour follow the stored value, since no click happens
    // here.
    EnableTestPath(settings->SaveTestFile());
    cbShareingMuteMic->setChecked(settings->ShareingMuteMic());
    cbShareFileLocalPlay->setChecked(settings->ShareingLocalPlay());
    edtEmotionFilepath->setText(settings->GetEmotionPath());
    // The mode items are added only by ApplyTexts; while the box is still empty this selection has
    // no effect.
    cbCallAudioMode->setCurrentIndex(settings->CallAudioMode());
    loading = false;
}

void TAudioSettingPage::ApplyTexts()
{
    // Each number selects a text of the current language.
    gbTest->setTitle(LanguageText(61));
    lbInputDevice->setText(LanguageText(166));
    // Refilling re-reads the system's capture devices and selects the stored number again.
    FillInputDevices();
    cbSaveTestFile->setText(LanguageText(171));
    btnSelectTestPath->setText(LanguageText(172));
    lbTestFileFormat->setText(LanguageText(174));
    if (TGlobalConfig* settings = Settings())
        cbTestFileFormat->setCurrentIndex(settings->SaveTestFileFormat());
    btnOpenTestFolder->setText(LanguageText(198));
    cbShareFileLocalPlay->setText(LanguageText(69));
    cbShareingMuteMic->setText(LanguageText(70));
    cbShareingMuteMic->setToolTip(LanguageText(71));
    stEmotionPath->setText(LanguageText(266));
    btnOpenSelectEmotionPath->setText(LanguageText(252));
    lbCallAudioMode->setText(LanguageText(349));
    // Items in the order of the setting's values.
    const bool wasLoading = loading;
    loading = true;
    // Clearing and refilling drops the selection; with loading raised the mode handler ignores the
    // change, and the stored mode is selected again below, e.g. stored mode 2 selects the item
    // with text 352.
    cbCallAudioMode->clear();
    cbCallAudioMode->addItems({LanguageText(350), LanguageText(351), LanguageText(352)});
    if (TGlobalConfig* settings = Settings())
        cbCallAudioMode->setCurrentIndex(settings->CallAudioMode());
    loading = wasLoading;
}

void TAudioSettingPage::cbCallAudioModeChange()
{
    // Ignores the selection changes made while the page fills itself.
    if (loading)
        return;
    if (TGlobalConfig* settings = Settings()) {
        settings->SetCallAudioMode(cbCallAudioMode->currentIndex());
        // After the setting is written, the host shows the saved hint and listeners learn that
        // calls are to be reached another way.
        host.ShowSavedHint(cbCallAudioMode, 1);
        emit callAudioModeChanged();
    }
}

void TAudioSettingPage::FillInputDevices()
{
    const bool wasLoading = loading;
    loading = true;
    cbInputDevice->clear();
    cbInputDevice->addItems(QtAudioDevices::InputDeviceNames());
    if (TGlobalConfig* settings = Settings())
        cbInputDevice->setCurrentIndex(settings->InputDeviceNumber() < cbInputDevice->count()
                                           ? settings->InputDeviceNumber()
                                           : (cbInputDevice->count() > 0 ? 0 : -1));
    loading = wasLoading;
}

void TAudioSettingPage::ApplyColors(const QColor& colour)
{
    // Only the editable and list fields take the colour, as their Base (entry background) role.
    for (QWidget* widget : {static_cast<QWidget*>(edtTestFilePath), static_cast<QWidget*>(cbTestFileFormat),
                            static_cast<QWidget*>(cbInputDevice), static_cast<QWidget*>(edtEmotionFilepath),
                            static_cast<QWidget*>(cbCallAudioMode)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, colour);
        widget->setPalette(palette);
    }
    // Runs last because the loop gave the path field the board colour; EnableTestPath then
    // replaces it with the page's window or button colour according to the checkbox.
    EnableTestPath(cbSaveTestFile->isChecked());
}

void TAudioSettingPage::EnableTestPath(bool on)
{
    edtTestFilePath->setEnabled(on);
    btnSelectTestPath->setEnabled(on);
    // The window colour when usable, the button face when not.
    QPalette palette = edtTestFilePath->palette();
    // Both colours come from the page's own palette, not the field's.
    palette.setColor(QPalette::Base, on ? this->palette().color(QPalette::Window) : this->palette().color(QPalette::Button));
    edtTestFilePath->setPalette(palette);
}

void TAudioSettingPage::cbShareingMuteMicClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetShareingMuteMic(cbShareingMuteMic->isChecked());
        host.ShowSavedHint(cbShareingMuteMic, 1);
    }
}

void TAudioSettingPage::cbShareFileLocalPlayClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetShareingLocalPlay(cbShareFileLocalPlay->isChecked());
        host.ShowSavedHint(cbShareFileLocalPlay, 1);
    }
}

void TAudioSettingPage::cbInputDeviceChange()
{
    if (loading)
        return;
    if (TGlobalConfig* settings = Settings()) {
        // The device's list position is stored as its number; FillInputDevices relies on this when
        // selecting it again.
        settings->SetInputDeviceNumber(cbInputDevice->currentIndex());
        host.ShowSavedHint(cbInputDevice, 1);
    }
}

void TAudioSettingPage::cbTestFileFormatChange()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetSaveTestFileFormat(cbTestFileFormat->currentIndex());
        host.ShowSavedHint(cbTestFileFormat, 1);
    }
}

void TAudioSettingPage::cbSaveTestFileClick()
{
    // The path controls follow the checkbox before anything is stored.
    const bool on = cbSaveTestFile->isChecked();
    EnableTestPath(on);
    const QString folder = edtTestFilePath->text().trimmed();
    // Turning the option on without an existing folder only warns at the field; the checkbox is
    // still saved below.
    if (on && (folder.isEmpty() || !QFileInfo(folder).isDir()))
        host.ShowErrorAt(edtTestFilePath, 0, 5, 5, 173);
    if (TGlobalConfig* settings = Settings()) {
        settings->SetSaveTestFile(on);
        host.ShowSavedHint(cbSaveTestFile, 1);
    }
}

void TAudioSettingPage::btnSelectTestPathClick()
{
    // After a true result the field's text is taken as the chosen folder; on false nothing
    // changes.
    if (!host.ChooseFolder(edtTestFilePath))
        return;
    TGlobalConfig* settings = Settings();
    // A folder equal to the stored one is not written again and shows no hint.
    if (settings && edtTestFilePath->text() != settings->SaveTestFilePath()) {
        settings->SetSaveTestFilePath(edtTestFilePath->text());
        host.ShowSavedHint(btnSelectTestPath, 1);
    }
}

void TAudioSettingPage::btnOpenTestFolderClick()
{
    if (TGlobalConfig* settings = Settings())
        host.OpenFolder(settings->SaveTestFilePath());
}

void TAudioSettingPage::btnOpenSelectEmotionPathClick()
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
    // The old folder is read before the dialog because the library move needs it as its source.
    const QString oldFolder = settings->GetEmotionPath();
    if (!host.ChooseFolder(edtEmotionFilepath))
        return;
    QString newFolder = edtEmotionFilepath->text();
    settings->SetEmotionPath(newFolder);
    // The field and newFolder are re-read from the settings, so the form the setting stores is
    // what is shown and passed to the move.
    edtEmotionFilepath->setText(settings->GetEmotionPath());
    newFolder = settings->GetEmotionPath();
    using namespace UiConstant;
    // The new folder is already saved; answering No keeps it without moving any sound.
    if (ConfirmDialog(window(), InformationIcon, ButtonsYesNo, QString(), 60, AgainNone, false, LanguageText(304),
                      LanguageText(303)) != ResultYes)
        return;
    const int moved = host.MoveSoundLibrary(oldFolder, newFolder);
    // Zero or a negative count ends here, with no message and no restart.
    if (moved <= 0)
        return;
    // The count replaces "%d" in the message, e.g. 12 moved sounds put "12" there.
    const QString message = LanguageText(305).replace(QStringLiteral("%d"), QString::number(moved));
    if (ConfirmDialog(window(), AttentionIcon, ButtonsOkCancel, QString(), 60, AgainNone, false, LanguageText(306),
                      message) == ResultOk)
        host.RestartProgram();
}
