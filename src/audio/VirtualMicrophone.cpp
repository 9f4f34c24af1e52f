/*
 * Creates and removes the two server modules that make up the virtual microphone through a
 * TPulseConnection, and reports which programs record from it. Create first unloads earlier
 * modules that IsOurModule recognizes by module name and sink_name or source_name argument, then
 * loads the null sink and the remap source on its monitor, undoing the sink if the source is
 * refused. The two stored indices are the only state; Remove unloads and clears them, Forget only
 * clears them. Listeners finds the source's index by name and keeps the server's recording streams
 * attached to it.
 */
#include "VirtualMicrophone.h"

#include "call/CallAudioFormat.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString kNullSinkModule = QStringLiteral("module-null-sink");
const QString kRemapSourceModule = QStringLiteral("module-remap-source");
// The volume meter of the server's own mixer records every source now and then.
const QStringList kMeterApplications = {QStringLiteral("org.PulseAudio.pavucontrol"),
                                        QStringLiteral("org.pulseaudio.pavucontrol")};

// For key sink_name and value X this matches "rate=1 sink_name=X" and "sink_name='X'", but not
// "sink_name=X2", since a blank or the end must follow; escaping makes special characters in names
// match literally.
bool HasArgument(const QString& arguments, const QString& key, const QString& value)
{
    // Arguments are separated by blanks; a value may be quoted.
    const QRegularExpression pattern(QStringLiteral("(^|\\s)%1=[\"']?%2[\"']?(\\s|$)")
                                         .arg(QRegularExpression::escape(key), QRegularExpression::escape(value)));
    return pattern.match(arguments).hasMatch();
}

} // namespace

QString TVirtualMicrophone::SinkArguments()
{
    // The call format itself, so nothing is resampled on our side.
    return QStringLiteral("sink_name=%1 rate=%2 channels=1 sink_properties=\"device.description='%3'\"")
        .arg(kSinkName)
        .arg(CallAudio::kSampleRate)
        .arg(kSinkDescription);
}

QString TVirtualMicrophone::SourceArguments()
{
    // The master is the sink's monitor, named by appending ".monitor" to the sink name.
    return QStringLiteral("source_name=%1 master=%2.monitor channels=1 source_properties=\"device.description='%3'\"")
        .arg(kSourceName, kSinkName, kSourceDescription);
}

bool TVirtualMicrophone::IsOurModule(const QString& name, const QString& argument)
{
    if (name == kNullSinkModule)
        return HasArgument(argument, QStringLiteral("sink_name"), kSinkName);
    if (name == kRemapSourceModule)
        return HasArgument(argument, QStringLiteral("source_name"), kSourceName);
    return false;
}

int TVirtualMicrophone::RemoveLeftovers()
{
    // Collects every match, including duplicates left by several earlier runs.
    std::vector<TPulseConnection::Module> ours;
    for (const TPulseConnection::Module& module : connection.Modules()) {
        if (IsOurModule(module.name, module.argument))
            ours.push_back(module);
    }
    // The source first: it records from the sink's monitor.
    std::stable_sort(ours.begin(), ours.end(), [](const auto& a, const auto& b) {
        // Remap sources sort before the rest; the stable sort keeps the server's order otherwise,
        // so no sink is unloaded before a source built on its monitor.
        return a.name == kRemapSourceModule && b.name != kRemapSourceModule;
    });
    int removed = 0;
    for (const TPulseConnection::Module& module : ours) {
        // A module the server refuses to unload is not counted.
        if (connection.UnloadModule(module.index))
            ++removed;
    }
    return removed;
}

bool TVirtualMicrophone::Create()
{
    if (IsCreated())
        return true;
    // Clearing leftovers first keeps the new sink and source names from colliding with existing
    // ones.
    RemoveLeftovers();
    sinkModule = connection.LoadModule(kNullSinkModule, SinkArguments());
    if (sinkModule == TPulseConnection::kNoIndex)
        return false;
    sourceModule = connection.LoadModule(kRemapSourceModule, SourceArguments());
    if (sourceModule == TPulseConnection::kNoIndex) {
        // Only the sink is loaded here; Remove unloads it and resets both indices.
        Remove();
        return false;
    }
    return true;
}

void TVirtualMicrophone::Remove()
{
    // Source before sink, as in RemoveLeftovers; failed unloads are ignored and both indices are
    // forgotten anyway.
    if (sourceModule != TPulseConnection::kNoIndex)
        connection.UnloadModule(sourceModule);
    if (sinkModule != TPulseConnection::kNoIndex)
        connection.UnloadModule(sinkModule);
    Forget();
}

void TVirtualMicrophone::Forget()
{
    sourceModule = TPulseConnection::kNoIndex;
    sinkModule = TPulseConnection::kNoIndex;
}

std::uint32_t TVirtualMicrophone::SourceIndex()
{
    return connection.SourceIndex(kSourceName);
}

QStringList TVirtualMicrophone::Listeners()
{
    const std::uint32_t source = SourceIndex();
    // Not ready, or the source absent, gives an empty list.
    if (source == TPulseConnection::kNoIndex)
        return {};
    std::vector<TPulseConnection::SourceOutput> outputs = connection.SourceOutputs();
    // Ascending server index gives a stable order across calls.
    std::sort(outputs.begin(), outputs.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    QStringList names;
    for (const TPulseConnection::SourceOutput& output : outputs) {
        // Our own level meter records from the default input, which may be this.
        if (output.source != source || kMeterApplications.contains(output.applicationId) ||
            output.processId == QCoreApplication::applicationPid())
            continue;
        // The media name stands in for a missing application name, and "?" for both.
        QString name = output.applicationName.isEmpty() ? output.mediaName : output.applicationName;
        names.append(name.isEmpty() ? QStringLiteral("?") : name);
    }
    return names;
}
