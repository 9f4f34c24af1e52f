/*
 * Devices that accept Start and Stop and report activity, but never capture or play anything; the
 * device choice falls back to them when no real device exists.
 */
#pragma once

#include "AudioDeviceInterface.h"

// A recording device that is there but hears nothing.
class TNullAudioInput : public TAudioInputDevice
{
    Q_OBJECT
public:
    using TAudioInputDevice::TAudioInputDevice;
    bool Start() override
    {
        active = true;
        return true;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    QString Description() const override { return "no recording device"; }

private:
    bool active = false;
};

// A playback device that discards everything.
class TNullAudioOutput : public TAudioOutputDevice
{
    Q_OBJECT
public:
    using TAudioOutputDevice::TAudioOutputDevice;
    bool Start() override
    {
        active = true;
        return true;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    // Reports every byte as taken while started, so writers see no backlog, and takes nothing once
    // stopped.
    qint64 Write(const QByteArray& pcm) override { return active ? pcm.size() : 0; }
    QString Description() const override { return "no playback device"; }

private:
    bool active = false;
};
