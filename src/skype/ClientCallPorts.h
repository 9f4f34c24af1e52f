#pragma once

#include "call/CallAudioPorts.h"
#include "call/CallInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class ICall;
class QTcpServer;
class QTcpSocket;

// A call's audio through the VoIP client's own transport. Opening serves three
// local TCP ports (loopback only) and has the client's call object deliver the
// microphone to the first (capture), take what it sends to the other party
// from the second (input) and copy what the other party says to the third
// (output); closing gives the devices back. Main thread only.
class TClientCallPorts : public QObject, public ICallAudioPorts
{
    Q_OBJECT
public:
    explicit TClientCallPorts(std::unique_ptr<ICall> call, QObject* parent = nullptr);
    ~TClientCallPorts() override;
    TClientCallPorts(const TClientCallPorts&) = delete;
    TClientCallPorts& operator=(const TClientCallPorts&) = delete;

    // The call as the engine and the recording know it, read from the client.
    const CallInfo& Call() const { return info; }

    // ICallAudioPorts. Opening fails when a server cannot listen or the client
    // refuses a device (what it took by then is given back).
    bool OpenPorts(ICallAudioPortsListener& listener) override;
    void ClosePorts() override;
    bool CanSendToCall() const override;
    void SendToCall(const char* data, qint64 size) override;
    QString ErrorText() const override { return errorText; }
    bool IsOpen() const { return listener != nullptr; }

    // Ports of the servers (0 when closed).
    quint16 CapturePort() const;
    quint16 InputPort() const;
    quint16 OutputPort() const;

private:
    enum class Server { Capture, Input, Output };

    QTcpServer* OpenServer(Server kind);
    void CloseServers();
    // Gives each device back on its own while the call is in progress.
    void ReleaseDevices();
    void OnNewConnection(Server kind);
    void OnCaptureReadable(QTcpSocket* socket);
    void OnSideReadable(Server kind, QTcpSocket* socket);
    // True (and reading resumes shortly) while the recording is far behind
    // the audio, or the client is far behind what we send it.
    bool HoldBack(QTcpSocket* socket, Server kind);
    void Fail(const QString& reason);

    std::unique_ptr<ICall> call;
    CallInfo info;
    // Set when the call could not be read: it cannot be opened then.
    QString readError;
    QString errorText;
    ICallAudioPortsListener* listener = nullptr;
    QTcpServer* captureServer = nullptr;
    QTcpServer* inputServer = nullptr;
    QTcpServer* outputServer = nullptr;
    QPointer<QTcpSocket> sendTarget;
    QByteArray captureBlock;
    QByteArray sideBuffer;
    // An odd byte of the capture stream waiting for its other half.
    int carriedBytes = 0;
};
