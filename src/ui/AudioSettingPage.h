#pragma once

#include <QWidget>

class IPageHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Audio Setting page: the voice test's device, file and format, how sounds
// sent into a call are heard, and the sound library's folder. Every control
// writes its setting at once.
class TAudioSettingPage : public QWidget
{
    Q_OBJECT
public:
    TAudioSettingPage(IPageHost& host, QWidget* parent = nullptr);

    // Reads every control's value from the settings.
    void LoadSettings();
    void ApplyTexts();
    // Refills the device list with the system's capture devices.
    void FillInputDevices();
    void ApplyColors(const QColor& colour);

    QGroupBox* gbTest = nullptr;
    QLabel* lbInputDevice = nullptr;
    QComboBox* cbInputDevice = nullptr;
    QCheckBox* cbSaveTestFile = nullptr;
    QLineEdit* edtTestFilePath = nullptr;
    QPushButton* btnSelectTestPath = nullptr;
    QPushButton* btnOpenTestFolder = nullptr;
    QLabel* lbTestFileFormat = nullptr;
    QComboBox* cbTestFileFormat = nullptr;
    QCheckBox* cbShareFileLocalPlay = nullptr;
    QCheckBox* cbShareingMuteMic = nullptr;
    QLabel* stEmotionPath = nullptr;
    QLineEdit* edtEmotionFilepath = nullptr;
    QPushButton* btnOpenSelectEmotionPath = nullptr;
    // How calls are reached: automatic, the VoIP client's interface, or the
    // virtual microphone of any call program.
    QLabel* lbCallAudioMode = nullptr;
    QComboBox* cbCallAudioMode = nullptr;

    void cbShareingMuteMicClick();
    void cbShareFileLocalPlayClick();
    void cbInputDeviceChange();
    void cbTestFileFormatChange();
    void cbSaveTestFileClick();
    void btnSelectTestPathClick();
    void btnOpenTestFolderClick();
    void btnOpenSelectEmotionPathClick();
    void cbCallAudioModeChange();

signals:
    // The user chose another way to reach calls (the setting is written).
    void callAudioModeChanged();

private:
    void EnableTestPath(bool on);

    IPageHost& host;
    bool loading = false;
};
