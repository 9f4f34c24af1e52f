#pragma once

#include "SimAudio.h"
#include "SimRelay.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>

// One scripted call of a scenario.
struct TSimCallPlan
{
    bool incoming = true;
    QStringList partners;
    int afterMs = 0;   // after the first program attached
    int ringMs = 1000; // until the call is in progress
    int talkMs = -1;   // until it ends; -1 never
    QString endWord = QStringLiteral("FINISHED");
    bool silentEnd = false; // the end is not notified
};

struct TSimContact
{
    QString fullName;
    QString moodText;
    QString onlineStatus = QStringLiteral("ONLINE");
};

struct TSimScenario
{
    enum class AttachAnswer { Allow, Pending, Refuse, Offline };

    QString userHandle = QStringLiteral("echo.user");
    QString fullName = QStringLiteral("Echo User");
    QString moodText;
    QString userStatus = QStringLiteral("ONLINE");
    QString connectionStatus = QStringLiteral("ONLINE");
    QMap<QString, TSimContact> contacts;
    QString focusedContact;
    AttachAnswer attach = AttachAnswer::Allow;
    int pendingMs = 2500;
    QList<TSimCallPlan> calls;
    int answerAfterMs = 300;
    QString micFile;
    QString speakerFile;
    QString heardFile;
    bool fastAudio = false;
    QString logFile;
    int relayPort = -1;
    QStringList peers; // HANDLE=HOST:PORT
};

// The simulated VoIP client: owns the client's service name on a bus, answers
// the Desktop API commands and sends notifications to every attached program.
class TSkypeSimulator : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API")
public:
    TSkypeSimulator(const QDBusConnection& connection, const TSimScenario& scenario, QObject* parent = nullptr);
    ~TSkypeSimulator() override;

    // Registers the service; false with a reason on failure.
    bool Start(QString& error);
    // The port other simulated clients reach this one on, or 0.
    quint16 RelayPort() const;
    // One line of the control protocol read from standard input; returns the
    // answer line.
    QString Control(const QString& line);
    // The answer to one command, as a program would receive it.
    QString Execute(const QString& sender, const QString& command);

public slots:
    QString Invoke(const QString& command);

signals:
    void QuitRequested();

private:
    struct Stream
    {
        QList<QString> waiting; // texts written by the partner, oldest first
    };
    struct Call
    {
        int id = 0;
        bool incoming = true;
        QStringList partners;
        QString status;
        qint64 startedMs = -1;
        int conferenceId = 0;
        std::unique_ptr<TSimAudioStreamer> mic;
        std::unique_ptr<TSimAudioStreamer> speaker;
        std::unique_ptr<TSimAudioRecorder> heard;
    };
    struct Application
    {
        QMap<QString, Stream> streams; // by partner handle
    };

    QString ExecuteGet(const QStringList& words, const QString& command);
    QString ExecuteCall(const QString& targets);
    QString ExecuteAlterCall(Call& call, const QString& command, const QString& action, const QString& arguments);
    QString ExecuteApplication(const QStringList& words, const QString& command);
    QString ExecuteMessage(const QString& handle, const QString& text);
    void OnRelayFrame(const QString& from, const QString& frame);

    Call& NewCall(bool incoming, const QStringList& partners, const QString& status);
    Call* FindCall(int id);
    void SetCallStatus(Call& call, const QString& status, bool notify);
    void StopCallAudio(Call& call);
    void ScheduleCall(const TSimCallPlan& plan);
    void OnHandshakeDone(const QString& program);
    void Notify(const QString& notification);
    void FlushNotifications();
    void Log(const QString& kind, const QString& text);
    QString StreamsText(const QString& application) const;
    QString ReceivedText(const QString& application) const;
    static int StreamDataLength(const Stream& stream);

    QDBusConnection connection;
    TSimScenario scenario;
    QFile log;
    QByteArray micSamples;
    QByteArray speakerSamples;
    QSet<QString> attachedPrograms;
    // Programs that finished their handshake (PROTOCOL) get the notifications.
    QSet<QString> listeners;
    bool firstAttachSeen = false;
    bool silentMode = false;
    QStringList pendingNotifications;
    bool executing = false;
    std::map<int, std::unique_ptr<Call>> calls;
    int nextId = 100;
    QMap<QString, Application> applications;
    TSimRelay relay;
    QElapsedTimer clock;
};
