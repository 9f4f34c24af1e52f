// The call services with no window at all: the simulated VoIP client on a
// private session bus, the real call audio engine, recorder, hub, settings and
// link handler. What a window would show is only logged.

#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "call/RecordingStatus.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"
#include "online/UrlHandler.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "services/CallServices.h"
#include "skype/SkypeManager.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Members are built in declaration order and destroyed in reverse, so services is torn down first,
// before the engine, recorder, hub and bus it refers to.
class CallServicesTest : public testing::Test
{
protected:
    // Auto-record is off so that attaching a call does not start a recording by itself; the engine
    // is wired to the recorder and sound effect before any services are built.
    CallServicesTest()
    {
        config.SetEnableAppFlash(false);
        config.SetAutoRecord(false);
        engine.SetRecorder(&recorder);
        engine.SetSoundEffect(&effect);
    }

    std::unique_ptr<TCallServices> Build(const QDBusConnection& connection)
    {
        // The parts are references and pointers to fixture members, so the services must not
        // outlive the fixture, which the member order ensures.
        return std::make_unique<TCallServices>(TCallServiceParts{.Engine = engine,
                                                                 .Recorder = recorder,
                                                                 .Settings = &config,
                                                                 .Hub = &hub,
                                                                 .SoundEffect = &effect,
                                                                 .Links = &links,
                                                                 .Bus = connection});
    }

    // The simulated client, then the services started on its bus and attached.
    void StartWithClient(const QStringList& simArguments = {})
    {
        sim = std::make_unique<TSimulatedClient>(bus, simArguments);
        // A failed ASSERT here returns only from this helper; the calling test goes on running.
        ASSERT_TRUE(sim->IsReady()) << sim->Output().toStdString();
        services = Build(bus.Connect());
        services->Start();
        ASSERT_TRUE(services->SkypeManager());
        ASSERT_TRUE(WaitUntil([this] { return services->IsClientAttached(); }));
    }

    TempHome home;
    TLanguageManager languages;
    TEventManager hub;
    TGlobalConfig config;
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TSoundEffect effect;
    TCallAudioEngine engine;
    // The handler is given a callback that reports success for any URL.
    TUrlHandler links{[](const QUrl&) { return true; }};
    TPrivateBus bus;
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TCallServices> services;
};

TEST_F(CallServicesTest, ClientCallIsAttachedAndLetGoWithoutAWindow)
{
    StartWithClient({"--user", "me.user"});
    EXPECT_EQ(services->UserHandle(), "me.user");
    EXPECT_EQ(services->ActiveCallCount(), 0);
    EXPECT_EQ(services->ExitBlock(), TCallServices::TExitBlock::None);

    // The reply's second word is the new call's id.
    const int id = sim->Control("call incoming partner.bob").section(' ', 1).toInt();
    sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    ASSERT_TRUE(WaitUntil([this] { return engine.IsCallAttached(); }));
    EXPECT_TRUE(engine.IsClientCallAttached());
    EXPECT_EQ(engine.AttachedCallId(), id);
    EXPECT_FALSE(services->IsVirtualCallAttached());
    EXPECT_EQ(services->ActiveCallCount(), 1);
    // A call in progress holds the program open, and the tip says the voice is changed.
    EXPECT_EQ(services->ExitBlock(), TCallServices::TExitBlock::CallAttached);
    // Once the call ends, the text must disappear again; the check at the end of the test relies
    // on this line having passed first.
    EXPECT_TRUE(services->StateLines().contains(LanguageText(106)));

    sim->Control(QStringLiteral("status %1 FINISHED").arg(id));
    ASSERT_TRUE(WaitUntil([this] { return !engine.IsCallAttached(); }));
    EXPECT_EQ(services->ExitBlock(), TCallServices::TExitBlock::None);
    EXPECT_FALSE(services->StateLines().contains(LanguageText(106)));
}

TEST_F(CallServicesTest, LinkHandlerReachesTheClientThroughTheServicesHooks)
{
    StartWithClient();
    EXPECT_EQ(links.HandleLink("kelvo?call:partner.bob", TLinkTrust::Program), TUrlHandler::TOutcome::Done);
    EXPECT_TRUE(WaitUntil([this] { return !sim->Commands().filter("CALL partner.bob").isEmpty(); }));
    // Gone with the services: the link handler no longer reaches the client.
    services.reset();
    links.HandleLink("kelvo?call:partner.eve", TLinkTrust::Program);
    // Gives any stray command time to reach the simulator before checking that none arrived.
    Pump(500);
    EXPECT_TRUE(sim->Commands().filter("CALL partner.eve").isEmpty());
}

// No client is started; the recorder is driven directly and the services only observe it through
// Recording().
TEST_F(CallServicesTest, RecordingStatusIsTheRecordersAndTheEndInOrderWaitsForNothingElse)
{
    config.SetRecordCompressed(false);
    services = Build(bus.Connect());
    QList<RecordState> states;
    QStringList saved;
    QObject::connect(&services->Recording(), &TRecordingStatus::stateChanged,
                     [&](RecordState state, int) { states << state; });
    QObject::connect(&services->Recording(), &TRecordingStatus::fileSaved, [&](const QString& path) { saved << path; });
    // A real recording of call 7: the services see what the recorder does.
    ASSERT_TRUE(recorder.StartRecording(CallInfo{.id = 7, .partnerHandle = QStringLiteral("partner.bob")}));
    EXPECT_EQ(services->Recording().RecordState(), RecordState::Recording);
    EXPECT_EQ(services->Recording().CallId(), 7);
    EXPECT_EQ(services->ExitBlock(), TCallServices::TExitBlock::Recording);
    // 32000 bytes are 16000 16-bit samples, which is one second at the 16 kHz rate the recording
    // tests use.
    const QByteArray second(32000, '\x01');
    ASSERT_TRUE(recorder.PushMicData(second.constData(), second.size()));
    ASSERT_TRUE(recorder.PushOutputData(second.constData(), second.size()));
    recorder.StopRecording(1);
    // Finalisation runs on a save thread, so the test waits up to a minute for it.
    ASSERT_TRUE(WaitUntil([&] { return services->Recording().RecordState() == RecordState::Finalised; }, 60000));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(saved.last()));
    EXPECT_EQ(services->LastSavedRecording(), saved.last());
    EXPECT_EQ(states.first(), RecordState::Recording);
    EXPECT_EQ(states.last(), RecordState::Finalised);
    EXPECT_EQ(services->ExitBlock(), TCallServices::TExitBlock::None);

    // With nothing being recorded the end in order leaves with 0.
    QList<int> ended;
    // The slot is connected before EndInOrder so that it catches the first exit code.
    QObject::connect(services.get(), &TCallServices::ended, [&](int exitCode) { ended << exitCode; });
    services->EndInOrder();
    // The first end completes through the event loop, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(ended.first(), 0);
    // Asked again, it leaves at once with 1.
    services->EndInOrder();
    // The second call is checked with no wait, so its exit code must be delivered synchronously.
    EXPECT_EQ(ended, (QList<int>{0, 1}));
}

TEST_F(CallServicesTest, NoBusIsAFatalErrorThatAsksTheWindowToCloseTheProgram)
{
    QList<qintptr> commands;
    hub.SetMainWindowHandler([&](qintptr code, qintptr) { commands << code; });
    // A connection under a name that was never opened is not connected, so the services start
    // without any bus.
    services = Build(QDBusConnection(QStringLiteral("none")));
    services->Start();
    EXPECT_FALSE(services->SkypeManager());
    EXPECT_FALSE(services->IsAttached());
    EXPECT_TRUE(WaitUntil([&] { return commands.contains(CommandCode(WindowCommand::CloseProgram)); }));
    // The handler captures the local list, so it is cleared before that list goes out of scope
    // while the hub lives on in the fixture.
    hub.SetMainWindowHandler({});
}

} // namespace
