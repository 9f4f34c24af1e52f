// quorvix-call-demo [SECONDS]
//
// Attaches to the VoIP client on the session bus and changes the voice of its
// calls with the program's call audio engine, with the settings of the current
// user (the level is "pitchlevel"): a call in progress is taken over, a
// finished one given back. Ends after the first call or after SECONDS
// (default 30). The demo runs it beside the simulated client.

#include "app/GlobalConfig.h"
#include "hub/EventManager.h"
#include "skype/ClientCallPorts.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeDBusClient.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool ok = true;
    const int seconds = argc > 1 ? QString(argv[1]).toInt(&ok) : 30;
    if (!ok || seconds <= 0) {
        std::fprintf(stderr, "usage: quorvix-call-demo [SECONDS]\n");
        return 1;
    }
    TEventManager hub;
    TGlobalConfig config;
    TSoundEffect effect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&effect);
    TSkypeDBusClient client(QDBusConnection::sessionBus(), QStringLiteral("Quorvix"));
    if (!client.IsBusConnected()) {
        std::fprintf(stderr, "quorvix-call-demo: no session bus\n");
        return 2;
    }
    std::unique_ptr<TClientCallPorts> ports;
    QObject::connect(&client, &ISkype::CallStatusChanged, [&](int callId, int status) {
        if (status == SkypeApi::kCallUnplaced || status == SkypeApi::kCallInProgress) {
            if (!engine.IsCallAttached()) {
                try {
                    ports = std::make_unique<TClientCallPorts>(client.Call(callId));
                } catch (...) {
                    return;
                }
                if (!engine.AttachCall(*ports, ports->Call()))
                    return;
                std::printf("call %d: voice changed at level %d\n", callId, config.PitchLevel());
                std::fflush(stdout);
            }
        } else if (status == SkypeApi::kCallFinished && engine.AttachedCallId() == callId) {
            engine.DetachCall();
            std::printf("call %d: finished\n", callId);
            std::fflush(stdout);
            QTimer::singleShot(500, &application, &QCoreApplication::quit);
        }
    });
    client.Attach(SkypeApi::kProtocolVersion, false);
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    const int result = application.exec();
    // The call's devices go back before its ports close.
    engine.DetachCall();
    return result;
}
