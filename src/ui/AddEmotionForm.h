#pragma once

#include "library/EmotionFileManager.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The dialog that adds a sound to the library (a name and, if the user likes,
// a picture) or edits an entry's name and picture.
class TAddEmotionForm : public QDialog
{
    Q_OBJECT
public:
    enum TMode { ModeAdd = 0, ModeEdit = 1 };
    static constexpr int kClientWidth = 427;
    static constexpr int kClientHeight = 201;
    static constexpr quint8 kFailedNotTried = 2;

    // soundPath: the sound file to add, or the entry to edit.
    TAddEmotionForm(TMode mode, const QString& soundPath, QWidget* owner = nullptr);
    ~TAddEmotionForm() override;

    // The whole add flow: choose a sound file (unless one is given), the
    // dialog, the library copy and its record; the new entry joins the list.
    // Tells the user when writing failed. True when an entry was added.
    static bool AddFromDialog(QWidget* owner, const QString& chosenFile = {});
    // The edit flow for the entry at index; the list entry is replaced on success.
    static bool EditWithDialog(QWidget* owner, const QString& entryPath, int index);

    // Called with every dialog of the flows just before it is shown, so the
    // program's tests can fill it in and press its buttons.
    static void SetShowHook(std::function<void(TAddEmotionForm&)> hook);

    void btnSelectPictureClick();
    // Chooses a picture without the file dialog.
    void SetPicture(const QString& path);
    void btnAddClick();

    TMode Mode() const { return mode; }
    quint8 Failed() const { return failed; }
    const TEmotionEntry& Written() const { return written; }
    QLineEdit* EdtTips() const { return edtTips; }
    QLineEdit* EdtPicture() const { return edtPicture; }
    QPushButton* BtnAdd() const { return btnAdd; }
    QPushButton* BtnClose() const { return btnClose; }
    QString TipText() const { return tipText; }
    QString AltTipText() const { return altTipText; }

private:
    void ApplyTexts();
    void ShowPreview(const QString& path);
    void LoadForEdit();

    TMode mode;
    quint8 failed = kFailedNotTried;
    QString soundPath;
    QString tipText;
    QString altTipText;
    QString pictureTemp;
    TEmotionEntry written;
    QLabel* lbEmotionTip = nullptr;
    QLabel* lbTips = nullptr;
    QLineEdit* edtTips = nullptr;
    QPushButton* btnSelectPicture = nullptr;
    QLineEdit* edtPicture = nullptr;
    QLabel* imgPreview = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnClose = nullptr;
};
