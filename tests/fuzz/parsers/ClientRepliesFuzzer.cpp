// Feeds arbitrary texts to the VoIP client's side of the program as the
// client's replies to every query it makes and as its notifications, one a
// line. Nothing the client says may crash the program; unreadable replies end
// in ESkypeError and unreadable notifications are dropped.

#include "skype/SkypeDBusClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstddef>
#include <cstdint>

namespace {

const QString kClientBusName = QStringLiteral(":1.7");

class TScriptedClient : public TSkypeDBusClient
{
public:
    explicit TScriptedClient(const QList<QByteArray>& lines)
        : TSkypeDBusClient(QDBusConnection(QStringLiteral("no-bus")), QStringLiteral("fuzz"))
    {
        for (const QByteArray& line : lines)
            replies.append(QString::fromUtf8(line));
        AssumeAttached(kClientBusName);
    }
    void Notify(const QString& text) { HandleNotification(kClientBusName, text); }
    void Rewind() { next = 0; }

protected:
    QString Exchange(const QString&) override
    {
        if (next >= replies.size())
            throw ESkypeError(-1, QStringLiteral("no more replies"));
        return replies.at(next++);
    }

private:
    QStringList replies;
    qsizetype next = 0;
};

template <typename Query>
void Try(Query query)
{
    try {
        query();
    } catch (const ESkypeError&) {
    }
}

QCoreApplication* application = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "client_replies_fuzzer";
    static char* argv[] = {name, nullptr};
    application = new QCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    TScriptedClient client(lines);
    Try([&] { (void)client.ConnectionStatus(); });
    Try([&] { (void)client.CurrentUserHandle(); });
    Try([&] { (void)client.Version(); });
    Try([&] { (void)client.CurrentUserStatus(); });
    Try([&] { (void)client.UserStatusToText(2); });
    Try([&] { (void)client.FocusedContacts(); });
    Try([&] { (void)client.SilentMode(); });
    Try([&] {
        for (const int id : client.ActiveCalls()) {
            auto call = client.Call(id);
            Try([&] { (void)call->PartnerHandle(); });
            Try([&] { (void)call->Type(); });
            Try([&] { (void)call->Status(); });
            Try([&] { (void)call->Duration(); });
            Try([&] { (void)call->ConferenceId(); });
            Try([&] { (void)call->Participants(); });
        }
    });
    Try([&] {
        auto user = client.User(QStringLiteral("amy"));
        Try([&] { (void)user->FullName(); });
        Try([&] { (void)user->MoodText(); });
    });
    Try([&] {
        auto application = client.Application(QStringLiteral("APP"));
        for (const auto& stream : application->Streams()) {
            Try([&] { (void)stream->DataLength(); });
            Try([&] { (void)stream->Read(); });
        }
    });
    // The same lines as notifications; some of them ask the client again.
    client.Rewind();
    for (const QByteArray& line : lines)
        client.Notify(QString::fromUtf8(line));
    return 0;
}
