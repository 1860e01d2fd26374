#pragma once

#include <windows.h>

namespace pelnor::win32 {

// What the shell and the servers' waits need of the window, which owns its
// controls and its message pump. The platform keeps no window handle of its
// own.
class WindowHost {
public:
    // nullptr while the window is not made, and again once it is destroyed.
    virtual HWND Window() const noexcept = 0;
    // Handles the waiting messages, dropping input when asked; false when
    // WM_QUIT came (it is posted again for the loop that owns it).
    virtual bool PumpMessages(bool dropInput) = 0;
    // The wait pointer over the whole window while shown.
    virtual void ShowWaitPointer(bool shown) = 0;

protected:
    ~WindowHost() = default;
};

}  // namespace pelnor::win32
