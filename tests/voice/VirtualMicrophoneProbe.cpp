// Makes the virtual microphone on the sound server named by PULSE_SERVER,
// prints "ready" and waits to be killed: the run a crash cuts short.
#include "audio/PulseConnection.h"
#include "audio/VirtualMicrophone.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TPulseConnection connection(QStringLiteral("virtual microphone probe"));
    TVirtualMicrophone microphone(connection);
    QObject::connect(&connection, &TPulseConnection::Connected, [&] {
        std::puts(microphone.Create() ? "ready" : "refused");
        std::fflush(stdout);
    });
    connection.Start();
    return application.exec();
}
