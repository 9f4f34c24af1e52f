// A recording made through the call audio engine on a simulated call: the
// simulated client streams both sides over real TCP, the engine changes the
// voice and hands both directions to the recorder, the finalisation writes
// the files.

#include "RecordTestSupport.h"
#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "hub/EventManager.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordInfo.h"
#include "record/RecordWriter.h"
#include "record/SkypeRecordLink.h"
#include "skype/ClientCallPorts.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeDBusClient.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace RecordTest;

namespace {

// A 16-bit mono 16 kHz WAV file for the simulated client to stream.
void writeWav(const QString& path, const std::vector<qint16>& samples)
{
    // An ASSERT failure inside this void helper returns only from the helper, so the test itself
    // carries on past a failed write.
    ASSERT_TRUE(WriteTestWav(path, ToBytes(samples)));
}

// The bytes of a file once it stopped growing for a moment.
QByteArray settled(const QString& path, qsizetype minimum)
{
    // Polls the file until it holds at least minimum bytes and its size has not changed for more
    // than 500 ms. After 60 s it gives up and returns whatever was read last.
    QByteArray data;
    qsizetype lastSize = -1;
    QElapsedTimer still;
    still.start();
    WaitUntil(
        [&] {
            data = ReadAll(path);
            // Any change in size restarts the still clock, so a file that is still being written
            // never counts as settled.
            if (data.size() != lastSize) {
                lastSize = data.size();
                still.restart();
            }
            return data.size() >= minimum && still.elapsed() > 500;
        },
        60000);
    return data;
}

} // namespace

TEST(CallEngineRecording, SimulatedCallRecordsWhatThePartnerHeardAndWhatThePartnerSaid)
{
    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    THubLog log;
    QTemporaryDir audio;
    const QString folder = home.path() + "/recordings";
    QDir().mkpath(folder);
    config.SetRecordPath(folder);
    config.SetRecordChanged(true);
    // Separate sides, compressed, with the WAV files kept: each side gets a WAV and a compressed
    // file, four files in all.
    config.SetRecordNotMixed(true);
    config.SetRecordCompressed(true);
    // Format 2 is FLAC, which is lossless, so the FLAC microphone file can be checked sample for
    // sample against the WAV.
    config.SetRecordAudioFormat(2);
    config.SetRecordDeleteWav(false);
    config.SetNotifyContact(false);
    // A non-zero pitch makes the sound effect change the microphone side, which the check at the
    // end relies on.
    config.SetPitchLevel(6);

    // 20 s at 16 kHz is 320000 samples; the two seeds give different signals for the two sides.
    const std::vector<qint16> microphone = SpeechLikeSignal(20 * 16000, 1);
    const std::vector<qint16> partner = SpeechLikeSignal(20 * 16000, 2);
    writeWav(audio.filePath("mic.wav"), microphone);
    writeWav(audio.filePath("speaker.wav"), partner);

    TPrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    TSimulatedClient sim(bus,
                         {"--user", "alice", "--mic-file", audio.filePath("mic.wav"), "--speaker-file",
                          audio.filePath("speaker.wav"), "--heard-file", audio.filePath("heard.wav"), "--fast-audio"});
    ASSERT_TRUE(sim.IsReady()) << sim.Output().toStdString();
    TSkypeDBusClient skype(bus.Connect(), QStringLiteral("Quorvix"));
    skype.Attach(SkypeApi::kProtocolVersion, false);
    // Calls can only be placed and read once the attachment has succeeded.
    ASSERT_TRUE(WaitUntil([&] { return skype.AttachmentStatus() == SkypeApi::kAttachSuccess; }));

    TDataMemoryPool pool;
    TRecordWriter writer(pool);
    TSkypeRecordLink link(skype);
    TCallRecorder recorder(writer, &link);
    TSoundEffect effect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&effect);
    engine.SetRecorder(&recorder);

    // The second word of the control reply is the new call's id.
    const int id = sim.Control("call incoming bob").section(' ', 1).toInt();
    ASSERT_GT(id, 0);
    sim.Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    TClientCallPorts ports(skype.Call(id));
    ASSERT_TRUE(engine.AttachCall(ports, ports.Call()));
    ASSERT_TRUE(engine.IsCallAttached());
    ASSERT_TRUE(engine.StartRecording());
    ASSERT_EQ(engine.RecordState(), RecordState::Recording);

    // 44 header bytes plus 19 s at 32000 bytes per second (16 kHz, 2 bytes a sample) waits until
    // nearly all 20 s have been heard. mid(44) drops the header and leaves bare PCM.
    const QByteArray heard = settled(audio.filePath("heard.wav"), 44 + 19 * 32000).mid(44);
    Pump(500);
    sim.Control(QStringLiteral("status %1 FINISHED").arg(id));
    // Finishing the call and detaching it stops the recording and starts the finalisation.
    engine.DetachCall();
    ASSERT_TRUE(WaitForFinalisation(log, id));
    // The recorder's codes are 1 Recording, 3 Stopped, 4 Compressing, 5 Finalised.
    EXPECT_EQ(log.StatesOf(id), (QList<int>{1, 3, 4, 5}));

    const QStringList files = log.FilesOf(id);
    // The split layout reports the files in the order IN WAV, OUT WAV, IN compressed, OUT
    // compressed, which the indexes below rely on.
    ASSERT_EQ(files.size(), 4) << files.join(", ").toStdString();
    for (const QString& file : files) {
        const auto info = TRecordInfo::ReadFromFile(file);
        ASSERT_TRUE(info) << file.toStdString();
        EXPECT_EQ(info->UserHandle, "alice");
        EXPECT_EQ(info->PartnerHandle, "bob");
    }
    // The microphone side is exactly what the partner heard: the changed voice.
    const auto micWav = Decode(files[0]);
    const auto micFlac = Decode(files[2]);
    ASSERT_TRUE(micWav && micFlac);
    EXPECT_TRUE(ToBytes(*micWav) == heard) << micWav->size() << " samples against " << heard.size() / 2;
    EXPECT_TRUE(*micFlac == *micWav);
    EXPECT_FALSE(*micWav == microphone) << "the voice was changed";
    // The other side is exactly what the partner said.
    const auto outWav = Decode(files[1]);
    ASSERT_TRUE(outWav);
    EXPECT_TRUE(*outWav == partner);
}
