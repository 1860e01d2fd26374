#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/Platform.h"
#include "platform/win32/ScreenScale.h"

namespace pelnor::win32 {

// List1's operations as the platform offers them, served by the list itself.
// Indexes the list does not hold throw PlatformError.
class EntryList {
public:
    virtual void AddEntry(const Text& text) = 0;
    virtual std::int16_t GetEntryCount() = 0;
    virtual Text GetEntryText(std::int16_t index) = 0;
    virtual void SetEntryText(std::int16_t index, const Text& text) = 0;
    virtual bool IsEntryTicked(std::int16_t index) = 0;
    virtual void SetEntryTicked(std::int16_t index, bool ticked) = 0;
    virtual std::int16_t GetTickedCount() = 0;
    virtual void ScrollEntryIntoView(std::int16_t index, std::int16_t keep) = 0;

protected:
    ~EntryList() = default;
};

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
