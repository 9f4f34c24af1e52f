#pragma once

#include "record/CallRecorder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TEventSource;

namespace RecordTest {

// A deterministic speech-like signal: a voiced tone with a wandering pitch and
// its harmonics, shaped into syllables, with a little noise. seed picks the
// speaker.
std::vector<qint16> SpeechLikeSignal(int samples, unsigned seed);
QByteArray ToBytes(const std::vector<qint16>& samples);
std::vector<qint16> FromBytes(const QByteArray& bytes);

// Decodes any audio file with FFmpeg into 16-bit mono at 16 kHz; empty when
// the file does not decode.
std::optional<std::vector<qint16>> Decode(const QString& path);

QByteArray ReadAll(const QString& path);

// What libavformat reads from a file's header and first audio stream.
struct TStreamInfo
{
    QString Container; // the demuxer's name, e.g. "ogg" or "mov,mp4,m4a,3gp,3g2,mj2"
    QString Codec;     // the stream's codec, e.g. "vorbis"
    qint64 BitRate = 0;
    int SampleRate = 0;
    int Channels = 0;
};
std::optional<TStreamInfo> Probe(const QString& path);
// The codec an FFmpeg encoder writes, by the encoder's name ("libmp3lame" -> "mp3").
QString CodecOfEncoder(const char* encoderName);

// What the hub carried: every 1104 (code, call id) and every announced file.
class THubLog
{
public:
    THubLog();
    ~THubLog();
    QList<QPair<int, int>> states;
    QList<QPair<int, QString>> files;
    QList<int> StatesOf(int callId) const;
    QStringList FilesOf(int callId) const;
    bool Finished(int callId) const;

private:
    TEventSource* source;
};

// Runs the event loop until the recording of callId reported 5 or 6 and no
// finalisation runs any more; false when that did not happen in time.
bool WaitForFinalisation(const THubLog& log, int callId, int timeoutMs = 180000);

// Stands in for the VoIP client: remembers the chat messages it was asked to send.
class TFakeClient : public IRecordClientLink
{
public:
    bool attached = true;
    QString userHandle = QStringLiteral("alice");
    QStringList participants;
    QStringList failingHandles;
    QList<QPair<QString, QString>> sent;

    bool IsAttached() override { return attached; }
    QString CurrentUserHandle() override { return userHandle; }
    void SendChatMessage(const QString& handle, const QString& text) override;
    QStringList CallParticipants(int) override { return participants; }
};

} // namespace RecordTest
