#pragma once

// Numbers of the event hub's messages. They are window-message numbers in
// origin, and producers and subscribers agree on them and on their arguments.
namespace HubMessage {

constexpr int CopyData = 74;
constexpr int Started = 1074;
constexpr int SkypeAttachment = 1089;
constexpr int SkypeUserStatus = 1091;
constexpr int SkypeConnectionStatus = 1092;
constexpr int SkypeCallStatus = 1093;
constexpr int SkypeUserMood = 1094;
constexpr int VersionCheck = 1098;
constexpr int VoiceEngineState = 1101;
constexpr int UpgradeProgress = 1102;
constexpr int RecordState = 1104;
constexpr int LanguageChanged = 1124;
constexpr int SoundEffectState = 1125;
constexpr int VoiceChangeSwitched = 1126;
constexpr int VoiceTestProgress = 1127;
constexpr int ForwardToMainWindowAlias = 1128;
constexpr int LibraryChanged = 1129;
constexpr int PlayerState = 1130;
constexpr int UpgradeCommand = 1131;
constexpr int ServerMessage = 1132;
constexpr int SoundDownloadCommand = 1133;
constexpr int InviteApp = 1135;
constexpr int MainWindowCommand = 4024;
constexpr int SkypeContactsFocused = 4027;

// wParam of copy-data messages: which kind of payload it carries.
constexpr int CopyDataRecordFileSaved = 19;
constexpr int CopyDataPartnerFileStart = 150;
constexpr int CopyDataPartnerFileDone = 151;
constexpr int CopyDataPartnerFileProgress = 152;
// A received file that did not arrive whole and was removed: "<handle> <path>".
constexpr int CopyDataPartnerFileFailed = 153;

// Byte count of a copy-data payload, terminating zero included.
constexpr int MinCopyDataBytes = 2;
constexpr int MaxCopyDataBytes = 99000;

} // namespace HubMessage
