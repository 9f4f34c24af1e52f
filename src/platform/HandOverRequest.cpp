/*
 * Builds and reads the hand-over frames: a 12-byte header of three little-endian uint32 values,
 * followed by cbData payload bytes for copy data. Parse works on a buffer that grows as bytes
 * arrive. It reports Incomplete until the whole frame is present and sets length, so the caller
 * knows how many bytes to consume.
 */
#include "HandOverRequest.h"

#include <QtEndian>

namespace {

void appendUint32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

quint32 readUint32(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

THandOverRequest::Status THandOverRequest::Parse(const QByteArray& received, THandOverRequest& request)
{
    // Fewer than 12 bytes do not yet hold even the message value.
    if (received.size() < kHeaderBytes)
        return Status::Incomplete;
    const quint32 message = readUint32(received, 0);
    const quint32 first = readUint32(received, 4);
    const quint32 second = readUint32(received, 8);
    qsizetype length = kHeaderBytes;
    if (message == kCopyDataMessage) {
        // A bad size is rejected at once, without waiting for more bytes. A valid cbData of 5
        // needs 12 + 5 = 17 bytes.
        if (second < 1 || second > kMaxCopyDataBytes)
            return Status::Invalid;
        length += qsizetype(second);
        if (received.size() < length)
            return Status::Incomplete;
    }
    request.message = message;
    request.wParam = first;
    request.lParam = second;
    // A plain message has no payload, and its length stays 12.
    request.data = message == kCopyDataMessage ? received.mid(kHeaderBytes, qsizetype(second)) : QByteArray();
    request.length = length;
    return Status::Complete;
}

QByteArray THandOverRequest::CopyData(quint32 dwData, const QByteArray& data)
{
    QByteArray request;
    appendUint32(request, kCopyDataMessage);
    appendUint32(request, dwData);
    appendUint32(request, quint32(data.size()));
    return request + data;
}

QByteArray THandOverRequest::Message(quint32 message, quint32 wParam, quint32 lParam)
{
    QByteArray request;
    appendUint32(request, message);
    appendUint32(request, wParam);
    appendUint32(request, lParam);
    return request;
}
