#pragma once

#include <cstdint>

#include "platform/PlatformError.h"

namespace pelnor {

// Message box styles in use.
enum MessageBoxStyle : std::uint32_t {
    kIconStop = 16,         // MB_ICONHAND
    kIconExclamation = 48,  // MB_ICONEXCLAMATION
    kIconInformation = 64,  // MB_ICONINFORMATION
};

// What the program shows and how it ends: its window's message boxes, wait
// pointer and message pump. A failure here is the program's own window
// failing, which nothing can go on from: the PlatformError is let through.
class Shell {
public:
    virtual ~Shell() = default;

    virtual Text GetApplicationTitle() = 0;
    // A modal box with one OK button; an empty title shows the application's.
    virtual int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) = 0;
    // How many lines of message-box text fit on the work area of the screen
    // that shows the window, the box's own frame, title and button left out.
    virtual std::int32_t GetMessageLineCapacity() = 0;
    // Handles the window's waiting messages.
    virtual void ProcessPendingMessages() = 0;
    // The wait pointer over the window while shown, which then takes no
    // input; the normal pointers otherwise.
    virtual void ShowWaitPointer(bool shown) = 0;
    virtual void UnloadWindow() = 0;
    // Ends the program at once with the given exit status; nothing after the
    // call runs.
    [[noreturn]] virtual void EndProgram(int exitStatus) = 0;
};

}  // namespace pelnor
