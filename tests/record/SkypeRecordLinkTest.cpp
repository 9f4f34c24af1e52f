// The recorder reaching the VoIP client through the automation interface: the
// simulated client on a private bus takes the notices, and the trailer names
// its signed-in user.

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
#include "skype/SkypeConstants.h"
#include "skype/SkypeDBusClient.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace RecordTest;

TEST(SkypeRecordLink, NoticesReachEveryPartnerAndTheTrailerNamesTheSignedInUser)
{
    // The log must exist before recording starts so that it sees every state and saved-file notice
    // for the call.
    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    THubLog log;
    TDataMemoryPool pool;
    TRecordWriter writer(pool);
    const QString folder = home.path() + "/recordings";
    QDir().mkpath(folder);
    config.SetRecordPath(folder);
    // Unmixed and uncompressed, which is the setup under which the test expects two saved files at
    // the end.
    config.SetRecordNotMixed(true);
    config.SetRecordCompressed(false);
    config.SetNotifyContact(true);
    config.SetNotifyContactText("Thanks for the laugh!");

    TPrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    TSimulatedClient sim(bus, {"--user", "alice"});
    ASSERT_TRUE(sim.IsReady()) << sim.Output().toStdString();
    TSkypeDBusClient skype(bus.Connect(), QStringLiteral("Quorvix"));
    skype.Attach(8, false);
    ASSERT_TRUE(WaitUntil([&] { return skype.AttachmentStatus() == SkypeApi::kAttachSuccess; }));
    // The simulator's reply carries the new call id as its second space-separated word; the call
    // has three partners.
    const int id = sim.Control("call incoming bob,carol,dave").section(' ', 1).toInt();
    ASSERT_GT(id, 0);
    sim.Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    const std::unique_ptr<ICall> call = skype.Call(id);

    TSkypeRecordLink link(skype);
    TCallRecorder recorder(writer, &link);
    // The partner is taken from the client's own view of the call, which the trailer check below
    // expects to be the first partner, bob.
    const CallInfo recorded{id, call->PartnerHandle(), call->Type()};
    ASSERT_TRUE(recorder.StartRecording(recorded));
    // One second of signal at 16 kHz, pushed as both microphone and output audio.
    const QByteArray audio = ToBytes(SpeechLikeSignal(16000, 1));
    recorder.PushMicData(audio.constData(), audio.size());
    recorder.PushOutputData(audio.constData(), audio.size());
    recorder.StopRecording(1);
    ASSERT_TRUE(WaitForFinalisation(log, id));

    const QString notice = TCallRecorder::NoticeText();
    EXPECT_TRUE(notice.startsWith("Thanks for the laugh!   https://"));
    const QStringList chats = sim.Chats();
    // One chat per partner, in the order they were listed when the call was made.
    ASSERT_EQ(chats.size(), 3) << chats.join('\n').toStdString();
    const QStringList handles = {"bob", "carol", "dave"};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(chats[i].startsWith(handles[i] + " Thanks for the laugh!   https://")) << chats[i].toStdString();

    const QStringList files = log.FilesOf(id);
    ASSERT_EQ(files.size(), 2);
    // The trailer is read from the first saved file only.
    const auto info = TRecordInfo::ReadFromFile(files[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->UserHandle, "alice");
    EXPECT_EQ(info->PartnerHandle, "bob");
    EXPECT_EQ(info->CallType, call->Type());
}
