/*
 * A modal dialog that adds a sound to the emotion library or edits an existing entry's tip and
 * picture. AddFromDialog and EditWithDialog build the form, let the optional show hook act on it,
 * run it, and on acceptance hand the written record to the library instance. A failed write shows
 * an error dialog instead. In add mode the sound is copied into the library folder and an entry is
 * written for it. In edit mode the entry is read with its picture going to a temporary file, which
 * the destructor removes, and the entry is then rewritten.
 */
#include "AddEmotionForm.h"

#include "ConfirmDialog.h"
#include "HintBalloon.h"
#include "UiConstants.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace UiConstant;

namespace {

constexpr int kPreviewSize = 32;
constexpr int kBalloonWidth = 260;
constexpr int kBalloonOffset = 5;
const char* const kPictureFilter = "All (*.png;*.jpg;*.jpeg;*.bmp;)|*.png;*.jpg;*.jpeg;*.bmp;|Portable Network "
                                   "Graphics (*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File "
                                   "(*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";
const char* const kSoundFilter = "All Support Audio (*.wav,*.mp3,*.wma,*.ogg,*.flac)|*.wav;*.mp3;*.wma;*.ogg;*.flac;";

// "Name (patterns)|patterns|..." as the file dialog's filters.
QString DialogFilter(const char* pairs)
{
    // Example: "All (*.png;*.jpg;)|*.png;*.jpg;" becomes "All (*.png *.jpg)". The name is cut at
    // its first parenthesis and the semicolons become spaces, then trimmed. A trailing unpaired
    // piece is ignored.
    const QStringList parts = QString::fromLatin1(pairs).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i).section(QLatin1Char('('), 0, 0).trimmed(),
                                                  patterns.trimmed());
    }
    // Joined with ";;", the separator QFileDialog expects between filters.
    return filters.join(QStringLiteral(";;"));
}

// One hook for the whole process, shared by both static entry points and set through SetShowHook.
std::function<void(TAddEmotionForm&)> showHook;

bool AltLanguage()
{
    const TGlobalConfig* settings = TGlobalConfig::Instance();
    // False when no config instance exists.
    return settings && settings->Language() == 1;
}

} // namespace

TAddEmotionForm::TAddEmotionForm(TMode mode, const QString& soundPath, QWidget* owner)
    : QDialog(owner), mode(mode), soundPath(soundPath)
{
    setObjectName("TAddEmotionForm");
    setWindowFlag(Qt::Window);
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    if (owner) {
        setPalette(owner->window()->palette());
        setAutoFillBackground(true);
    }
    lbEmotionTip = new QLabel(this);
    lbEmotionTip->setObjectName("lbEmotionTip");
    lbEmotionTip->setWordWrap(true);
    lbTips = new QLabel(this);
    lbTips->setObjectName("lbTips");
    edtTips = new QLineEdit(this);
    edtTips->setObjectName("edtTips");
    edtTips->setMaxLength(127);
    btnSelectPicture = new QPushButton(this);
    btnSelectPicture->setObjectName("btnSelectPicture");
    edtPicture = new QLineEdit(this);
    edtPicture->setObjectName("edtPicture");
    edtPicture->setReadOnly(true);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName("ImgPreview");
    imgPreview->setFixedSize(kPreviewSize, kPreviewSize);
    imgPreview->setScaledContents(true);
    btnAdd = new QPushButton(this);
    btnAdd->setObjectName("btnAdd");
    btnAdd->setDefault(true);
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbEmotionTip);
    auto* fields = new QGridLayout;
    fields->addWidget(lbTips, 0, 0);
    fields->addWidget(edtTips, 0, 1, 1, 2);
    fields->addWidget(btnSelectPicture, 1, 0);
    fields->addWidget(edtPicture, 1, 1);
    fields->addWidget(imgPreview, 1, 2);
    layout->addLayout(fields);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnSelectPicture, &QPushButton::clicked, this, &TAddEmotionForm::btnSelectPictureClick);
    connect(btnAdd, &QPushButton::clicked, this, &TAddEmotionForm::btnAddClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The tip starts as the sound file's name without its extension; edit mode may then replace it
    // with the stored tip.
    edtTips->setText(TUtils::GetNameWithoutExtension(QFileInfo(soundPath).fileName()));
    ApplyTexts();
    if (mode == ModeEdit)
        LoadForEdit();
}

TAddEmotionForm::~TAddEmotionForm()
{
    if (!pictureTemp.isEmpty())
        QFile::remove(pictureTemp);
}

void TAddEmotionForm::ApplyTexts()
{
    setWindowTitle(LanguageText(mode == ModeAdd ? 206 : 205));
    lbEmotionTip->setText(LanguageText(207));
    lbTips->setText(LanguageText(209));
    btnSelectPicture->setText(LanguageText(211));
    btnAdd->setText(LanguageText(212));
    btnClose->setText(LanguageText(213));
}

void TAddEmotionForm::LoadForEdit()
{
    // A unique temp path for the entry's picture; ReadEntryForEdit gets it as pictureName and
    // returns the picture path it used.
    const QString pictureName = TUtils::MakeUniqueFileName(TUtils::GetTempFolder() + QStringLiteral("quorvix-") +
                                                           TUtils::RandomDigits(8) + QStringLiteral(".evcpic"));
    QString tip;
    QString altTip;
    QString picture;
    // When the read fails, the field keeps the file-name tip and no temp file is recorded for
    // deletion.
    if (!TEmotionFileManager::ReadEntryForEdit(soundPath, pictureName, tip, altTip, picture))
        return;
    tipText = tip;
    altTipText = altTip;
    // Recorded so the destructor deletes it and btnAddClick can reuse it when no new picture is
    // chosen.
    pictureTemp = picture;
    // Both tips are kept; the field shows the one for the current language, and only that one is
    // replaced on save.
    edtTips->setText(AltLanguage() ? altTip : tip);
    if (!picture.isEmpty())
        ShowPreview(picture);
}

void TAddEmotionForm::ShowPreview(const QString& path)
{
    QPixmap pixmap;
    // A missing or unloadable file clears the preview rather than keeping the previous image.
    if (QFileInfo(path).isFile() && pixmap.load(path))
        imgPreview->setPixmap(pixmap);
    else
        imgPreview->clear();
}

void TAddEmotionForm::btnSelectPictureClick()
{
    const QString path = QFileDialog::getOpenFileName(this, LanguageText(211), QString(), DialogFilter(kPictureFilter));
    if (!path.isEmpty())
        SetPicture(path);
}

void TAddEmotionForm::SetPicture(const QString& path)
{
    edtPicture->setText(path);
    ShowPreview(path);
}

void TAddEmotionForm::btnAddClick()
{
    const QString text = edtTips->text().trimmed();
    // An empty or blank tip shows a balloon by the field and leaves the dialog open.
    if (text.isEmpty()) {
        ::ShowBalloonAt(ErrorIcon, TUtils::GetTitle(false), 0, edtTips, kBalloonOffset, kBalloonOffset, kBalloonWidth,
                        LanguageText(321));
        return;
    }
    bool ok = false;
    if (mode == ModeAdd) {
        // Made unique in the library folder, so an existing file with the same name is not
        // overwritten.
        const QString target = TUtils::MakeUniqueFileName(TEmotionFileManager::LibraryFolder() +
                                                          QFileInfo(soundPath).fileName());
        // The trimmed text is only tested; the field's untrimmed text is written as both tips.
        ok = QFile::copy(soundPath, target) &&
             TEmotionFileManager::WriteEntry(target, edtPicture->text(), edtTips->text(), edtTips->text(), &written);
        // A copy without its record would only be skipped by every scan.
        if (!ok)
            QFile::remove(target);
    } else {
        // An empty picture field keeps the picture extracted at load time.
        const QString picture = edtPicture->text().isEmpty() ? pictureTemp : edtPicture->text();
        if (AltLanguage())
            altTipText = edtTips->text();
        else
            tipText = edtTips->text();
        ok = TEmotionFileManager::RewriteEntry(soundPath, picture, tipText, altTipText, &written);
    }
    // Set to 1 on any failed write and to 0 otherwise; the static entry points read it after exec.
    failed = ok ? 0 : 1;
    if (ok)
        accept();
    else
        reject();
}

void TAddEmotionForm::SetShowHook(std::function<void(TAddEmotionForm&)> hook)
{
    showHook = std::move(hook);
}

bool TAddEmotionForm::AddFromDialog(QWidget* owner, const QString& chosenFile)
{
    QString file = chosenFile;
    if (file.isEmpty())
        file = QFileDialog::getOpenFileName(owner, LanguageText(206), QString(), DialogFilter(kSoundFilter));
    if (file.isEmpty())
        return false;
    TAddEmotionForm form(ModeAdd, file, owner);
    if (showHook)
        showHook(form);
    // exec blocks until btnAddClick accepts or rejects, or until Close rejects.
    const int result = form.exec();
    // The library is updated only for an accepted dialog with Failed at 0.
    if (result == QDialog::Accepted && form.Failed() == 0) {
        if (TEmotionFileManager* library = TEmotionFileManager::Instance())
            library->AddEntry(form.Written());
        return true;
    }
    // A rejected dialog shows the error only when Failed is 1, which btnAddClick sets on a failed
    // write.
    if (form.Failed() == 1)
        ConfirmDialog(owner, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(247),
                      LanguageText(246));
    return false;
}

bool TAddEmotionForm::EditWithDialog(QWidget* owner, const QString& entryPath, int index)
{
    TAddEmotionForm form(ModeEdit, entryPath, owner);
    if (showHook)
        showHook(form);
    const int result = form.exec();
    if (result == QDialog::Accepted && form.Failed() == 0) {
        if (TEmotionFileManager* library = TEmotionFileManager::Instance())
            library->ReplaceEntry(index, form.Written());
        return true;
    }
    if (form.Failed() == 1)
        ConfirmDialog(owner, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false, LanguageText(249),
                      LanguageText(248));
    return false;
}
