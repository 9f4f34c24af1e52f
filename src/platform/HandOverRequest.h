#pragma once

#include <QByteArray>
#include <QtGlobal>

// One request a second copy sends to the running one over the hand-over socket,
// all integers little-endian:
//   copy data: uint32 74, uint32 dwData, uint32 cbData, cbData bytes (1..kMaxCopyDataBytes)
//   message:   uint32 message, uint32 wParam, uint32 lParam
struct THandOverRequest
{
    static constexpr quint32 kCopyDataMessage = 74;
    static constexpr quint32 kMaxCopyDataBytes = 99000;
    static constexpr qsizetype kHeaderBytes = 12;

    enum class Status { Incomplete, Complete, Invalid };

    quint32 message = 0;
    quint32 wParam = 0; // dwData for copy data
    quint32 lParam = 0; // cbData for copy data
    QByteArray data;    // the copy data's bytes
    qsizetype length = 0; // bytes of the received ones the request takes

    bool IsCopyData() const { return message == kCopyDataMessage; }

    // Reads the request at the start of the bytes received so far. Incomplete
    // while more must come; Invalid when no more bytes can make it a request
    // (a copy-data size outside the limits). request is filled only when Complete.
    static Status Parse(const QByteArray& received, THandOverRequest& request);
    static QByteArray CopyData(quint32 dwData, const QByteArray& data);
    static QByteArray Message(quint32 message, quint32 wParam, quint32 lParam);
};
