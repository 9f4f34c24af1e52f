#include "SoundTest.h"

#include "SampleConversion.h"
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

namespace {

constexpr int kFrameSize = 512;
constexpr int kTestFormatWav = 0;

} // namespace

TSoundTest::TSoundTest(std::unique_ptr<TAudioInputDevice> input, int testFormat, TEventManager* eventManager,
                       QObject* parent)
    : QObject(parent), device(std::move(input)), format(testFormat),
      hub(eventManager ? eventManager : TEventManager::Instance())
{
    if (format < 0 || format >= kFormatCount) {
        format = kTestFormatWav;
        if (TGlobalConfig* settings = TGlobalConfig::Instance())
            settings->SetSaveTestFileFormat(kTestFormatWav);
    }
    ticker.setInterval(kTickMs);
    connect(&ticker, &QTimer::timeout, this, &TSoundTest::Tick);
    if (device)
        connect(device.get(), &TAudioInputDevice::DataReady, this, &TSoundTest::ProcessBlock);
}

TSoundTest::~TSoundTest()
{
    if (running)
        StopTest();
}

QString TSoundTest::Extension(int testFormat)
{
    static const char* const extensions[kFormatCount] = {".wav", ".mp3", ".wma", ".flac", ".ogg"};
    return QString::fromLatin1(extensions[testFormat >= 0 && testFormat < kFormatCount ? testFormat : 0]);
}

QString TSoundTest::TestFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/voicetest";
    QDir().mkpath(folder);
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
    if (!capture->Open(error)) {
        errorText = QStringLiteral("Error: cannot create %1 (%2)").arg(captureName, qt_error_string(error));
        capture.reset();
        return false;
    }
    seconds = 0;
    running = true;
    ticker.start();
    Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::VoiceTestState), kStarted);
    if (!device || !device->Start())
        QMetaObject::invokeMethod(
            this, [this] { Fail(QStringLiteral("Error: the microphone cannot be opened")); }, Qt::QueuedConnection);
    return true;
}

void TSoundTest::ProcessBlock(const QByteArray& pcm)
{
    if (!running || !capture || pcm.isEmpty())
        return;
    const auto count = size_t(pcm.size() / CallAudio::kBytesPerSample);
    samples.resize(count);
    changed.resize(qsizetype(count * CallAudio::kBytesPerSample));
    auto* values = reinterpret_cast<std::int16_t*>(changed.data());
    Voice::Pcm16ToFloats(reinterpret_cast<const std::int16_t*>(pcm.constData()), samples.data(), count);
    const TGlobalConfig* settings = TGlobalConfig::Instance();
    const int level = settings ? settings->PitchLevel() : 0;
    shifter.Process(int(count), kFrameSize, Voice::kVoiceTestOversampling, Voice::PitchFactorForLevel(level),
                    float(CallAudio::kSampleRate), samples.data(), samples.data());
    // Values beyond the 16-bit range saturate, as in a call.
    Voice::FloatsToPcm16(samples.data(), values, count);
    capture->Write(changed.constData(), changed.size());
}

void TSoundTest::Tick()
{
    ++seconds;
    emit Ticked(seconds);
    if (seconds % kProgressEverySeconds == 0)
        Send(HubMessage::VoiceTestProgress, int(seconds), 0);
}

bool TSoundTest::FinishFile()
{
    if (!capture)
        return false;
    capture->Close();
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
    QFile::remove(captureName);
    if (!encoded)
        QFile::remove(testFileName);
    return encoded;
}

bool TSoundTest::StopTest()
{
    if (!running)
        return false;
    running = false;
    if (device)
        device->Stop();
    ticker.stop();
    seconds = 0;
    if (!FinishFile())
        qWarning().noquote() << "voice test: no test file was made" << errorText;
    Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::VoiceTestState), kStopped);

    const TGlobalConfig* settings = TGlobalConfig::Instance();
    if (!settings || !settings->SaveTestFile() || !QFileInfo::exists(testFileName))
        return false;
    const QString folder = settings->SaveTestFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString target = TUtils::MakeUniqueFileName(
        QDir(folder).filePath(TRecordFileNames::DateTimeText(QDateTime::currentDateTime()) + Extension(format)));
    if (!QFile::copy(testFileName, target))
        return false;
    savedCopy = target;
    return true;
}

void TSoundTest::Fail(const QString& error)
{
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
    if (captureName != testFileName)
        QFile::remove(testFileName);
    qWarning().noquote() << "voice test failed:" << error;
    Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::VoiceTestState), kFailed);
}
