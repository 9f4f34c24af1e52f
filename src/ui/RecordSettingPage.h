/*
 * Declares the record settings page. Its controls and handlers are public members, so the owner
 * can reach them by name. The page host given at construction chooses folders, shows saved hints
 * and shows files. It is held by reference, so it must outlive the page.
 */
#pragma once

#include <QWidget>

class IPageHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The Record Setting page: automatic recording, what is recorded, where, and
// in which format. Every control writes its setting at once.
class TRecordSettingPage : public QWidget
{
    Q_OBJECT
public:
    TRecordSettingPage(IPageHost& host, QWidget* parent = nullptr);

    void LoadSettings();
    void ApplyTexts();
    void ApplyColors(const QColor& colour);

    QCheckBox* cbAutoRecord = nullptr;
    QCheckBox* cbRecordChanged = nullptr;
    QLabel* stRecordPath = nullptr;
    QLineEdit* edtRecordPath = nullptr;
    QPushButton* btnSelectRecordFolder = nullptr;
    QPushButton* btnOpenRecordFolder = nullptr;
    QCheckBox* cbRecordNotMixed = nullptr;
    QCheckBox* cbCompressed = nullptr;
    QComboBox* cbAudiioFormat = nullptr;
    QCheckBox* cbRecordDeleteWav = nullptr;
    QCheckBox* cbNotifyContact = nullptr;
    QPlainTextEdit* mmNotifyContactText = nullptr;

    void cbAutoRecordClick();
    void cbRecordChangedClick();
    void cbRecordNotMixedClick();
    void cbCompressedClick();
    void cbAudiioFormatChange();
    void cbRecordDeleteWavClick();
    void cbNotifyContactClick();
    void mmNotifyContactTextExit();
    void btnSelectRecordFolderClick();
    void btnOpenRecordFolderClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IPageHost& host;
    // True only inside LoadSettings; the focus-out filter saves nothing while it is set.
    bool loading = false;
};
