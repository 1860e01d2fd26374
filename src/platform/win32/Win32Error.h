#pragma once

#include <windows.h>

#include <string>

#include "platform/PlatformError.h"

namespace pelnor::win32 {

// The system's own words for an error code, without the trailing line break.
Text SystemMessage(DWORD code);

// The failure of `operation` with the system's error `code`, in its words.
PlatformError ErrorOf(const char* operation, DWORD code);

// The operation's name is built into the error here, not at each of the
// many places that may fail.
[[noreturn]] void ThrowError(const char* operation, DWORD code);

// For a function that has just failed and set the thread's last error.
[[noreturn]] void ThrowLastError(const char* operation);

}  // namespace pelnor::win32
