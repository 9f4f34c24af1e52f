// quorvix-skype-sim: a simulated VoIP client on the session bus. It serves the
// client's Desktop API so that the program (and its tests) can run without the
// real client.
#include "SkypeSimulator.h"

#include "skype/SkypeConstants.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

// The text printed by --help; the scenario-file format and the call syntax it describes are
// implemented by ScenarioArguments and ParseCall below, so a change to either must be matched
// here.
const char* kDescription = R"(Simulated VoIP client for Quorvix.

Owns com.Skype.API on the session bus and answers the client's Desktop API
commands (NAME, PROTOCOL, GET, SET, ALTER, CALL, SEARCH, MESSAGE, app-to-app
APPLICATION commands) the way the real client does, and sends notifications to
/com/Skype/Client of every attached program.

Scenario: every option can also be given in a scenario file (--scenario), one
option a line without the leading dashes, e.g. "user alice"; "#" starts a
comment. Options on the command line come after the file's.

Calls (--call, repeatable): "DIRECTION PARTNERS [after=MS] [ring=MS] [talk=MS]
[end=WORD] [silent-end]". DIRECTION is incoming or outgoing; PARTNERS is one
handle or several joined by commas (a conference). The call starts AFTER ms
after the first program attached, rings RING ms (default 1000), is in progress
for TALK ms (default: until ended by a control command) and then takes status
END (default FINISHED). With silent-end the end is not notified.

Call audio: when the program redirects a call's devices to local ports
(ALTER CALL <id> SET_CAPTURE_MIC / SET_INPUT / SET_OUTPUT PORT="n"), the
simulator connects to them. It streams --mic-file into the capture-microphone
port and --speaker-file into the output port (16-bit mono PCM at 16000 Hz, in
20 ms blocks in real time, or at once with --fast-audio), and writes what
arrives on the input port into --heard-file (WAV). An empty value or port 0
removes a device. When the input is then set back to a sound card
(SET_INPUT SOUNDCARD="default"), the partner hears the microphone itself again:
--mic-file goes on from where it stopped straight into --heard-file.

Two simulators relay app-to-app streams over loopback TCP: start one with
--relay-port 0 (it prints "RELAY <port>"), and the other with
--peer HANDLE=127.0.0.1:PORT.

Standard output: "READY" once the service name is owned, "RELAY <port>", and
one answer line for each control line.
Standard input, control lines:
  call incoming|outgoing PARTNERS   a new call; answers "CALL <id>"
  status ID WORD                    sets a call status and notifies it
  silent-status ID WORD             sets a call status without notifying
  userstatus WORD | connstatus WORD the signed-in user's status, the connection
  contact HANDLE WORD               a contact's online status changes
  mood TEXT                         the user's mood text changes
  focus HANDLE                      the focused contact changes
  notify TEXT                       sends any notification text
  linked HANDLE                     YES when the relay link to HANDLE stands
  quit                              ends the simulator

The log (--log) gets "CMD <command>" for every command received and
"CHAT <handle> <text>" for every chat message sent.)";

// Turns a scenario file into command-line arguments: each line that is not empty or a comment
// becomes "--" plus its first word, followed by the rest of the line as one argument if there is
// any. For example "full-name Echo User" yields "--full-name" and "Echo User", and "fast-audio"
// yields only "--fast-audio". On a read failure it sets error and returns an empty list; the
// caller tests error, not the list, since an empty file also gives an empty list.
QStringList ScenarioArguments(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read the scenario %1: %2").arg(path, file.errorString());
        return {};
    }
    QStringList arguments;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Trimming first lets indented comments and lines holding only blanks be skipped too.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype blank = line.indexOf(' ');
        arguments.append("--" + line.left(blank < 0 ? line.size() : blank));
        if (blank >= 0)
            arguments.append(line.mid(blank + 1).trimmed());
    }
    return arguments;
}

// Fills plan from one --call text and returns false with error set at the first bad part, possibly
// leaving plan partly filled. The first word picks the direction, the second is split on commas
// into partners, and each later word is KEY=VALUE or the bare flag silent-end. For example
// "incoming h1,h2 after=500 talk=3000" gives an incoming conference with two partners that starts
// 500 ms after the first attach, rings the default 1000 ms and talks for 3000 ms.
bool ParseCall(const QString& text, TSimCallPlan& plan, QString& error)
{
    // simplified() folds runs of blanks, so the split yields clean words.
    const QStringList words = text.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.size() < 2 || (words.at(0) != QLatin1String("incoming") && words.at(0) != QLatin1String("outgoing"))) {
        error = QStringLiteral("bad call \"%1\": start with incoming or outgoing and the partners").arg(text);
        return false;
    }
    plan.incoming = words.at(0) == QLatin1String("incoming");
    // SkipEmptyParts drops empty handles, so "h1,,h2" gives two partners, and "," gives none and
    // is rejected below.
    plan.partners = words.at(1).split(',', Qt::SkipEmptyParts);
    if (plan.partners.isEmpty() || plan.partners.size() > SkypeApi::kMaxCallTargets + 16) {
        error = QStringLiteral("bad call \"%1\": no partner").arg(text);
        return false;
    }
    for (const QString& item : words.mid(2)) {
        const QString key = item.section('=', 0, 0);
        const QString value = item.section('=', 1);
        // isNumber doubles as the item's success flag: the numeric keys set it through toInt, the
        // word keys leave it true, and an unknown key falls through to the else that clears it.
        bool isNumber = true;
        if (key == QLatin1String("after"))
            plan.afterMs = value.toInt(&isNumber);
        else if (key == QLatin1String("ring"))
            plan.ringMs = value.toInt(&isNumber);
        else if (key == QLatin1String("talk"))
            plan.talkMs = value.toInt(&isNumber);
        else if (key == QLatin1String("end") && SkypeApi::CodeOf(SkypeApi::kCallStatusWords, value) >= 0)
            plan.endWord = value.toUpper();
        else if (key == QLatin1String("silent-end") && value.isEmpty())
            plan.silentEnd = true;
        else
            isNumber = false;
        // An end word that is not a call status word, or "silent-end=x" with a value, also lands
        // here as a bad item.
        if (!isNumber) {
            error = QStringLiteral("bad call item \"%1\"").arg(item);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // QCoreApplication::arguments() below reads the arguments this object was built from, and
    // exec() at the end runs its event loop.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvix-skype-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {"scenario", "Reads options from FILE first.", "FILE"},
        {"user", "Handle of the signed-in user (default echo.user).", "HANDLE"},
        {"full-name", "Full name of the signed-in user.", "NAME"},
        {"mood", "Mood text of the signed-in user.", "TEXT"},
        {"user-status", "Own online status word (default ONLINE).", "WORD"},
        {"conn-status", "Connection status word (default ONLINE).", "WORD"},
        {"contact", "A contact, repeatable: HANDLE or HANDLE=FULL NAME.", "CONTACT"},
        {"focused", "The focused contact.", "HANDLE"},
        {"attach", "Answer to NAME: allow, pending[:MS] (allowed after MS, default 2500), refuse, offline.", "ANSWER"},
        {"call", "A scripted call, repeatable (see above).", "SPEC"},
        {"answer-after", "Calls the program places are in progress after MS (default 300).", "MS"},
        {"mic-file", "WAV streamed into the capture-microphone port.", "WAV"},
        {"speaker-file", "WAV streamed into the output port (what the partner said).", "WAV"},
        {"heard-file", "WAV written from the input port (what the partner heard).", "WAV"},
        {"fast-audio", "Streams the sound files as fast as possible instead of in real time."},
        {"log", "Appends every command received and every chat message sent to FILE.", "FILE"},
        {"relay-port", "Listens for other simulators on this loopback port (0: any free port).", "PORT"},
        {"peer", "Links to another simulator, repeatable: HANDLE=HOST:PORT.", "PEER"},
    };
    parser.addOptions(options);

    // A copy, so the scenario file's options can be spliced in before parsing.
    QStringList arguments = QCoreApplication::arguments();
    // The scenario file's options go first, so the command line can add to them.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        // Only the first --scenario is read, since the loop breaks after it, in either "--scenario
        // FILE" or "--scenario=FILE" form; a trailing "--scenario" with no value is skipped here
        // and left for the parser to reject.
        QString path;
        if (arguments.at(index) == QLatin1String("--scenario") && index + 1 < arguments.size())
            path = arguments.at(index + 1);
        else if (arguments.at(index).startsWith(QLatin1String("--scenario=")))
            path = arguments.at(index).section('=', 1);
        if (path.isEmpty())
            continue;
        QString error;
        const QStringList fromFile = ScenarioArguments(path, error);
        if (!error.isEmpty()) {
            fprintf(stderr, "quorvix-skype-sim: %s\n", qPrintable(error));
            return 2;
        }
        // Inserting right after the program name puts the file's options before all command-line
        // ones; single-valued options then take the last value given, so the command line
        // overrides the file, while repeatable ones such as --call and --contact collect from
        // both. The --scenario option itself stays in the list and parses as a known option.
        for (qsizetype at = 0; at < fromFile.size(); ++at)
            arguments.insert(1 + at, fromFile.at(at));
        break;
    }
    // parse() rather than process() keeps error handling here, so a bad command line exits with
    // status 2 after one message on standard error.
    if (!parser.parse(arguments)) {
        fprintf(stderr, "quorvix-skype-sim: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // No positional arguments are used, so any is reported instead of being ignored.
    if (!parser.positionalArguments().isEmpty()) {
        fprintf(stderr, "quorvix-skype-sim: unexpected argument %s\n",
                qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    TSimScenario scenario;
    QString error;
    // Prints the message and yields exit status 2, so "return fail(...)" ends main.
    auto fail = [&](const QString& text) {
        fprintf(stderr, "quorvix-skype-sim: %s\n", qPrintable(text));
        return 2;
    };
    // Leaves target at its default and returns true when the option is absent; otherwise it
    // accepts only a whole number within low..high, so --relay-port 70000 fails with "--relay-port
    // needs a number from 0 to 65535" left in error.
    auto intValue = [&](const char* name, int& target, int low, int high) {
        if (!parser.isSet(name))
            return true;
        bool isNumber = false;
        const int value = parser.value(name).toInt(&isNumber);
        if (!isNumber || value < low || value > high) {
            error = QStringLiteral("--%1 needs a number from %2 to %3").arg(name).arg(low).arg(high);
            return false;
        }
        target = value;
        return true;
    };
    if (parser.isSet("user"))
        scenario.userHandle = parser.value("user");
    if (parser.isSet("full-name"))
        scenario.fullName = parser.value("full-name");
    // value() gives an empty string for an unset option, so mood, focused and the file options
    // stay empty when not given.
    scenario.moodText = parser.value("mood");
    for (const char* name : {"user-status", "conn-status"}) {
        if (!parser.isSet(name))
            continue;
        // Status words are upper-cased before the lookup, so "away" is checked and stored as
        // "AWAY"; one loop serves both options by choosing the word table and the target field
        // from the name.
        const QString word = parser.value(name).toUpper();
        const bool own = QByteArray(name) == "user-status";
        if (SkypeApi::CodeOf(own ? SkypeApi::kUserStatusWords : SkypeApi::kConnectionStatusWords, word) < 0)
            return fail(QStringLiteral("unknown status word %1").arg(word));
        (own ? scenario.userStatus : scenario.connectionStatus) = word;
    }
    // Each --contact is HANDLE or HANDLE=FULL NAME; without '=' the full name is empty, and a
    // handle given twice keeps the last full name, its other fields keeping their defaults.
    for (const QString& contact : parser.values("contact")) {
        const QString handle = contact.section('=', 0, 0).trimmed();
        if (handle.isEmpty() || handle.contains(' '))
            return fail(QStringLiteral("bad contact \"%1\"").arg(contact));
        scenario.contacts[handle].fullName = contact.section('=', 1).trimmed();
    }
    scenario.focusedContact = parser.value("focused");
    if (parser.isSet("attach")) {
        const QString answer = parser.value("attach");
        if (answer == QLatin1String("allow")) {
            scenario.attach = TSimScenario::AttachAnswer::Allow;
        } else if (answer == QLatin1String("refuse")) {
            scenario.attach = TSimScenario::AttachAnswer::Refuse;
        } else if (answer == QLatin1String("offline")) {
            scenario.attach = TSimScenario::AttachAnswer::Offline;
        } else if (answer.startsWith(QLatin1String("pending"))) {
            scenario.attach = TSimScenario::AttachAnswer::Pending;
            // "pending" alone keeps the default 2500 ms; "pending:800" sets 800, while "pending:"
            // or a negative number is rejected.
            if (answer.contains(':')) {
                bool isNumber = false;
                scenario.pendingMs = answer.section(':', 1).toInt(&isNumber);
                if (!isNumber || scenario.pendingMs < 0)
                    return fail(QStringLiteral("bad --attach %1").arg(answer));
            }
        } else {
            return fail(QStringLiteral("bad --attach %1: use allow, pending[:MS], refuse or offline").arg(answer));
        }
    }
    // Calls keep the order given, the scenario file's first.
    for (const QString& call : parser.values("call")) {
        TSimCallPlan plan;
        if (!ParseCall(call, plan, error))
            return fail(error);
        scenario.calls.append(plan);
    }
    // The || stops at the first failure, so error holds that option's message.
    if (!intValue("answer-after", scenario.answerAfterMs, 0, 3600000) ||
        !intValue("relay-port", scenario.relayPort, 0, 65535))
        return fail(error);
    scenario.micFile = parser.value("mic-file");
    scenario.speakerFile = parser.value("speaker-file");
    scenario.heardFile = parser.value("heard-file");
    scenario.fastAudio = parser.isSet("fast-audio");
    scenario.logFile = parser.value("log");
    // Peers are handed on as raw HANDLE=HOST:PORT texts; the simulator interprets them.
    scenario.peers = parser.values("peer");

    // The simulator gets the fully built scenario and the session bus connection.
    TSkypeSimulator simulator(QDBusConnection::sessionBus(), scenario);
    // Start must succeed before READY is written, so a process reading standard output can wait
    // for READY to know the service name is owned.
    if (!simulator.Start(error))
        return fail(error);
    // The queued connection makes quit run from the event loop after the input handler that caused
    // QuitRequested has returned and written its answer line.
    QObject::connect(&simulator, &TSkypeSimulator::QuitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    QTextStream out(stdout);
    out << "READY\n";
    // RELAY is printed only when the relay listens; with --relay-port 0 it reports the free port
    // actually taken.
    if (simulator.RelayPort() != 0)
        out << "RELAY " << simulator.RelayPort() << '\n';
    out.flush();

    // The notifier delivers control lines through the event loop, so bus calls, timers and
    // standard input are all served on one thread without blocking.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        // read() returns whatever bytes are available, which may hold several lines or end
        // mid-line; bytes after the last newline stay in pending until a later read completes
        // them.
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // On end of input or a read error the notifier is disabled, since a readable end of file
        // would otherwise wake the loop again and again.
        if (count <= 0) {
            input.setEnabled(false); // no more control lines; keep serving the bus
            return;
        }
        pending.append(buffer, count);
        qsizetype end;
        // For example, pending holding "status 100 FINISHED\nmo" runs one control line and keeps
        // "mo".
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const QString answer = simulator.Control(line);
            // Control lines with an empty answer print nothing; each answer is flushed at once so
            // the controlling process sees it without waiting for a full buffer.
            if (!answer.isEmpty()) {
                out << answer << '\n';
                out.flush();
            }
        }
    });
    // Runs until QuitRequested stops the loop; its result becomes the exit status.
    return application.exec();
}
