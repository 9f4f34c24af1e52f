/*
 * Runs a private Xvfb. Start launches it with -displayfd 1 so the server writes the display number
 * it picks to standard output, reads that line, and keeps ":<n>" in name. The destructor stops the
 * process.
 */
#include "VirtualDisplay.h"

#include <QDeadlineTimer>

TVirtualDisplay::~TVirtualDisplay()
{
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        // Terminate first, and kill only if the server is still running after five seconds.
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }
}

bool TVirtualDisplay::Start(const QString& screen)
{
    // Xvfb picks a free display itself and writes its number once it accepts clients.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server.waitForStarted(10000)) {
        error = QStringLiteral("Xvfb could not be started: ") + server.errorString();
        return false;
    }
    QByteArray output;
    QDeadlineTimer deadline(20000);
    // Ends at the first newline, after 20 seconds, or when Xvfb exits; each 100 ms wait lets an
    // early exit be noticed soon.
    while (!output.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(100);
        output += server.readAllStandardOutput();
    }
    bool isNumber = false;
    // For output "99\n", trimming leaves "99" and the name becomes ":99"; empty or partial output
    // fails here.
    const int number = output.trimmed().toInt(&isNumber);
    if (!isNumber) {
        error =
            QStringLiteral("Xvfb did not report its display: ") + QString::fromLocal8Bit(server.readAllStandardError());
        return false;
    }
    name = QStringLiteral(":%1").arg(number);
    return true;
}
