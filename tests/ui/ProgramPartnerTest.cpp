// A file sent over the partner channel reaches a running program: the sender
// is a registry of this process on its own bus and simulated client; the two
// simulated clients relay the stream to the program's.

#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeManager.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(ProgramPartner, FileFromAnotherCopyArrivesInTheReceivedFolder)
{
    TempHome home;
    TLanguageManager language;
    // The receiving program starts with the animations feature on.
    {
        // The settings object lives in its own block so that it is destroyed, and its value
        // written to the ini file, before the program is started and reads that file.
        QSettings stored(home.configHome() + "/velmora/quorvix.ini", QSettings::IniFormat);
        stored.setValue("enableappflash", 1);
    }
    TPrivateBus senderBus;
    TPrivateBus programBus;
    // Given relay port 0, the sender's client must report a nonzero port; the program's client is
    // then pointed at that port through its peer argument.
    TSimulatedClient senderClient(senderBus, {"--user", "alice", "--relay-port", "0"});
    ASSERT_NE(senderClient.RelayPort(), 0);
    TSimulatedClient programClient(
        programBus, {"--user", "bob", "--focused", "alice", "--peer",
                     QStringLiteral("alice=127.0.0.1:%1").arg(senderClient.RelayPort())});
    // The program starts only once the two simulated clients report that they are linked, so the
    // file can be relayed as soon as the sender connects.
    ASSERT_TRUE(WaitUntil([&] { return programClient.Control("linked alice") == "YES"; }));

    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUORVIX_NO_MODAL", "1");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", programBus.Address());
    program.setProcessEnvironment(environment);
    program.start(QUORVIX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    // The output is appended to across calls, so text printed before an earlier wait is still
    // found. A wait ends early, returning false, if the program stops running.
    auto waitForOutput = [&](const QByteArray& text, int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!output.contains(text) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            output += program.readAll();
        }
        return output.contains(text);
    };
    ASSERT_TRUE(waitForOutput("running", 20000)) << output.toStdString();

    TGlobalConfig config;
    TEventManager hub;
    // The sender's manager is attached to the sender's bus, so it talks only to the sender's
    // client, never directly to the program.
    auto manager = TSkypeManager::CreateSkypeManager(senderBus.Connect(), hub);
    ASSERT_TRUE(manager);
    TPartnerMgr partners(manager.get(), hub, home.path() + "/sender-in");
    manager->SetPartnerMgr(&partners);
    ASSERT_TRUE(WaitUntil([&] { return manager->IsAttached(); }));
    manager->CreateApplication();
    // EnsureConnected is retried for up to 20 seconds, as the partner connection through the two
    // relaying clients can take several attempts.
    ASSERT_TRUE(WaitUntil([&] { return partners.EnsureConnected("bob"); }, 20000)) << output.toStdString();

    // Random bytes make the byte-for-byte comparison below catch truncation or reordering, which a
    // constant pattern could hide.
    QByteArray content(40000, Qt::Uninitialized);
    for (char& byte : content)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QString source = home.path() + "/hello.swf";
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    ASSERT_TRUE(partners.SendFile(partners.FindPartner("bob"), source));

    EXPECT_TRUE(waitForOutput("partner file received from alice", 30000)) << output.toStdString();
    // The program saves the received file under the documents folder with the sender's file name.
    QFile received(home.documents() + "/kx_flash/hello.swf");
    ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << output.toStdString();
    EXPECT_EQ(received.readAll(), content);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

} // namespace
