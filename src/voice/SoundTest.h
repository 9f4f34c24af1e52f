#pragma once

#include "VoiceChain.h"
#include "record/RecordFormats.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class TAudioInputDevice;
class TCaptureFile;
class TEventManager;
class TGlobalConfig;

// One voice test: captures the microphone, changes the voice with a voice
// chain as a call would (more overlap, shifted at every level, following
// "pitchlevel" as it changes), and writes the changed voice into a test file of the chosen format. Created
// for each test and dropped when it ended. Announces itself on the hub:
// 4024 code 18 with 0 (started), 1 (stopped) or 2 (failed), and 1127 with the
// seconds every fifth second.
class TSoundTest : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStarted = 0;
    static constexpr int kStopped = 1;
    static constexpr int kFailed = 2;
    static constexpr int kTickMs = 1000;
    static constexpr int kProgressEverySeconds = 5;
    // 0 WAV, 1 MP3, 2 WMA, 3 FLAC, 4 Ogg Vorbis.
    static constexpr int kFormatCount = RecordFormats::TestSettingCount();

    // device: the microphone (owned). format: "savetestfileformat"; outside
    // 0 .. 4 gives WAV and writes 0 back. hub: the process's when null.
    TSoundTest(std::unique_ptr<TAudioInputDevice> device, int format, TEventManager* hub = nullptr,
               QObject* parent = nullptr);
    ~TSoundTest() override;

    // Opens the test file in the program's private test folder and starts the
    // microphone. False (and nothing started) when the file cannot be made;
    // a microphone that cannot start fails the test (code 2) once it runs.
    bool StartTest();
    // Ends the run: the microphone stops, the file is finished (encoded into
    // the format), code 1 is sent; with "savetestfile" on, a copy goes into
    // "savetestfilepath". True when that copy was made.
    bool StopTest();

    bool IsRunning() const { return running; }
    int Format() const { return format; }
    QString TestFileName() const { return testFileName; }
    QString ErrorText() const { return errorText; }
    quint32 Seconds() const { return seconds; }
    QString SavedCopy() const { return savedCopy; }
    // The progress clock (tests run it fast).
    void SetTickInterval(int milliseconds) { ticker.setInterval(milliseconds); }

    // The folder of test files: private to the user (mode 0700), made when missing.
    static QString TestFolder();
    // ".wav", ".mp3", ".wma", ".flac", ".ogg".
    static QString Extension(int format);

signals:
    // Every second of a run, with the seconds so far.
    void Ticked(quint32 seconds);

private:
    void ProcessBlock(const QByteArray& pcm);
    void FollowSettings();
    void Fail(const QString& error);
    void Tick();
    bool FinishFile();
    void Send(int message, int wParam, int lParam);

    std::unique_ptr<TAudioInputDevice> device;
    int format = 0;
    TEventManager* hub;
    TVoiceChain chain;
    QPointer<TGlobalConfig> followedSettings;
    std::unique_ptr<TCaptureFile> capture;
    QTimer ticker;
    QString testFileName;
    QString captureName;
    QString errorText;
    QString savedCopy;
    quint32 seconds = 0;
    bool running = false;
};
