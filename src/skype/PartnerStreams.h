#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class IApplicationStream;

// Where the client link hands the app-to-app channel's events: a partner's
// stream is ready, it went away, or it sent text. The partner registry takes
// them; the link knows no more of it than this.
class IPartnerStreams
{
public:
    virtual ~IPartnerStreams() = default;
    virtual void StreamReady(const QString& handle, std::shared_ptr<IApplicationStream> stream) = 0;
    virtual void SetDisconnected(const QString& handle) = 0;
    // False when the partner floods its queue: the caller disconnects its stream.
    virtual bool QueueReceived(const QByteArray& text, int number, const QString& handle) = 0;
};
