#pragma once

#include <functional>

namespace TestSupport {

// Runs the event loop until the condition holds (true) or the time is up (false).
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000);

} // namespace TestSupport
