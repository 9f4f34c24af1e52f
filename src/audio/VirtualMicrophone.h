#pragma once

#include "PulseConnection.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The virtual microphone on the sound server: a null sink that the program
// plays the changed voice into, and a source remapped from its monitor that
// every call program lists as "Quorvix Microphone" (a monitor alone is hidden
// by many of them). Both are server modules; they are found again by their
// names, so those a crashed run left behind are removed before new ones are
// made.
class TVirtualMicrophone
{
public:
    static constexpr const char* kSinkName = "quorvix_microphone_feed";
    static constexpr const char* kSourceName = "quorvix_microphone";
    static constexpr const char* kSourceDescription = "Quorvix Microphone";
    static constexpr const char* kSinkDescription = "Quorvix Microphone Feed";

    explicit TVirtualMicrophone(TPulseConnection& connection) : connection(connection) {}
    ~TVirtualMicrophone() = default;
    TVirtualMicrophone(const TVirtualMicrophone&) = delete;
    TVirtualMicrophone& operator=(const TVirtualMicrophone&) = delete;

    // Removes leftovers, then loads the sink and the source. False (and
    // nothing left loaded) when the server refuses either.
    bool Create();
    // Unloads what Create loaded. Safe to call when nothing is loaded.
    void Remove();
    bool IsCreated() const { return sourceModule != TPulseConnection::kNoIndex; }
    // Forgets the modules without unloading them (the server that held them is gone).
    void Forget();

    // Unloads every module of ours on the server; returns how many.
    int RemoveLeftovers();
    // True for the modules this class loads, judged by their name and arguments.
    static bool IsOurModule(const QString& name, const QString& argument);

    // The source's index on the server, kNoIndex when it is not there.
    std::uint32_t SourceIndex();
    // The names of the programs recording from the virtual microphone now, in
    // the order they started; tools that only show levels, and this program
    // itself, are left out.
    QStringList Listeners();

    // The module arguments, as loaded.
    static QString SinkArguments();
    static QString SourceArguments();

private:
    TPulseConnection& connection;
    std::uint32_t sinkModule = TPulseConnection::kNoIndex;
    std::uint32_t sourceModule = TPulseConnection::kNoIndex;
};
