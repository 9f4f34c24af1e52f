#include "RecordingStatus.h"

#include <QMetaType>

namespace {
// The state crosses threads in queued connections.
[[maybe_unused]] const int recordStateMetaType = qRegisterMetaType<::RecordState>("RecordState");
} // namespace
