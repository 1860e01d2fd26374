#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/EntryList.h"
#include "platform/Platform.h"
#include "platform/win32/ScreenScale.h"

namespace pelnor::win32 {

// What the platform's window runtime services need of the window, which owns
// its controls and its message pump. The platform keeps no window handle of
// its own.
class WindowHost {
public:
    // nullptr while the window is not made, and again once it is destroyed.
    virtual HWND Window() const noexcept = 0;
    // One of the window's controls; throws PlatformError while there is none.
    virtual HWND ControlWindow(Control control) const = 0;
    virtual EntryList& List1() = 0;
    virtual const ScreenScale& Scale() const noexcept = 0;
    // Handles the waiting messages, dropping input when asked; false when
    // WM_QUIT came (it is posted again for the loop that owns it).
    virtual bool PumpMessages(bool dropInput) = 0;
    // The wait pointer over the whole window while shown.
    virtual void ShowWaitPointer(bool shown) = 0;

protected:
    ~WindowHost() = default;
};

}  // namespace pelnor::win32
