#pragma once

#include <windows.h>

#include "platform/win32/WindowHost.h"

namespace pelnor {

// Handles the waiting messages, dropping input when asked; false when
// WM_QUIT came (it is posted again for the loop that owns it). Tab and
// Shift+Tab move the focus among the controls of the host's window.
bool PumpMessages(const win32::WindowHost& host, bool dropInput);

// Runs until WM_QUIT and gives its exit code; Tab moves the focus among the
// controls of the host's window, while there is one.
int RunMessageLoop(const win32::WindowHost& host);

}  // namespace pelnor
