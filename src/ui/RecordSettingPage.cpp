/*
 * Builds the record settings page as one vertical column and ties each control to a handler. Each
 * handler writes its value to the global config at once, mostly followed by a saved hint from the
 * page host. LoadSettings fills the controls from the config. The handlers hang on clicked and
 * activated, which Qt emits only for user actions, so loading writes nothing back. The
 * notification text is saved when its editor loses focus, which an event filter catches.
 */
#include "RecordSettingPage.h"

#include "PageHost.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "record/RecordFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kChineseLanguage = 1;

// May return null; every user of it checks, and does nothing without a config.
TGlobalConfig* Settings()
{
    return TGlobalConfig::Instance();
}

QCheckBox* NamedCheckBox(const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// The controls are created top to bottom in display order. Texts come later from ApplyTexts, and
// values come from LoadSettings.
TRecordSettingPage::TRecordSettingPage(IPageHost& pageHost, QWidget* parent) : QWidget(parent), host(pageHost)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    cbAutoRecord = NamedCheckBox("cbAutoRecord", this);
    cbRecordChanged = NamedCheckBox("cbRecordChanged", this);
    layout->addWidget(cbAutoRecord);
    layout->addWidget(cbRecordChanged);

    stRecordPath = new QLabel(this);
    edtRecordPath = new QLineEdit(this);
    edtRecordPath->setObjectName("edtRecordPath");
    // Read-only, so the folder changes only through the select button and the host's folder
    // chooser.
    edtRecordPath->setReadOnly(true);
    btnSelectRecordFolder = new QPushButton(this);
    btnSelectRecordFolder->setObjectName("btnSelectRecordFolder");
    btnOpenRecordFolder = new QPushButton(this);
    btnOpenRecordFolder->setObjectName("btnOpenRecordFolder");
    auto* folder = new QHBoxLayout;
    folder->addWidget(edtRecordPath, 1);
    folder->addWidget(btnSelectRecordFolder);
    folder->addWidget(btnOpenRecordFolder);
    layout->addWidget(stRecordPath);
    layout->addLayout(folder);

    cbRecordNotMixed = NamedCheckBox("cbRecordNotMixed", this);
    cbCompressed = NamedCheckBox("cbCompressed", this);
    cbAudiioFormat = new QComboBox(this);
    cbAudiioFormat->setObjectName("cbAudiioFormat");
    // The combo's index is stored as the format number in both directions, so the caption list's
    // order must match those numbers.
    cbAudiioFormat->addItems(RecordFormats::RecordCaptions());
    cbRecordDeleteWav = NamedCheckBox("cbRecordDeleteWav", this);
    auto* compression = new QHBoxLayout;
    compression->addWidget(cbCompressed);
    compression->addWidget(cbAudiioFormat, 1);
    layout->addWidget(cbRecordNotMixed);
    layout->addLayout(compression);
    layout->addWidget(cbRecordDeleteWav);

    cbNotifyContact = NamedCheckBox("cbNotifyContact", this);
    mmNotifyContactText = new QPlainTextEdit(this);
    mmNotifyContactText->setObjectName("mmNotifyContactText");
    mmNotifyContactText->setMaximumHeight(56);
    // The filter lets eventFilter see this editor's focus-out and save its text.
    mmNotifyContactText->installEventFilter(this);
    layout->addWidget(cbNotifyContact);
    layout->addWidget(mmNotifyContactText);
    layout->addStretch();

    connect(cbAutoRecord, &QCheckBox::clicked, this, &TRecordSettingPage::cbAutoRecordClick);
    connect(cbRecordChanged, &QCheckBox::clicked, this, &TRecordSettingPage::cbRecordChangedClick);
    connect(cbRecordNotMixed, &QCheckBox::clicked, this, &TRecordSettingPage::cbRecordNotMixedClick);
    connect(cbCompressed, &QCheckBox::clicked, this, &TRecordSettingPage::cbCompressedClick);
    connect(cbAudiioFormat, &QComboBox::activated, this, &TRecordSettingPage::cbAudiioFormatChange);
    connect(cbRecordDeleteWav, &QCheckBox::clicked, this, &TRecordSettingPage::cbRecordDeleteWavClick);
    connect(cbNotifyContact, &QCheckBox::clicked, this, &TRecordSettingPage::cbNotifyContactClick);
    connect(btnSelectRecordFolder, &QPushButton::clicked, this, &TRecordSettingPage::btnSelectRecordFolderClick);
    connect(btnOpenRecordFolder, &QPushButton::clicked, this, &TRecordSettingPage::btnOpenRecordFolderClick);
}

void TRecordSettingPage::LoadSettings()
{
    TGlobalConfig* settings = Settings();
    if (!settings)
        return;
    // Raised while the controls are filled, so eventFilter saves no text during loading.
    loading = true;
    cbAutoRecord->setChecked(settings->AutoRecord());
    cbRecordChanged->setChecked(settings->RecordChanged());
    edtRecordPath->setText(settings->RecordPath());
    cbRecordNotMixed->setChecked(settings->RecordNotMixed());
    cbRecordDeleteWav->setChecked(settings->RecordDeleteWav());
    cbCompressed->setChecked(settings->RecordCompressed());
    cbAudiioFormat->setCurrentIndex(settings->RecordAudioFormat());
    cbNotifyContact->setChecked(settings->NotifyContact());
    mmNotifyContactText->setPlainText(settings->NotifyContactText());
    loading = false;
}

void TRecordSettingPage::ApplyTexts()
{
    cbAutoRecord->setText(LanguageText(124));
    cbRecordChanged->setText(LanguageText(128));
    stRecordPath->setText(LanguageText(129));
    btnSelectRecordFolder->setText(LanguageText(252));
    btnOpenRecordFolder->setText(LanguageText(132));
    cbRecordNotMixed->setText(LanguageText(216));
    cbRecordDeleteWav->setText(LanguageText(217));
    cbCompressed->setText(LanguageText(218));
    const TGlobalConfig* settings = Settings();
    // This caption is a fixed string chosen by the configured language, not a language-table
    // entry; with no config it is English.
    cbNotifyContact->setText(settings && settings->Language() == kChineseLanguage
                                 ? QStringLiteral("通知好友")
                                 : QStringLiteral("Notification after call"));
}

void TRecordSettingPage::ApplyColors(const QColor& colour)
{
    // Only the Base role changes, the background that text-entry widgets paint.
    for (QWidget* widget : {static_cast<QWidget*>(edtRecordPath), static_cast<QWidget*>(cbAudiioFormat)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, colour);
        widget->setPalette(palette);
    }
}

// Each checkbox handler has the same shape: write the box's new state, then ask the host to show a
// saved hint beside the box.
void TRecordSettingPage::cbAutoRecordClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetAutoRecord(cbAutoRecord->isChecked());
        host.ShowSavedHint(cbAutoRecord, 1);
    }
}

void TRecordSettingPage::cbRecordChangedClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetRecordChanged(cbRecordChanged->isChecked());
        host.ShowSavedHint(cbRecordChanged, 1);
    }
}

void TRecordSettingPage::cbRecordNotMixedClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetRecordNotMixed(cbRecordNotMixed->isChecked());
        host.ShowSavedHint(cbRecordNotMixed, 1);
    }
}

void TRecordSettingPage::cbCompressedClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetRecordCompressed(cbCompressed->isChecked());
        host.ShowSavedHint(cbCompressed, 1);
    }
    // Without compression there is no WAV file to delete afterwards.
    if (!cbCompressed->isChecked()) {
        // setChecked emits no clicked signal, so the delete-WAV setting is written here directly.
        cbRecordDeleteWav->setChecked(false);
        if (TGlobalConfig* settings = Settings())
            settings->SetRecordDeleteWav(false);
    }
}

// Runs on activated, so only a user's pick writes the format index.
void TRecordSettingPage::cbAudiioFormatChange()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetRecordAudioFormat(cbAudiioFormat->currentIndex());
        host.ShowSavedHint(cbAudiioFormat, 1);
    }
}

void TRecordSettingPage::cbRecordDeleteWavClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetRecordDeleteWav(cbRecordDeleteWav->isChecked());
        host.ShowSavedHint(cbRecordDeleteWav, 1);
    }
}

void TRecordSettingPage::cbNotifyContactClick()
{
    if (TGlobalConfig* settings = Settings()) {
        settings->SetNotifyContact(cbNotifyContact->isChecked());
        host.ShowSavedHint(cbNotifyContact, 0);
    }
}

// Called from the focus-out filter; the whole text is saved, with no saved hint.
void TRecordSettingPage::mmNotifyContactTextExit()
{
    if (TGlobalConfig* settings = Settings())
        settings->SetNotifyContactText(mmNotifyContactText->toPlainText());
}

void TRecordSettingPage::btnSelectRecordFolderClick()
{
    TGlobalConfig* settings = Settings();
    // The setting is written only when the chooser reports a choice and the path differs from the
    // stored one.
    if (host.ChooseFolder(edtRecordPath) && settings && edtRecordPath->text() != settings->RecordPath())
        settings->SetRecordPath(edtRecordPath->text());
}

void TRecordSettingPage::btnOpenRecordFolderClick()
{
    // With a saved recording, its file is shown in its folder; otherwise the current record folder
    // is opened.
    const QString last = host.LastSavedRecording();
    if (!last.isEmpty())
        host.ShowFileInFolder(last);
    else
        host.OpenFolder(TGlobalConfig::CurrentRecordFolder());
}

bool TRecordSettingPage::eventFilter(QObject* watched, QEvent* event)
{
    // A focus-out of the notify text editor saves it unless loading; the event still goes on to
    // the base filter.
    if (watched == mmNotifyContactText && event->type() == QEvent::FocusOut && !loading)
        mmNotifyContactTextExit();
    return QWidget::eventFilter(watched, event);
}
