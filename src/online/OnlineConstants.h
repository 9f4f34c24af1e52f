#pragma once

// Fixed texts of the link scheme that the language tables and the panels use.
namespace OnlineConstant {

constexpr const char* LinkPrefix = "kelvo?";
constexpr const char* MailSubject = "Quorvix";
constexpr const char* SkypeArgument = "skype";

} // namespace OnlineConstant
