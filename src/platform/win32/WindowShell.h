#pragma once

#include <windows.h>

#include <memory>

#include "platform/Shell.h"
#include "platform/win32/InputBlock.h"
#include "platform/win32/WindowHost.h"

namespace pelnor::win32 {

// The program's caption, and the title of its message boxes.
inline constexpr wchar_t kApplicationTitle[] = L"Pelnor";

// The shell of the window attached with AttachWindow: its message boxes, its
// pointer and its messages. Before a window is attached, and after it is
// gone, a message box stands alone.
class WindowShell final : public Shell {
public:
    void AttachWindow(WindowHost* host) noexcept { host_ = host; }

    Text GetApplicationTitle() override;
    int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) override;
    std::int32_t GetMessageLineCapacity() override;
    void ProcessPendingMessages() override;
    void ShowWaitPointer(bool shown) override;
    void UnloadWindow() override;
    [[noreturn]] void EndProgram(int exitStatus) override;

private:
    // The window itself; throws PlatformError while there is none.
    HWND RequireWindow(const char* operation) const;

    WindowHost* host_ = nullptr;
    // Held for the whole run rather than blocked and freed for each wait:
    // each block moves the focus away and back, which repaints its control.
    std::unique_ptr<InputBlock> heldInput_;
};

}  // namespace pelnor::win32
