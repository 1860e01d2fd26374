#pragma once

#include <windows.h>

#include <string>

#include "platform/Platform.h"

namespace pelnor::win32 {

// The system's own words for an error code, without the trailing line break.
Text SystemMessage(DWORD code);

[[noreturn]] void ThrowError(std::string operation, DWORD code);

// For a function that has just failed and set the thread's last error.
[[noreturn]] void ThrowLastError(std::string operation);

}  // namespace pelnor::win32
