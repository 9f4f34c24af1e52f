// The main window's call tracking rules against the simulated client. The
// voice engine, the recorder and the window are stand-ins that record what they
// were asked to do (the real ones live elsewhere and are tested there).
#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "skype/CallController.h"
#include "skype/SkypeManager.h"

#include <gtest/gtest.h>

namespace {

// What the engine was asked to record.
struct Recorder
{
    // Only the state and the call counts are kept; no audio is involved.
    RecordState state = RecordState::Idle;
    int starts = 0;
    int stops = 0;
};

struct Engine : ICallAudioEngine
{
    // Each attempt is logged, along with its partner, before the decision is made, so refused
    // attempts are counted as well.
    bool AttachCall(ICallAudioPorts&, const CallInfo& call) override
    {
        calls << QStringLiteral("attach %1").arg(call.id);
        partners << call.partnerHandle;
        // Refuses while another call is attached or while refusing is set, and in that case leaves
        // the attached call unchanged.
        if (attached != 0 || refusing)
            return false;
        attached = call.id;
        return true;
    }
    // Logs and clears even when nothing was attached, so tests can count detach requests.
    void DetachCall() override
    {
        calls << "detach";
        attached = 0;
    }
    bool IsCallAttached() const override { return attached != 0; }
    int AttachedCallId() const override { return attached; }
    bool SetVoiceChange(bool on) override
    {
        calls << (on ? "voice on" : "voice off");
        return true;
    }
    bool StartRecording() override
    {
        recorder.state = RecordState::Recording;
        ++recorder.starts;
        return true;
    }
    // Only moves from Recording to Stopped; every call is counted, including redundant ones.
    void StopRecording() override
    {
        if (recorder.state == RecordState::Recording)
            recorder.state = RecordState::Stopped;
        ++recorder.stops;
    }
    ::RecordState RecordState() const override { return recorder.state; }
    // 0 means no call is attached; call ids from the simulator are positive.
    int attached = 0;
    // Every call's audio fails to open.
    bool refusing = false;
    QStringList calls;
    // The partner of each call it was handed.
    QStringList partners;
    Recorder recorder;
};

// Each notice is logged as a string prefixed by its kind, which is the form the tests compare
// against.
struct View : ICallTrackingView
{
    bool IsWindowInFront() override { return inFront; }
    void ShowStatus(const TStatusText& text) override { shown << "status " + text(); }
    void ShowTrayInfo(const QString& text, bool force, int units) override
    {
        // The force flag prints as 0 or 1, which the expected " 0 3" endings rely on.
        shown << QStringLiteral("info %1 %2 %3").arg(text).arg(force).arg(units);
    }
    void ShowTrayError(const QString& text, int units) override
    {
        shown << QStringLiteral("error %1 %2").arg(text).arg(units);
    }
    void ShowSwitchBalloon(const QString& text) override { shown << "balloon " + text; }
    void ShowFatalError(const QString& message, const QString& detail) override
    {
        shown << "fatal " + message + " " + detail;
    }
    void SetLevelIndicator(bool on) override { indicator = on; }
    void StopSoundEffect() override { ++effectStops; }
    void StartFlashFeature() override { ++flashStarts; }
    void RefreshControls() override {}
    void UpdateTrayTip() override {}

    bool inFront = true;
    bool indicator = false;
    int effectStops = 0;
    int flashStarts = 0;
    QStringList shown;
};

struct Window
{
    TempHome home;
    TLanguageManager language;
    TEventManager hub;
    TGlobalConfig config;
    TPrivateBus bus;
    std::unique_ptr<TSimulatedClient> sim;
    Engine engine;
    // The alias lets tests read recorder counts without going through the engine.
    Recorder& recorder = engine.recorder;
    View view;
    // Declared after the engine, view and hub, so those already exist when the controller is
    // built.
    TCallController controller{engine, view, hub};

    Window(const QStringList& simArguments, bool enableFunc, bool autoRecord)
    {
        config.SetEnableFunc(enableFunc);
        config.SetAutoRecord(autoRecord);
        config.SetEnableAppFlash(false);
        // The simulator starts after the settings are written, but before the controller connects
        // in Start.
        sim = std::make_unique<TSimulatedClient>(bus, simArguments);
    }
    void Start()
    {
        // Waits only until an attachment status is known; the attach itself may be refused or
        // pending, so the second wait is not asserted.
        ASSERT_TRUE(controller.CreateSkypeManager(bus.Connect()));
        ASSERT_TRUE(WaitUntil([this] { return controller.SkypeManager()->GetAttachmentStatus() >= 0; }));
        WaitUntil([this] { return controller.SkypeManager()->IsAttached(); }, 3000);
    }
    int StartCall(const QString& status)
    {
        // Every call made by this helper has bob as its partner.
        const int id = sim->Control("call incoming bob").section(' ', 1).toInt();
        sim->Control(QStringLiteral("status %1 %2").arg(id).arg(status));
        return id;
    }
};

} // namespace

TEST(CallController, CallStatusAttachesRecordsAndDetaches)
{
    struct Case
    {
        bool enableFunc;
        bool autoRecord;
        bool attaches;
        int recordings;
    };
    // Auto-record only matters once the call is attached; with the function disabled, no attach
    // and no recording happen.
    for (const Case& item : {Case{true, true, true, 1}, Case{true, false, true, 0}, Case{false, true, false, 0}}) {
        SCOPED_TRACE(
            QStringLiteral("enablefunc %1 autorecord %2").arg(item.enableFunc).arg(item.autoRecord).toStdString());
        Window window({}, item.enableFunc, item.autoRecord);
        window.Start();
        ASSERT_TRUE(window.controller.SkypeManager()->IsAttached());
        const int id = window.StartCall("INPROGRESS");
        // When no attach is expected, the predicate is true at once, and the Pump below gives a
        // late attach or recording time to show up.
        ASSERT_TRUE(WaitUntil([&] { return !item.attaches || window.engine.attached == id; }));
        Pump(200);
        EXPECT_EQ(window.engine.attached, item.attaches ? id : 0);
        EXPECT_EQ(window.view.indicator, item.attaches);
        EXPECT_EQ(window.recorder.starts, item.recordings);

        window.sim->Control(QStringLiteral("status %1 FINISHED").arg(id));
        ASSERT_TRUE(WaitUntil([&] { return window.engine.attached == 0; }));
        Pump(100);
        EXPECT_FALSE(window.view.indicator);
        // A call that was never attached must not produce a detach request either.
        EXPECT_EQ(window.engine.calls.count("detach"), item.attaches ? 1 : 0);
    }
}

TEST(CallController, AnotherCallEndingKeepsTheAttachedCall)
{
    Window window({}, true, false);
    window.Start();
    const int first = window.StartCall("INPROGRESS");
    ASSERT_TRUE(WaitUntil([&] { return window.engine.attached == first; }));
    // The engine refuses the second call because the first is still held, so ending it must leave
    // the first call alone.
    const int second = window.StartCall("INPROGRESS");
    window.sim->Control(QStringLiteral("status %1 FINISHED").arg(second));
    Pump(300);
    EXPECT_EQ(window.engine.attached, first);
    window.sim->Control(QStringLiteral("status %1 FINISHED").arg(first));
    EXPECT_TRUE(WaitUntil([&] { return window.engine.attached == 0; }));
}

TEST(CallController, PollDetachesWhenTheFinishedEventWasLost)
{
    Window window({}, true, true);
    // A short poll interval lets the lost end be noticed within the wait.
    window.controller.SetPollInterval(200);
    window.Start();
    EXPECT_TRUE(window.controller.IsPollRunning());
    const int id = window.StartCall("INPROGRESS");
    ASSERT_TRUE(WaitUntil([&] { return window.engine.attached == id; }));
    ASSERT_EQ(window.recorder.state, RecordState::Recording);
    // silent-status changes the call's status without sending the status event, so only the poll
    // can notice the end.
    window.sim->Control(QStringLiteral("silent-status %1 FINISHED").arg(id));
    ASSERT_TRUE(WaitUntil([&] { return window.engine.attached == 0; }));
    EXPECT_EQ(window.recorder.stops, 1);
    EXPECT_FALSE(window.view.indicator);
    EXPECT_GE(window.view.effectStops, 1);
    // The tracked duration is reset once the call has been detached.
    EXPECT_EQ(window.controller.FirstCallDuration(), 0);
}

// A call whose audio cannot be taken over is tried once, not again at every
// poll: the user hears of the failure once. Its end clears the indicator.
TEST(CallController, ACallTheEngineRefusedIsNotTriedAgainUntilItEnds)
{
    Window window({}, true, false);
    // At 100 ms, roughly 18 polls run during the 1.8 s pump, yet only one attach attempt may
    // appear.
    window.controller.SetPollInterval(100);
    window.engine.refusing = true;
    window.Start();
    const int id = window.StartCall("INPROGRESS");
    const QString attach = QStringLiteral("attach %1").arg(id);
    ASSERT_TRUE(WaitUntil([&] { return window.engine.calls.contains(attach); }));
    EXPECT_EQ(window.engine.partners, QStringList{"bob"});
    // Long enough for the poll to take up a call that has lasted a second.
    Pump(1800);
    EXPECT_GE(window.controller.FirstCallDuration(), 1);
    EXPECT_EQ(window.engine.calls.count(attach), 1) << window.engine.calls.join(", ").toStdString();
    window.sim->Control(QStringLiteral("status %1 FINISHED").arg(id));
    EXPECT_TRUE(WaitUntil([&] { return !window.view.indicator; }));

    // The refusal is tied to the call that ended, so a new call is tried afresh.
    window.engine.refusing = false;
    const int next = window.StartCall("INPROGRESS");
    EXPECT_TRUE(WaitUntil([&] { return window.engine.attached == next; }));
}

TEST(CallController, PollPicksUpACallWhoseEventsWereMissed)
{
    Window window({}, true, false);
    window.Start();
    const int id = window.sim->Control("call incoming bob").section(' ', 1).toInt();
    window.sim->Control(QStringLiteral("silent-status %1 INPROGRESS").arg(id));
    // The poll attaches only once the call has lasted a second.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Polls by hand inside the predicate rather than relying on the timer's default
            // interval.
            window.controller.OnCallPoll();
            return window.engine.attached == id;
        },
        5000));
    EXPECT_GE(window.controller.FirstCallDuration(), 1);
    EXPECT_TRUE(window.view.indicator);
}

TEST(CallController, CallInProgressIsPickedUpAtAttachment)
{
    Window window({}, true, true);
    // The call exists before the controller connects, so only the attachment handling can find it.
    const int id = window.StartCall("INPROGRESS"); // before the program attaches
    window.Start();
    ASSERT_TRUE(WaitUntil([&] { return window.engine.attached == id; }));
    EXPECT_TRUE(window.engine.calls.contains("voice on"));
    EXPECT_EQ(window.recorder.starts, 1);
    EXPECT_TRUE(window.view.shown.contains("status " + LanguageText(15)));
}

TEST(CallController, AttachmentNotices)
{
    TLanguageManager language; // for the expected texts
    struct Case
    {
        const char* answer;
        bool inFront;
        bool enableFunc;
        QString notice;
    };
    const Case cases[] = {
        {"allow", true, false, "balloon " + LanguageText(164)},
        {"allow", false, true, "info " + LanguageText(83) + " 0 3"},
        {"pending:2500", true, true, "info " + LanguageText(76) + "\n" + LanguageText(77) + " 0 3"},
        {"refuse", true, true, "error " + LanguageText(78) + "\n" + LanguageText(79) + "\n" + LanguageText(80) + " 3"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.notice.toStdString());
        Window window({"--attach", item.answer}, item.enableFunc, false);
        window.view.inFront = item.inFront;
        // Without allow, the test expects this call to be detached.
        window.engine.attached = 99; // held from before: any status but 0 detaches it
        window.Start();
        ASSERT_TRUE(WaitUntil([&] { return window.view.shown.contains(item.notice); }, 5000))
            << window.view.shown.join('|').toStdString();
        if (QByteArray(item.answer) != "allow") {
            EXPECT_EQ(window.engine.attached, 0);
            EXPECT_TRUE(window.view.shown.contains("status " + LanguageText(16)));
        }
        // The poll keeps running while attachment is allowed or pending, and stops only when it is
        // refused.
        EXPECT_EQ(window.controller.IsPollRunning(), QByteArray(item.answer) != "refuse");
    }
}

TEST(CallController, NoBusShowsTheErrorAndClosesTheProgram)
{
    TempHome home;
    TLanguageManager language;
    TEventManager hub;
    QList<qintptr> mainWindowCodes;
    hub.SetMainWindowHandler([&](qintptr code, qintptr) { mainWindowCodes.append(code); });
    Engine engine;
    View view;
    TCallController controller(engine, view, hub);
    // The address points to a socket that does not exist, so the connection fails.
    const QDBusConnection nowhere = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "quorvix-no-bus");
    EXPECT_FALSE(controller.CreateSkypeManager(nowhere));
    EXPECT_EQ(controller.SkypeManager(), nullptr);
    EXPECT_EQ(view.shown, QStringList{"fatal " + LanguageText(322) + " " + LanguageText(323)});
    // The controller sends one command, code 21, to the main window.
    EXPECT_EQ(mainWindowCodes, QList<qintptr>{21});
    // Removes the named connection so that the name can be used again.
    QDBusConnection::disconnectFromBus("quorvix-no-bus");
}
