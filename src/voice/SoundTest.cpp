/*
 * Runs one voice test. Microphone PCM blocks go through the voice chain and are written into a
 * capture WAV file, while a timer counts seconds and reports progress. StartTest opens the capture
 * and starts the timer and the device. ProcessBlock writes each changed block. The run then ends
 * in StopTest or Fail. StopTest finishes the file, encoding formats other than WAV from the
 * intermediate WAV and deleting it, and may copy the result into a user folder; Fail deletes both
 * files. The running flag gates every entry point, so only one run is active at a time.
 */
#include "SoundTest.h"

#include "app/GlobalConfig.h"
#include "app/Utils.h"
#include "audio/AudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"
#include "record/AudioConvert.h"
#include "record/CaptureFile.h"
#include "record/RecordFileNames.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

// WAV is the only format written directly, with no encoding step, and it is the fallback for any
// format out of range.
constexpr int kTestFormatWav = 0;

// Sets the test oversampling and makes the shifter work at pitch level zero too, so the test voice
// always passes through the shifter.
TVoiceChain::TSetup VoiceTestChain()
{
    TVoiceChain::TSetup setup;
    setup.pitch.voiceOversampling = Voice::kVoiceTestOversampling;
    setup.pitch.shiftAtLevelZero = true;
    return setup;
}

} // namespace

TSoundTest::TSoundTest(std::unique_ptr<TAudioInputDevice> input, int testFormat, TEventManager* eventManager,
                       QObject* parent)
    : QObject(parent), device(std::move(input)), format(testFormat),
      hub(eventManager ? eventManager : TEventManager::Instance()), chain(VoiceTestChain())
{
    // A format of, say, -1 or 7 becomes WAV, and the setting is written back so the next test
    // starts from a valid value.
    if (format < 0 || format >= kFormatCount) {
        format = kTestFormatWav;
        if (TGlobalConfig* settings = TGlobalConfig::Instance())
            settings->SetSaveTestFileFormat(kTestFormatWav);
    }
    ticker.setInterval(kTickMs);
    connect(&ticker, &QTimer::timeout, this, &TSoundTest::Tick);
    if (device)
        connect(device.get(), &TAudioInputDevice::DataReady, this, &TSoundTest::ProcessBlock);
    // followedSettings is a QPointer: once the config object is destroyed it reads null, and the
    // next call (StartTest makes one) hooks the current instance.
    FollowSettings();
}

void TSoundTest::FollowSettings()
{
    if (followedSettings)
        return;
    followedSettings = TGlobalConfig::Instance();
    if (followedSettings)
        Voice::FollowSettings(chain, *followedSettings, *this);
}

TSoundTest::~TSoundTest()
{
    // Destruction during a run finishes the file as a normal stop does, so no capture is left half
    // written.
    if (running)
        StopTest();
}

QString TSoundTest::Extension(int testFormat)
{
    static const char* const extensions[kFormatCount] = {".wav", ".mp3", ".wma", ".flac", ".ogg"};
    // Any format outside 0 .. kFormatCount - 1 falls back to index 0, ".wav".
    return QString::fromLatin1(extensions[testFormat >= 0 && testFormat < kFormatCount ? testFormat : 0]);
}

QString TSoundTest::TestFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/voicetest";
    QDir().mkpath(folder);
    // Permissions are reset to owner-only on every call, also for a folder that already existed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void TSoundTest::Send(int message, int wParam, int lParam)
{
    if (hub)
        hub->Send(message, wParam, lParam);
}

bool TSoundTest::StartTest()
{
    if (running)
        return false;
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    testFileName = TUtils::MakeUniqueFileName(TestFolder() + "/test-" + stamp + Extension(format));
    // The changed voice goes into a WAV file first; other formats are encoded
    // from it when the test ends.
    captureName = format == kTestFormatWav ? testFileName : testFileName + ".part.wav";
    capture = std::make_unique<TCaptureFile>(captureName);
    int error = 0;
    // On failure the capture is dropped and running stays false, so nothing is announced and
    // StopTest does nothing.
    if (!capture->Open(error)) {
        errorText = QStringLiteral("Error: cannot create %1 (%2)").arg(captureName, qt_error_string(error));
        capture.reset();
        return false;
    }
    seconds = 0;
    FollowSettings();
    // running is set before the device starts, so ProcessBlock accepts the very first block.
    running = true;
    ticker.start();
    Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::VoiceTestState), kStarted);
    // The failure is queued rather than called. StartTest still returns true, the started code
    // goes out before the failed one, and Fail then removes the files.
    if (!device || !device->Start())
        QMetaObject::invokeMethod(
            this, [this] { Fail(QStringLiteral("Error: the microphone cannot be opened")); }, Qt::QueuedConnection);
    return true;
}

void TSoundTest::ProcessBlock(const QByteArray& pcm)
{
    if (!running || !capture || pcm.isEmpty())
        return;
    const auto* voice = reinterpret_cast<const std::int16_t*>(pcm.constData());
    // A trailing odd byte is left out by the division.
    const int count = int(pcm.size() / CallAudio::kBytesPerSample);
    // The shifter's state runs on from piece to piece: a block of any size
    // comes out as if shifted whole.
    for (int done = 0; done < count;) {
        const TVoiceChain::TResult changed =
            chain.Process(voice + done, std::min(count - done, chain.MaxBlockSamples()));
        // If the chain gives nothing back, the rest of the block is dropped.
        if (changed.count <= 0)
            break;
        capture->Write(reinterpret_cast<const char*>(changed.samples),
                       qint64(changed.count) * CallAudio::kBytesPerSample);
        done += changed.count;
    }
}

void TSoundTest::Tick()
{
    ++seconds;
    emit Ticked(seconds);
    // With five-second progress, the hub hears at 5, 10, 15 seconds.
    if (seconds % kProgressEverySeconds == 0)
        Send(HubMessage::VoiceTestProgress, int(seconds), 0);
}

bool TSoundTest::FinishFile()
{
    if (!capture)
        return false;
    capture->Close();
    // The file counts only when no write failed and at least one audio byte went in.
    const bool written = !capture->WriteFailed() && capture->AudioBytes() > 0;
    capture.reset();
    if (format == kTestFormatWav) {
        if (!written)
            QFile::remove(testFileName);
        return written;
    }
    bool encoded = false;
    if (written) {
        switch (format) {
        // Cases follow the format order: 1 MP3, 2 WMA, 3 FLAC, 4 Ogg Vorbis.
        case 1:
            encoded = TAudioConvert::WavToMp3(0, captureName, testFileName);
            break;
        case 2:
            encoded = TAudioConvert::WavToWma(0, captureName, testFileName);
            break;
        case 3:
            encoded = TAudioConvert::WavToFlac(4, captureName, testFileName);
            break;
        case 4:
            encoded = TAudioConvert::WavToOgg(4, captureName, testFileName);
            break;
        default:
            break;
        }
    }
    // The intermediate WAV is always removed, and a failed encoding removes the target too, so
    // only a complete test file remains.
    QFile::remove(captureName);
    if (!encoded)
        QFile::remove(testFileName);
    return encoded;
}

bool TSoundTest::StopTest()
{
    if (!running)
        return false;
    // running is cleared first, so blocks that still arrive during shutdown are ignored.
    running = false;
    if (device)
        device->Stop();
    ticker.stop();
    seconds = 0;
    // A missing file is only logged; the stop is announced regardless.
    if (!FinishFile())
        qWarning().noquote() << "voice test: no test file was made" << errorText;
    Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::VoiceTestState), kStopped);

    const TGlobalConfig* settings = TGlobalConfig::Instance();
    if (!settings || !settings->SaveTestFile() || !QFileInfo::exists(testFileName))
        return false;
    const QString folder = settings->SaveTestFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // The copy is named by the current date and time plus the format's extension; the test file
    // itself stays in the test folder.
    const QString target = TUtils::MakeUniqueFileName(
        QDir(folder).filePath(TRecordFileNames::DateTimeText(QDateTime::currentDateTime()) + Extension(format)));
    if (!QFile::copy(testFileName, target))
        return false;
    savedCopy = target;
    return true;
}

void TSoundTest::Fail(const QString& error)
{
    // A queued failure that lands after StopTest finds running false and does nothing.
    if (!running)
        return;
    errorText = error;
    running = false;
    ticker.stop();
    if (device)
        device->Stop();
    if (capture) {
        capture->Close();
        capture.reset();
    }
    QFile::remove(captureName);
    // For WAV both names are the same file, so the second removal is skipped.
    if (captureName != testFileName)
        QFile::remove(testFileName);
    qWarning().noquote() << "voice test failed:" << error;
    Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::VoiceTestState), kFailed);
}
