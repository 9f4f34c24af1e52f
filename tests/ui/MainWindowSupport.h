#pragma once

#include "app/GlobalConfig.h"
#include "hub/EventManager.h"
#include "library/EmotionFileManager.h"
#include "online/OnlineServices.h"
#include "online/UrlHandler.h"
#include "services/CallServices.h"
#include "ui/AppMainForm.h"
#include "ui/ChangeVoicePage.h"
#include "voice/SoundEffect.h"

#include <QDBusConnection>
#include <memory>

// The call services built from the single services the test made, as the
// program's start-up builds them from its own.
inline std::unique_ptr<TCallServices> TestCallServices(TCallAudioEngine& engine, TCallRecorder& recorder,
                                                       const QDBusConnection& bus)
{
    return std::make_unique<TCallServices>(TCallServiceParts{.Engine = engine,
                                                             .Recorder = recorder,
                                                             .Settings = TGlobalConfig::Instance(),
                                                             .Hub = TEventManager::Instance(),
                                                             .SoundEffect = TSoundEffect::Instance(),
                                                             .Links = TUrlHandler::Instance(),
                                                             .SoundLibrary = TEmotionFileManager::Instance(),
                                                             .Online = TOnlineServices::Instance(),
                                                             .Bus = bus});
}

// The services, the window as their view, then the services started, in the
// program's order. A window already open goes first, then its services.
inline void OpenMainWindow(std::unique_ptr<TCallServices>& services, std::unique_ptr<TAppMainForm>& window,
                           TCallAudioEngine& engine, TCallRecorder& recorder, const QDBusConnection& bus)
{
    window.reset();
    services.reset();
    services = TestCallServices(engine, recorder, bus);
    window = std::make_unique<TAppMainForm>(*services, false);
    services->Start();
}
