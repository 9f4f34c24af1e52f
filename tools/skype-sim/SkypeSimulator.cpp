/*
 * Plays the Skype side of the desktop API over D-Bus, for testing programs that talk to it. A bus
 * client's text command reaches Invoke, which runs Execute and its helpers for GET, CALL, ALTER
 * CALL, the APPLICATION verbs and MESSAGE, and then returns a reply. Changes that a command causes
 * are queued as notifications and sent to every listener after that reply. Calls, applications and
 * their streams live in this object. TSimRelay frames link app-to-app streams with other simulator
 * instances. Timers play the scenario's planned calls after the first PROTOCOL handshake, and
 * Control takes operator lines that drive calls and status by hand.
 */
#include "SkypeSimulator.h"

#include "skype/SkypeConstants.h"

#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QTimer>

using namespace SkypeApi;

namespace {

// Statuses that count as an active call. SEARCH ACTIVECALLS lists only calls in them, and DURATION
// counts only in them. ALTER CALL refuses calls outside them. SetCallStatus stops a call's audio
// when its new status is not in this list, and the scheduled timers only advance calls that are
// still in it.
const QStringList kActiveStatuses = {"UNPLACED",   "ROUTING", "EARLYMEDIA", "RINGING",
                                     "INPROGRESS", "ONHOLD",  "LOCALHOLD",  "REMOTEHOLD"};

// For example, Error(9, "Not attached") gives "ERROR 9 Not attached".
QString Error(int code, const QString& text)
{
    return QStringLiteral("ERROR %1 %2").arg(code).arg(text);
}

// The rest of a text after its first n blank-separated words.
QString After(const QString& text, int words)
{
    // Words are split at single spaces, so repeated blanks count as empty words. After("A B C", 1)
    // gives "B C", and After("A  B", 1) gives " B". A text with fewer than n spaces gives an empty
    // result, as After("GET", 1) does.
    qsizetype position = 0;
    for (int word = 0; word < words; ++word) {
        position = text.indexOf(' ', position);
        if (position < 0)
            return {};
        // Steps past the space, so that the next search and the returned text both start at the
        // following word.
        ++position;
    }
    return text.mid(position);
}

} // namespace

// The relay carries the user's handle, which names this user in the HELLO frame sent to peers.
TSkypeSimulator::TSkypeSimulator(const QDBusConnection& connection, const TSimScenario& scenario, QObject* parent)
    : QObject(parent), connection(connection), scenario(scenario), relay(scenario.userHandle)
{
    // The clock is the time base for call start times and for GET CALL DURATION.
    clock.start();
    // Frames from peers drive the application streams through OnRelayFrame.
    connect(&relay, &TSimRelay::FrameReceived, this, &TSkypeSimulator::OnRelayFrame);
}

TSkypeSimulator::~TSkypeSimulator() = default;

// Steps run in order, and the first failure writes its reason into error and returns false. Steps
// that already succeeded stay in effect, so an open log stays open. An empty audio or log path
// skips that step. A negative relayPort skips listening, and 0 lets the system pick a port. The
// object is exported before the service name is claimed, so a client that sees the name can
// already call it.
bool TSkypeSimulator::Start(QString& error)
{
    if (!scenario.micFile.isEmpty() && !SimAudio::ReadPcmWav(scenario.micFile, micSamples, error))
        return false;
    if (!scenario.speakerFile.isEmpty() && !SimAudio::ReadPcmWav(scenario.speakerFile, speakerSamples, error))
        return false;
    if (!scenario.logFile.isEmpty()) {
        log.setFileName(scenario.logFile);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            error = QStringLiteral("cannot open the log %1: %2").arg(scenario.logFile, log.errorString());
            return false;
        }
    }
    // Listen returns 0 when it cannot listen, so a port can only be checked here, not earlier.
    if (scenario.relayPort >= 0 && relay.Listen(quint16(scenario.relayPort)) == 0) {
        error = QStringLiteral("cannot listen on relay port %1").arg(scenario.relayPort);
        return false;
    }
    for (const QString& peer : scenario.peers) {
        static const QRegularExpression form(QStringLiteral("^([^=\\s]+)=([^:\\s]+):(\\d+)$"));
        const QRegularExpressionMatch match = form.match(peer);
        if (!match.hasMatch() || match.captured(3).toUInt() == 0 || match.captured(3).toUInt() > 65535) {
            error = QStringLiteral("bad peer \"%1\": use HANDLE=HOST:PORT").arg(peer);
            return false;
        }
        relay.AddPeer(match.captured(1), match.captured(2), quint16(match.captured(3).toUInt()));
    }
    if (!connection.isConnected()) {
        error = QStringLiteral("no session bus: %1").arg(connection.lastError().message());
        return false;
    }
    // ExportAllSlots puts this object's public slots on the bus at kCommandPath.
    if (!connection.registerObject(kCommandPath, kCommandInterface, this, QDBusConnection::ExportAllSlots)) {
        error = QStringLiteral("cannot export %1").arg(kCommandPath);
        return false;
    }
    QDBusConnectionInterface* bus = connection.interface();
    // With DontQueueService, registration fails at once if another process owns the name, instead
    // of waiting in the queue. DontAllowReplacement keeps later claimants from taking the name
    // away.
    const auto reply = bus->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        error = QStringLiteral("cannot own %1 on the session bus").arg(kServiceName);
        return false;
    }
    return true;
}

quint16 TSkypeSimulator::RelayPort() const
{
    return relay.Port();
}

// Each entry is one line, "<kind> <text>". Flushing after every write keeps the file current while
// the simulator runs. Without a log file this does nothing.
void TSkypeSimulator::Log(const QString& kind, const QString& text)
{
    if (!log.isOpen())
        return;
    log.write((kind + ' ' + text).toUtf8() + '\n');
    log.flush();
}

// During Execute, notifications wait so that Invoke can send the command's reply first.
// Notifications from timers, relay frames or Control go out at once.
void TSkypeSimulator::Notify(const QString& notification)
{
    pendingNotifications.append(notification);
    if (!executing)
        FlushNotifications();
}

// The sender becomes a listener, and only listeners receive notifications. A direct call has an
// empty sender, which is not added. std::exchange returns the old flag, so the scenario's calls
// are scheduled on the first handshake only and never again.
void TSkypeSimulator::OnHandshakeDone(const QString& program)
{
    if (!program.isEmpty())
        listeners.insert(program);
    if (!std::exchange(firstAttachSeen, true)) {
        for (const TSimCallPlan& plan : std::as_const(scenario.calls))
            ScheduleCall(plan);
    }
}

void TSkypeSimulator::FlushNotifications()
{
    // The queue is taken and cleared before sending, so notifications queued meanwhile form a new
    // batch. Each listener gets every text in order, each as its own method call. send does not
    // wait for an answer. With no listeners the texts are dropped.
    const QStringList texts = std::exchange(pendingNotifications, {});
    for (const QString& program : std::as_const(listeners)) {
        for (const QString& text : texts) {
            QDBusMessage call = QDBusMessage::createMethodCall(program, kNotifyPath, kNotifyInterface, kNotifyMethod);
            call << text;
            connection.send(call);
        }
    }
}

QString TSkypeSimulator::Invoke(const QString& command)
{
    // The sender is the caller's bus name for a D-Bus call and empty for a direct call. An empty
    // sender skips the attach check in Execute.
    const QString sender = calledFromDBus() ? message().service() : QString();
    // A leading "#tag " is removed here only to find the verb.
    const QString bare = command.startsWith('#') ? After(command, 1) : command;
    // In Pending mode, a NAME from a bus client that is not yet attached is answered later. After
    // pendingMs the reply is the prefix plus "OK", and only then is the sender marked attached.
    // Other commands it sends meanwhile get "Not attached". Execute is skipped, so the command is
    // logged here.
    if (bare.section(' ', 0, 0).toUpper() == QLatin1String("NAME") &&
        scenario.attach == TSimScenario::AttachAnswer::Pending && !attachedPrograms.contains(sender) &&
        calledFromDBus()) {
        // The user takes a while to allow the program: answer later.
        Log(QStringLiteral("CMD"), command);
        // setDelayedReply makes QtDBus ignore the return value. The saved request message is used
        // to build the real reply later.
        setDelayedReply(true);
        const QDBusMessage request = message();
        const QString prefix = command.startsWith('#') ? command.section(' ', 0, 0) + ' ' : QString();
        QTimer::singleShot(scenario.pendingMs, this, [this, request, sender, prefix] {
            attachedPrograms.insert(sender);
            connection.send(request.createReply(prefix + QStringLiteral("OK")));
        });
        return {};
    }
    // The flag holds back Notify while the command runs.
    executing = true;
    const QString reply = Execute(sender, command);
    executing = false;
    // With nothing queued, or for a direct call, the return value is the reply. Notifications
    // queued by a direct call stay queued until a later flush.
    if (pendingNotifications.isEmpty() || !calledFromDBus())
        return reply;
    // The answer goes out before the notifications the command caused.
    setDelayedReply(true);
    // The reply is sent by hand before the flush, so the client sees "CALL 5 STATUS UNPLACED"
    // before "CALL 5 STATUS ROUTING".
    connection.send(message().createReply(reply));
    FlushNotifications();
    return {};
}

// The raw command is logged first. A "#tag " prefix is removed and put back on every answer, so
// "#7 PING" answers "#7 PONG". Only NAME and PING work before attaching. Any other verb from a bus
// client needs an earlier accepted NAME.
QString TSkypeSimulator::Execute(const QString& sender, const QString& rawCommand)
{
    Log(QStringLiteral("CMD"), rawCommand);
    QString prefix;
    QString command = rawCommand;
    if (command.startsWith('#')) {
        prefix = command.section(' ', 0, 0) + ' ';
        command = After(command, 1);
    }
    // The split is at single spaces, so a double space makes an empty word.
    const QStringList words = command.split(' ');
    const QString verb = words.constFirst().toUpper();
    auto answer = [&](const QString& reply) { return prefix + reply; };

    if (verb == QLatin1String("NAME")) {
        if (words.size() < 2 || words.at(1).isEmpty())
            return answer(Error(1, QStringLiteral("Invalid application name")));
        // Refuse and Offline reply without attaching. Every other setting attaches at once. That
        // includes Pending when NAME gets here, as for a sender already attached or a direct call.
        switch (scenario.attach) {
        case TSimScenario::AttachAnswer::Refuse:
            return answer(Error(kErrorAccessDenied, "Connection refused"));
        case TSimScenario::AttachAnswer::Offline:
            return answer(QStringLiteral("CONNSTATUS OFFLINE"));
        default:
            break;
        }
        attachedPrograms.insert(sender);
        return answer(QStringLiteral("OK"));
    }
    if (verb == QLatin1String("PING"))
        return answer(QStringLiteral("PONG"));
    if (!sender.isEmpty() && !attachedPrograms.contains(sender))
        return answer(Error(9, QStringLiteral("Not attached")));
    if (verb == QLatin1String("PROTOCOL")) {
        // The answer is bounded to 1..kProtocolVersion, and a missing or non-numeric version gives
        // 0, which becomes 1. The handshake also makes the sender a listener.
        const int asked = words.value(1).toInt();
        OnHandshakeDone(sender);
        return answer(QStringLiteral("PROTOCOL %1").arg(qBound(1, asked, kProtocolVersion)));
    }
    if (verb == QLatin1String("GET"))
        return answer(ExecuteGet(words, command));
    // A SET with fewer than three words skips this block and ends as "Unknown command".
    if (verb == QLatin1String("SET") && words.size() >= 3) {
        const QString what = words.at(1).toUpper();
        if (what == QLatin1String("USERSTATUS")) {
            const QString word = words.at(2).toUpper();
            // Only words that CodeOf finds in kUserStatusWords are accepted. A negative result
            // means the word is unknown.
            if (CodeOf(kUserStatusWords, word) < 0)
                return answer(Error(28, QStringLiteral("Unknown userstatus")));
            scenario.userStatus = word;
            // The notification is queued during Execute, so it follows the identical reply.
            Notify(QStringLiteral("USERSTATUS ") + word);
            return answer(QStringLiteral("USERSTATUS ") + word);
        }
        if (what == QLatin1String("SILENT_MODE")) {
            // Any value other than ON turns silent mode off.
            silentMode = words.at(2).toUpper() == QLatin1String("ON");
            return answer(QStringLiteral("SILENT_MODE ") + (silentMode ? "ON" : "OFF"));
        }
        if (what == QLatin1String("CALL") && words.size() >= 5 && words.at(3).toUpper() == "JOIN_CONFERENCE") {
            Call* call = FindCall(words.at(2).toInt());
            bool isNumber = false;
            // Any integer is taken as the conference id. Non-numeric text is rejected.
            const int conference = words.at(4).toInt(&isNumber);
            if (!call || !isNumber)
                return answer(Error(11, QStringLiteral("Invalid call id")));
            call->conferenceId = conference;
            return answer(QStringLiteral("CALL %1 CONF_ID %2").arg(call->id).arg(conference));
        }
        if (what == QLatin1String("CALL") && words.size() >= 5 && words.at(3).toUpper() == "STATUS") {
            Call* call = FindCall(words.at(2).toInt());
            const QString word = words.at(4).toUpper();
            if (!call)
                return answer(Error(11, QStringLiteral("Invalid call id")));
            if (CodeOf(kCallStatusWords, word) < 0)
                return answer(Error(21, QStringLiteral("Unknown call status")));
            // Setting a status outside the active ones also stops the call's audio.
            SetCallStatus(*call, word, true);
            return answer(QStringLiteral("CALL %1 STATUS %2").arg(call->id).arg(word));
        }
        return answer(Error(7, QStringLiteral("SET: invalid WHAT")));
    }
    if (verb == QLatin1String("SEARCH") && words.value(1).toUpper() == QLatin1String("ACTIVECALLS")) {
        QStringList ids;
        // Calls 3 INPROGRESS and 4 FINISHED give "CALLS 3". No active call gives "CALLS ".
        for (const auto& [id, call] : calls) {
            if (kActiveStatuses.contains(call->status))
                ids.append(QString::number(id));
        }
        return answer(QStringLiteral("CALLS ") + ids.join(QStringLiteral(", ")));
    }
    if (verb == QLatin1String("CALL"))
        return answer(ExecuteCall(After(command, 1)));
    if (verb == QLatin1String("ALTER") && words.size() >= 4 && words.at(1).toUpper() == QLatin1String("CALL")) {
        Call* call = FindCall(words.at(2).toInt());
        if (!call)
            return answer(Error(11, QStringLiteral("Invalid call id")));
        // The action is the fourth word. Its arguments are the text after the first four words.
        return answer(ExecuteAlterCall(*call, command, words.at(3).toUpper(), After(command, 4)));
    }
    if (words.size() >= 3 && words.at(1).toUpper() == QLatin1String("APPLICATION") &&
        (verb == QLatin1String("CREATE") || verb == QLatin1String("DELETE") || verb == QLatin1String("ALTER")))
        return answer(ExecuteApplication(words, command));
    if (verb == QLatin1String("MESSAGE") && words.size() >= 2)
        return answer(ExecuteMessage(words.at(1), After(command, 2)));
    if (verb == QLatin1String("CHAT") && words.value(1).toUpper() == QLatin1String("CREATE") && words.size() >= 3) {
        // Spaces are removed from the member list. For user "me", "CHAT CREATE a, b" gives "CHAT
        // #me/$a,b STATUS DIALOG".
        const QString members = After(command, 2).remove(' ');
        return answer(QStringLiteral("CHAT #%1/$%2 STATUS DIALOG").arg(scenario.userHandle, members));
    }
    if (verb == QLatin1String("CHATMESSAGE") && words.size() >= 2) {
        // Chat names look like "#me/$a,b"; the members follow the "$".
        const QString members = words.at(1).section('$', 1).section(';', 0, 0);
        // Every member gets the message, which means a log line and an id each. The reply is the
        // one for the last member. An empty member list leaves the reply empty, which becomes
        // error 105.
        QString reply;
        for (const QString& member : members.split(',', Qt::SkipEmptyParts))
            reply = ExecuteMessage(member, After(command, 2));
        return answer(reply.isEmpty() ? Error(105, QStringLiteral("Invalid chat name")) : reply);
    }
    if (verb == QLatin1String("OPEN") && words.size() >= 2)
        return answer(command);
    if (verb == QLatin1String("MINIMIZE"))
        return answer(QStringLiteral("MINIMIZE"));
    if (verb == QLatin1String("CLEAR") && words.size() >= 2) {
        const QString what = words.at(1).toUpper();
        // Other CLEAR targets fall through to "Unknown command".
        if (what == QLatin1String("CHATHISTORY") || what == QLatin1String("VOICEMAILHISTORY"))
            return answer(QStringLiteral("CLEAR ") + what);
    }
    return answer(Error(2, QStringLiteral("Unknown command")));
}

QString TSkypeSimulator::ExecuteGet(const QStringList& words, const QString& command)
{
    // The category word is matched without regard to case, and a missing word gives an empty
    // string.
    const QString what = words.value(1).toUpper();
    if (what == QLatin1String("CURRENTUSERHANDLE"))
        return QStringLiteral("CURRENTUSERHANDLE ") + scenario.userHandle;
    if (what == QLatin1String("USERSTATUS"))
        return QStringLiteral("USERSTATUS ") + scenario.userStatus;
    if (what == QLatin1String("CONNSTATUS"))
        return QStringLiteral("CONNSTATUS ") + scenario.connectionStatus;
    if (what == QLatin1String("SKYPEVERSION"))
        return QStringLiteral("SKYPEVERSION 1.0.0-sim");
    if (what == QLatin1String("SILENT_MODE"))
        return QStringLiteral("SILENT_MODE ") + (silentMode ? "ON" : "OFF");
    // The reply spells the category as two words, "CONTACTS FOCUSED".
    if (what == QLatin1String("CONTACTS_FOCUSED"))
        return QStringLiteral("CONTACTS FOCUSED ") + scenario.focusedContact;
    if (what == QLatin1String("USER") && words.size() >= 4) {
        const QString& handle = words.at(2);
        const QString property = words.at(3).toUpper();
        // For the user's own handle, the values come from the scenario's own fields. A handle that
        // is not a contact gives empty names and the status UNKNOWN.
        const bool self = handle == scenario.userHandle;
        const TSimContact contact = self ? TSimContact{scenario.fullName, scenario.moodText, scenario.userStatus}
                                         : scenario.contacts.value(handle, TSimContact{{}, {}, "UNKNOWN"});
        QString value;
        if (property == QLatin1String("FULLNAME") || property == QLatin1String("DISPLAYNAME"))
            value = contact.fullName;
        else if (property == QLatin1String("MOOD_TEXT"))
            value = contact.moodText;
        else if (property == QLatin1String("ONLINESTATUS"))
            value = contact.onlineStatus;
        else if (property == QLatin1String("HANDLE"))
            value = handle;
        else
            return Error(10, QStringLiteral("Invalid property"));
        // The handle is echoed as given and the property in upper case, as in "USER bob
        // ONLINESTATUS ONLINE".
        return QStringLiteral("USER %1 %2 %3").arg(handle, property, value);
    }
    if (what == QLatin1String("CALL") && words.size() >= 4) {
        Call* call = FindCall(words.at(2).toInt());
        if (!call)
            return Error(11, QStringLiteral("Invalid call id"));
        const QString property = words.at(3).toUpper();
        const QString echo = QStringLiteral("CALL %1 %2 ").arg(call->id).arg(property);
        // The first partner stands for the call. A call with no partners gives an empty string.
        const QString partner = call->partners.value(0);
        if (property == QLatin1String("PARTNER_HANDLE"))
            return echo + partner;
        if (property == QLatin1String("PARTNER_DISPNAME"))
            return echo + scenario.contacts.value(partner).fullName;
        if (property == QLatin1String("TYPE")) {
            const bool phone = IsPhoneNumberHandle(partner);
            return echo + (call->incoming ? (phone ? "INCOMING_PSTN" : "INCOMING_P2P")
                                          : (phone ? "OUTGOING_PSTN" : "OUTGOING_P2P"));
        }
        if (property == QLatin1String("STATUS"))
            return echo + call->status;
        if (property == QLatin1String("DURATION")) {
            // Whole seconds since the call first reached INPROGRESS. A start at 2000 ms and a
            // clock of 7500 ms give 5. Before it starts, or once it leaves the active statuses,
            // the answer is 0.
            const qint64 seconds = call->startedMs < 0 ? 0 : (clock.elapsed() - call->startedMs) / 1000;
            return echo + QString::number(kActiveStatuses.contains(call->status) ? seconds : 0);
        }
        if (property == QLatin1String("CONF_ID"))
            return echo + QString::number(call->conferenceId);
        // Participants count only for conferences. One partner gives 0, and three partners give 3.
        const qsizetype participants = call->partners.size() > 1 ? call->partners.size() : 0;
        if (property == QLatin1String("CONF_PARTICIPANTS_COUNT"))
            return echo + QString::number(participants);
        if (property == QLatin1String("CONF_PARTICIPANT") && words.size() >= 5) {
            // The index must lie in 0..participants-1, so a call with one partner refuses every
            // index.
            const int index = words.at(4).toInt();
            if (index < 0 || index >= participants)
                return Error(71, QStringLiteral("Invalid participant"));
            const QString handle = call->partners.at(index);
            return QStringLiteral("CALL %1 CONF_PARTICIPANT %2 %3 %4 %5 %6")
                .arg(call->id)
                .arg(index)
                .arg(handle, call->incoming ? "INCOMING_P2P" : "OUTGOING_P2P", call->status,
                     scenario.contacts.value(handle).fullName);
        }
        return Error(10, QStringLiteral("Invalid property"));
    }
    if (what == QLatin1String("APPLICATION") && words.size() >= 4) {
        const QString& name = words.at(2);
        if (!applications.contains(name))
            return Error(540, QStringLiteral("Unknown application"));
        const QString property = words.at(3).toUpper();
        if (property == QLatin1String("STREAMS"))
            return QStringLiteral("APPLICATION %1 STREAMS %2").arg(name, StreamsText(name));
        if (property == QLatin1String("RECEIVED"))
            return QStringLiteral("APPLICATION %1 RECEIVED %2").arg(name, ReceivedText(name));
        if (property == QLatin1String("CONNECTABLE"))
            return QStringLiteral("APPLICATION %1 CONNECTABLE %2")
                .arg(name, QStringList(scenario.contacts.keys()).join(' '));
        return Error(10, QStringLiteral("Invalid property"));
    }
    Q_UNUSED(command);
    return Error(7, QStringLiteral("GET: invalid WHAT"));
}

QString TSkypeSimulator::ExecuteCall(const QString& targets)
{
    QStringList partners;
    // Targets are split at commas and trimmed. "a, b" gives two partners. "a b" and a trailing
    // comma are refused.
    for (const QString& target : targets.split(',')) {
        const QString handle = target.trimmed();
        if (handle.isEmpty() || handle.contains(' '))
            return Error(34, QStringLiteral("Invalid user handle"));
        partners.append(handle);
    }
    if (partners.isEmpty() || partners.size() > kMaxCallTargets)
        return Error(34, QStringLiteral("Invalid user handle"));
    // A call with more than one partner becomes a conference whose id is the call's own.
    Call& call = NewCall(false, partners, QStringLiteral("UNPLACED"));
    if (partners.size() > 1)
        call.conferenceId = call.id;
    const int id = call.id;
    // The status moves to ROUTING at once, while the reply still reports UNPLACED. The
    // notification is held until after the reply, so the client sees UNPLACED first.
    Notify(QStringLiteral("CALL %1 STATUS ROUTING").arg(id));
    call.status = QStringLiteral("ROUTING");
    // The call is looked up by id when the timer fires. It becomes INPROGRESS only if it is still
    // ROUTING or RINGING, so a call ended or held meanwhile stays as it is.
    QTimer::singleShot(scenario.answerAfterMs, this, [this, id] {
        Call* placed = FindCall(id);
        if (placed && (placed->status == QLatin1String("ROUTING") || placed->status == QLatin1String("RINGING")))
            SetCallStatus(*placed, QStringLiteral("INPROGRESS"), true);
    });
    return QStringLiteral("CALL %1 STATUS UNPLACED").arg(id);
}

QString TSkypeSimulator::ExecuteAlterCall(Call& call, const QString& command, const QString& action,
                                          const QString& arguments)
{
    // Arguments are KEY="value" pairs with the keys in upper case. PORT="5000" is stored as PORT
    // mapped to 5000. Success echoes the command back.
    if (!kActiveStatuses.contains(call.status))
        return Error(559, QStringLiteral("Call is not in progress"));
    static const QRegularExpression pair(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    QMap<QString, QString> values;
    for (auto it = pair.globalMatch(arguments); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.insert(match.captured(1).toUpper(), match.captured(2));
    }
    if (values.isEmpty() || (action != "SET_CAPTURE_MIC" && action != "SET_INPUT" && action != "SET_OUTPUT"))
        return Error(12, QStringLiteral("ALTER: invalid action"));
    // Without PORT the command is echoed as accepted. Only the sound-card case below has an
    // effect.
    if (!values.contains(QStringLiteral("PORT"))) {
        // A sound-card choice: the input back on the sound card means the
        // partner hears the microphone itself again, from where it was.
        if (action == QLatin1String("SET_INPUT") && !values.value(QStringLiteral("SOUNDCARD")).isEmpty() && call.mic &&
            (!call.heard || call.heard->Port() == 0)) {
            if (!call.heard)
                call.heard = std::make_unique<TSimAudioRecorder>(scenario.heardFile);
            TSimAudioRecorder* heard = call.heard.get();
            call.mic->StartDirect([heard](const QByteArray& pcm) { heard->Append(pcm); });
        }
        return command;
    }
    const QString portText = values.value(QStringLiteral("PORT"));
    // isNumber starts true only for empty text. An empty value gives port 0, and "abc" or "70000"
    // is refused.
    bool isNumber = portText.isEmpty();
    const uint port = portText.isEmpty() ? 0 : portText.toUInt(&isNumber);
    if (!isNumber || port > 65535)
        return Error(12, QStringLiteral("Invalid port"));
    // An empty value or port 0 takes the device away.
    if (action == QLatin1String("SET_CAPTURE_MIC")) {
        if (!call.mic)
            call.mic = std::make_unique<TSimAudioStreamer>(micSamples, scenario.fastAudio);
        // A non-zero port starts streaming to that port. Port 0 stops the device, and the streamer
        // stays for reuse.
        port ? call.mic->Start(quint16(port)) : call.mic->Stop();
    } else if (action == QLatin1String("SET_INPUT")) {
        if (!call.heard)
            call.heard = std::make_unique<TSimAudioRecorder>(scenario.heardFile);
        // A program taking the input ends the sound card path.
        if (port && call.mic && call.mic->IsDirect())
            call.mic->Stop();
        // The recorder is kept after Stop, so a later port or sound-card choice can use it again.
        port ? call.heard->Start(quint16(port)) : call.heard->Stop();
    } else {
        if (!call.speaker)
            call.speaker = std::make_unique<TSimAudioStreamer>(speakerSamples, scenario.fastAudio);
        // This branch is SET_OUTPUT, the only action left after the check above.
        port ? call.speaker->Start(quint16(port)) : call.speaker->Stop();
    }
    return command;
}

QString TSkypeSimulator::ExecuteMessage(const QString& handle, const QString& text)
{
    // The message is only logged. Its id comes from the same counter as call ids, so message and
    // call ids never coincide.
    Log(QStringLiteral("CHAT"), handle + ' ' + text);
    return QStringLiteral("MESSAGE %1 STATUS SENDING").arg(nextId++);
}

QString TSkypeSimulator::ExecuteApplication(const QStringList& words, const QString& command)
{
    // CREATE, DELETE or ALTER is word 0 and the application name is word 2. For ALTER, word 3 is
    // the action and word 4 the target "handle:n". The partner is the handle before the colon.
    const QString verb = words.at(0).toUpper();
    const QString& name = words.at(2);
    if (verb == QLatin1String("CREATE")) {
        // operator[] adds an empty application. A repeat keeps the streams it has.
        applications[name]; // creating twice is harmless
        return command;
    }
    if (!applications.contains(name))
        return Error(540, QStringLiteral("Unknown application"));
    if (verb == QLatin1String("DELETE")) {
        // Each connected peer is told over the relay before the application is removed here.
        for (const QString& partner : applications.value(name).streams.keys())
            relay.Send(partner, QStringLiteral("DISCONNECT ") + name);
        applications.remove(name);
        return command;
    }
    Application& application = applications[name];
    const QString action = words.value(3).toUpper();
    const QString target = words.value(4);
    const QString partner = target.section(':', 0, 0);
    if (action == QLatin1String("CONNECT")) {
        if (partner.isEmpty())
            return Error(542, QStringLiteral("Invalid user handle"));
        // CONNECTING is announced in every case. For an existing stream the current STREAMS list
        // is sent again. For a new one a CONNECT frame goes out, and the stream appears when the
        // peer's ACCEPT arrives in OnRelayFrame.
        Notify(QStringLiteral("APPLICATION %1 CONNECTING %2").arg(name, partner));
        if (application.streams.contains(partner))
            Notify(QStringLiteral("APPLICATION %1 STREAMS %2").arg(name, StreamsText(name)));
        else
            relay.Send(partner, QStringLiteral("CONNECT ") + name);
        return command;
    }
    // WRITE, READ and DISCONNECT all need an existing stream to the partner.
    if (!application.streams.contains(partner))
        return Error(541, QStringLiteral("Invalid stream"));
    if (action == QLatin1String("WRITE")) {
        // The text after the first five words is kept with its inner spaces. "ALTER APPLICATION
        // app WRITE bob:1 hello there" sends "DATA app hello there".
        const QString text = After(command, 5);
        // A failed relay send is reported as a stream error.
        if (!relay.Send(partner, QStringLiteral("DATA %1 %2").arg(name, text)))
            return Error(541, QStringLiteral("Stream is not connected"));
        return QStringLiteral("ALTER APPLICATION %1 WRITE %2").arg(name, target);
    }
    if (action == QLatin1String("READ")) {
        Stream& stream = application.streams[partner];
        // READ takes the oldest waiting text, and an empty text when none waits. If texts remain,
        // RECEIVED is announced again with the new lengths.
        const QString text = stream.waiting.isEmpty() ? QString() : stream.waiting.takeFirst();
        if (!stream.waiting.isEmpty())
            Notify(QStringLiteral("APPLICATION %1 RECEIVED %2").arg(name, ReceivedText(name)));
        return QStringLiteral("ALTER APPLICATION %1 READ %2 %3").arg(name, target, text);
    }
    if (action == QLatin1String("DISCONNECT")) {
        // The local stream is removed first, then the peer is told, then the shorter list is
        // announced.
        application.streams.remove(partner);
        relay.Send(partner, QStringLiteral("DISCONNECT ") + name);
        Notify(QStringLiteral("APPLICATION %1 STREAMS %2").arg(name, StreamsText(name)));
        return command;
    }
    return Error(12, QStringLiteral("ALTER: invalid action"));
}

void TSkypeSimulator::OnRelayFrame(const QString& from, const QString& frame)
{
    // Frames read "<KIND> <application> [text]". Only CONNECT is answered for an application not
    // created here. Every other kind is ignored for an unknown name.
    const QString kind = frame.section(' ', 0, 0);
    const QString name = frame.section(' ', 1, 1);
    const bool known = applications.contains(name);
    if (kind == QLatin1String("CONNECT")) {
        if (!known) {
            relay.Send(from, QStringLiteral("REJECT ") + name);
            return;
        }
        // operator[] adds an empty stream for the sender, and ACCEPT tells the sender it stands.
        applications[name].streams[from];
        relay.Send(from, QStringLiteral("ACCEPT ") + name);
        Notify(QStringLiteral("APPLICATION %1 STREAMS %2").arg(name, StreamsText(name)));
    } else if (kind == QLatin1String("ACCEPT") && known) {
        applications[name].streams[from];
        Notify(QStringLiteral("APPLICATION %1 STREAMS %2").arg(name, StreamsText(name)));
    } else if (kind == QLatin1String("REJECT") && known) {
        // A refusal is announced as CONNECTING with an empty handle list.
        Notify(QStringLiteral("APPLICATION %1 CONNECTING ").arg(name));
    } else if (kind == QLatin1String("DATA") && known && applications[name].streams.contains(from)) {
        // Data is taken only from a partner with a stream. The text after the first two words
        // keeps its inner spaces.
        applications[name].streams[from].waiting.append(After(frame, 2));
        Notify(QStringLiteral("APPLICATION %1 RECEIVED %2").arg(name, ReceivedText(name)));
    } else if (kind == QLatin1String("DISCONNECT") && known && applications[name].streams.remove(from)) {
        Notify(QStringLiteral("APPLICATION %1 STREAMS %2").arg(name, StreamsText(name)));
    }
}

int TSkypeSimulator::StreamDataLength(const Stream& stream)
{
    // Texts are delimited on the stream by a zero byte, which counts too.
    int length = 0;
    // Waiting texts "hi" and "héllo" give (2+1)+(6+1)=10, since é takes two bytes in UTF-8.
    for (const QString& text : stream.waiting)
        length += int(text.toUtf8().size()) + 1;
    return length;
}

QString TSkypeSimulator::StreamsText(const QString& application) const
{
    QStringList handles;
    // Each partner appears as "handle:1", so "alice:1 bob:1". An application with no streams, or
    // an unknown one, gives an empty string.
    for (const QString& partner : applications.value(application).streams.keys())
        handles.append(partner + QStringLiteral(":1"));
    return handles.join(' ');
}

QString TSkypeSimulator::ReceivedText(const QString& application) const
{
    QStringList entries;
    const Application app = applications.value(application);
    // Only streams with waiting texts are listed, as "bob:1=10".
    for (auto it = app.streams.cbegin(); it != app.streams.cend(); ++it) {
        if (!it.value().waiting.isEmpty())
            entries.append(QStringLiteral("%1:1=%2").arg(it.key()).arg(StreamDataLength(it.value())));
    }
    return entries.join(' ');
}

TSkypeSimulator::Call& TSkypeSimulator::NewCall(bool incoming, const QStringList& partners, const QString& status)
{
    // Ids come from the counter shared with messages. The call lives in a unique_ptr inside calls,
    // so the returned reference follows the object and not the container's storage.
    auto call = std::make_unique<Call>();
    call->id = nextId++;
    call->incoming = incoming;
    call->partners = partners;
    call->status = status;
    Call& added = *call;
    calls.emplace(added.id, std::move(call));
    return added;
}

TSkypeSimulator::Call* TSkypeSimulator::FindCall(int id)
{
    const auto found = calls.find(id);
    return found == calls.end() ? nullptr : found->second.get();
}

void TSkypeSimulator::SetCallStatus(Call& call, const QString& status, bool notify)
{
    // The start time is set only on the first INPROGRESS, so holding and resuming do not reset
    // DURATION.
    call.status = status;
    if (status == QLatin1String("INPROGRESS") && call.startedMs < 0)
        call.startedMs = clock.elapsed();
    if (!kActiveStatuses.contains(status))
        StopCallAudio(call);
    // When notify is false the status changes without a notification. Control's silent-status and
    // a plan with silentEnd use this.
    if (notify)
        Notify(QStringLiteral("CALL %1 STATUS %2").arg(call.id).arg(status));
}

void TSkypeSimulator::StopCallAudio(Call& call)
{
    // Each device that exists is stopped. The call keeps ownership, so a later ALTER can start it
    // again.
    if (call.mic)
        call.mic->Stop();
    if (call.speaker)
        call.speaker->Stop();
    if (call.heard)
        call.heard->Stop();
}

void TSkypeSimulator::ScheduleCall(const TSimCallPlan& plan)
{
    // The times count from the handshake. With afterMs 1000, ringMs 3000 and talkMs 5000, the call
    // appears at 1 s, goes INPROGRESS at 4 s and takes endWord at 9 s. The later steps apply only
    // while the call is still active, so a call the program ended is not revived. A negative
    // talkMs leaves the call running.
    QTimer::singleShot(plan.afterMs, this, [this, plan] {
        Call& call = NewCall(plan.incoming, plan.partners,
                             plan.incoming ? QStringLiteral("RINGING") : QStringLiteral("ROUTING"));
        if (plan.partners.size() > 1)
            call.conferenceId = call.id;
        const int id = call.id;
        Notify(QStringLiteral("CALL %1 STATUS %2").arg(id).arg(call.status));
        QTimer::singleShot(plan.ringMs, this, [this, id] {
            if (Call* ringing = FindCall(id); ringing && kActiveStatuses.contains(ringing->status))
                SetCallStatus(*ringing, QStringLiteral("INPROGRESS"), true);
        });
        if (plan.talkMs >= 0) {
            QTimer::singleShot(plan.ringMs + plan.talkMs, this, [this, id, plan] {
                if (Call* talking = FindCall(id); talking && kActiveStatuses.contains(talking->status))
                    SetCallStatus(*talking, plan.endWord, !plan.silentEnd);
            });
        }
    });
}

QString TSkypeSimulator::Control(const QString& line)
{
    // Spacing is collapsed and the verb is matched in lower case. Each line returns a short status
    // text.
    const QStringList words = line.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString verb = words.at(0).toLower();
    if (verb == QLatin1String("call") && words.size() >= 3) {
        // "call incoming a,b" creates a ringing conference. Any word other than "incoming" makes
        // an outgoing ROUTING call. No timers are set, so later status lines must advance it.
        const QStringList partners = words.at(2).split(',', Qt::SkipEmptyParts);
        const bool incoming = words.at(1).toLower() == QLatin1String("incoming");
        Call& call = NewCall(incoming, partners, incoming ? "RINGING" : "ROUTING");
        if (partners.size() > 1)
            call.conferenceId = call.id;
        Notify(QStringLiteral("CALL %1 STATUS %2").arg(call.id).arg(call.status));
        return QStringLiteral("CALL %1").arg(call.id);
    }
    if ((verb == QLatin1String("status") || verb == QLatin1String("silent-status")) && words.size() >= 3) {
        Call* call = FindCall(words.at(1).toInt());
        const QString word = words.at(2).toUpper();
        if (!call || CodeOf(kCallStatusWords, word) < 0)
            return QStringLiteral("ERROR unknown call or status");
        // "status" notifies listeners of the change, and "silent-status" changes the status
        // without notifying.
        SetCallStatus(*call, word, verb == QLatin1String("status"));
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("userstatus") && words.size() >= 2) {
        // This takes any word, unlike SET USERSTATUS, which checks kUserStatusWords.
        scenario.userStatus = words.at(1).toUpper();
        Notify(QStringLiteral("USERSTATUS ") + scenario.userStatus);
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("connstatus") && words.size() >= 2) {
        scenario.connectionStatus = words.at(1).toUpper();
        Notify(QStringLiteral("CONNSTATUS ") + scenario.connectionStatus);
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("contact") && words.size() >= 3) {
        scenario.contacts[words.at(1)].onlineStatus = words.at(2).toUpper();
        Notify(QStringLiteral("USER %1 ONLINESTATUS %2").arg(words.at(1), words.at(2).toUpper()));
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("mood")) {
        // The mood is the rest of the collapsed line and may be empty.
        scenario.moodText = After(line.simplified(), 1);
        Notify(QStringLiteral("USER %1 MOOD_TEXT %2").arg(scenario.userHandle, scenario.moodText));
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("focus") && words.size() >= 2) {
        scenario.focusedContact = words.at(1);
        Notify(QStringLiteral("CONTACTS FOCUSED ") + scenario.focusedContact);
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("notify") && words.size() >= 2) {
        // The text after the verb is sent as it stands, with its inner spacing kept.
        Notify(After(line.trimmed(), 1));
        return QStringLiteral("OK");
    }
    if (verb == QLatin1String("linked") && words.size() >= 2)
        return relay.IsLinked(words.at(1)) ? QStringLiteral("YES") : QStringLiteral("NO");
    if (verb == QLatin1String("quit")) {
        // What a quit request does is left to whatever is connected to the signal.
        emit QuitRequested();
        return QStringLiteral("OK");
    }
    return QStringLiteral("ERROR unknown control: ") + words.at(0);
}
