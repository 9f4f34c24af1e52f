#pragma once

#include <QtGlobal>

// Fixed texts of the link scheme that the language tables and the panels use.
namespace OnlineConstant {

constexpr const char* LinkPrefix = "kelvo?";
constexpr const char* MailSubject = "Quorvix";
constexpr const char* SkypeArgument = "skype";

// What the vendor's server is told about this copy.
constexpr const char* ProgramVersion = "2.8.0.0";
constexpr const char* OsName = "linux";
constexpr const char* CheckPath = "/quorvix/checkfar.php";
constexpr const char* MessagePath = "/quorvix/s_message.php";

// The key the server scrambles the check reply with; both sides hold it.
constexpr const char* ReplyKey = "Q7vRx2Lm9KwZp4";
constexpr int ReplyKeyLength = 14;

// Status words of the check reply.
constexpr const char* StatusLatest = "0000";
constexpr const char* StatusAvailable = "0005";
constexpr const char* StatusRequired = "0008";

// Bounds of what is read from the server.
constexpr int MaxCheckReplyChars = 1024; // a trimmed check reply must be shorter
constexpr qint64 MaxReplyBytes = 64 * 1024;
constexpr qint64 MaxInstallerBytes = 500LL * 1024 * 1024;
// A complete installer is larger than this.
constexpr qint64 MinInstallerBytes = 10240;
constexpr int MaxRedirects = 5;
constexpr int ConnectTimeoutSeconds = 15;
constexpr int StallTimeoutSeconds = 30;

// Timings, in milliseconds.
constexpr int AutomaticCheckMinDelayMs = 10 * 1000;
constexpr int AutomaticCheckMaxDelayMs = 59 * 1000;
constexpr int CheckRetryMinMs = 3 * 60 * 1000;
constexpr int CheckRetryMaxMs = 12 * 60 * 1000;
constexpr int MessageFirstDelayMs = 1000;
constexpr int MessageRetryMinMs = 2 * 60 * 1000;
constexpr int MessageRetryMaxMs = 8 * 60 * 1000;
constexpr int RotationIntervalMs = 15 * 1000;
// How long a cancelled download is waited for before it is left to end alone.
constexpr int CancelWaitMs = 300;
// How often download progress is reported, at most.
constexpr int ProgressIntervalMs = 100;

} // namespace OnlineConstant

// Results of a version check: the wParam of hub message 1098 (its lParam is
// the manual flag).
namespace VersionCheck {
constexpr int Failed = 0;
constexpr int Begins = 1;
constexpr int Latest = 2;
constexpr int Available = 3;
constexpr int Required = 4;
} // namespace VersionCheck

// Codes of hub message 1102 that the installer download posts.
namespace UpgradeProgress {
constexpr int Connecting = 1; // lParam 0
constexpr int Closed = 2;     // lParam 0
constexpr int Started = 3;    // lParam: the announced size
constexpr int Step = 4;       // lParam: bytes so far
constexpr int Ended = 5;      // lParam: 0 a whole installer was saved, 1 otherwise
constexpr int Failed = 6;     // lParam: FileNotOpened or GetFailed
constexpr int FileNotOpened = 4;
constexpr int GetFailed = 5;
} // namespace UpgradeProgress

// wParam of hub message 1131.
namespace UpgradeCommand {
constexpr int Check = 0;
constexpr int Download = 1;
constexpr int Cancel = 2;
} // namespace UpgradeCommand

// wParam of hub message 1132.
namespace ServerMessageCode {
constexpr int Received = 2;
constexpr int Next = 4;
constexpr int Failed = 5;
} // namespace ServerMessageCode
