#pragma once

#include <QString>
#include <QStringList>

// Values fixed by the VoIP client's Desktop API, by its D-Bus transport and by the
// app-to-app protocol spoken between two copies of the program.
namespace SkypeApi {

// D-Bus transport: the client owns the service name and answers Invoke; the
// program exports the notification object that the client calls.
inline const QString kServiceName = QStringLiteral("com.Skype.API");
inline const QString kCommandPath = QStringLiteral("/com/Skype");
inline const QString kCommandInterface = QStringLiteral("com.Skype.API");
inline const QString kInvokeMethod = QStringLiteral("Invoke");
inline const QString kNotifyPath = QStringLiteral("/com/Skype/Client");
inline const QString kNotifyInterface = QStringLiteral("com.Skype.API.Client");
inline const QString kNotifyMethod = QStringLiteral("Notify");

constexpr int kProtocolVersion = 8;
// How long a command may take before the automation layer gives up (ms).
constexpr int kCommandTimeoutMs = 1200000;
// A NAME request the client has not answered within this time waits for the
// user's permission: the attachment is reported as pending.
constexpr int kAttachPendingAfterMs = 1000;
// Refusal of the NAME request by the user.
constexpr int kErrorAccessDenied = 68;

// Attachment status.
constexpr int kAttachSuccess = 0;
constexpr int kAttachPendingAuthorization = 1;
constexpr int kAttachRefused = 2;
constexpr int kAttachNotAvailable = 3;
constexpr int kAttachApiAvailable = 4;
constexpr int kAttachUnknown = -1;

// Connection status.
constexpr int kConnectionOnline = 3;

// Call status values used by the call tracking.
constexpr int kCallUnplaced = 0;
constexpr int kCallInProgress = 5;
constexpr int kCallFinished = 7;
// Call type reported when the call cannot be read.
constexpr int kCallTypeUnknown = 3;

// Device types of a call's audio devices.
constexpr int kDeviceSoundCard = 0;
constexpr int kDevicePort = 1;

// Places a call to at most this many targets at once.
constexpr int kMaxCallTargets = 4;

// Word tables: the index of a word is its code.
inline const QStringList kCallStatusWords = {"UNPLACED",
                                             "ROUTING",
                                             "EARLYMEDIA",
                                             "FAILED",
                                             "RINGING",
                                             "INPROGRESS",
                                             "ONHOLD",
                                             "FINISHED",
                                             "MISSED",
                                             "REFUSED",
                                             "BUSY",
                                             "CANCELLED",
                                             "LOCALHOLD",
                                             "REMOTEHOLD",
                                             "VM_BUFFERING_GREETING",
                                             "VM_PLAYING_GREETING",
                                             "VM_RECORDING",
                                             "VM_UPLOADING",
                                             "VM_SENT",
                                             "VM_CANCELLED",
                                             "VM_FAILED",
                                             "TRANSFERRING",
                                             "TRANSFERRED",
                                             "WAITING_REDIAL_COMMAND",
                                             "REDIAL_PENDING"};
inline const QStringList kCallTypeWords = {"INCOMING_PSTN", "OUTGOING_PSTN", "INCOMING_P2P", "OUTGOING_P2P"};
inline const QStringList kConnectionStatusWords = {"OFFLINE", "CONNECTING", "PAUSING", "ONLINE"};
inline const QStringList kUserStatusWords = {"OFFLINE", "ONLINE",    "AWAY",      "NA",
                                             "DND",     "INVISIBLE", "LOGGEDOUT", "SKYPEME"};
// The client's own wording of each user status, for display.
inline const QStringList kUserStatusTexts = {"Offline",        "Online",    "Away",       "Not Available",
                                             "Do Not Disturb", "Invisible", "Logged Out", "Skype Me"};

// Code of a word in a table, or -1 when the table has no such word.
inline int CodeOf(const QStringList& table, const QString& word)
{
    return int(table.indexOf(word.trimmed().toUpper()));
}
// Word of a code, or "UNKNOWN".
inline QString WordOf(const QStringList& table, int code)
{
    return code >= 0 && code < table.size() ? table.at(code) : QStringLiteral("UNKNOWN");
}

// A phone-number contact is one whose handle is a phone number: an optional
// leading plus, then digits (blanks and dashes allowed between them).
bool IsPhoneNumberHandle(const QString& handle);

} // namespace SkypeApi

// The app-to-app channel between two copies of the program.
namespace PartnerWire {

inline const QString kApplicationName = QStringLiteral("DBPBR_KHXHP_XLQ_F_2");
inline const QByteArray kTestData = "TESTDATA";
inline const QByteArray kFuncClosed = "FUNCCLOSED";
inline const QByteArray kFinishedSending = "FINISHEDSENDING";
inline const QByteArray kSendingFilePrefix = "SENDINGFILE:";
inline const QByteArray kSizeField = "SIZE:";
constexpr int kBlockBytes = 5120;
constexpr int kQueueCapacity = 1024;
// A partner with more waiting than this floods its queue and is cut off.
constexpr int kMaxQueuedTexts = 4096;
constexpr qint64 kMaxQueuedBytes = 8 * 1024 * 1024;
constexpr int kIdleSleepMs = 100;
// Largest file a partner may announce; a larger one is not received at all.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// Folder of received files inside the documents folder.
inline const QString kReceivedFolderName = QStringLiteral("kx_flash");
// Language text that starts the chat note after a file was sent.
constexpr int kSentFileNoteText = 335;

} // namespace PartnerWire
