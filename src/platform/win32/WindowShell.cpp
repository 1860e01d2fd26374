#include "platform/win32/WindowShell.h"

#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowGeometry.h"

namespace pelnor::win32 {

Text WindowShell::GetApplicationTitle() {
    return ToText(kApplicationTitle);
}

HWND WindowShell::RequireWindow(const char* operation) const {
    HWND window = host_ != nullptr ? host_->Window() : nullptr;
    if (window == nullptr) ThrowError(operation, ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

int WindowShell::ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) {
    // Before the window is shown the box stands alone: owned by a hidden
    // window it would get no taskbar button and could be lost behind others.
    HWND window = host_ != nullptr ? host_->Window() : nullptr;
    HWND owner = window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
    const int button = ::MessageBoxW(owner, AsWide(text), title.empty() ? kApplicationTitle : AsWide(title),
                                     style | MB_OK);
    if (button == 0) ThrowLastError("MessageBoxW");
    return button;
}

std::int32_t WindowShell::GetMessageLineCapacity() {
    return MessageLineCapacity(host_ != nullptr ? host_->Window() : nullptr);
}

void WindowShell::ProcessPendingMessages() {
    if (host_ != nullptr) host_->PumpMessages(false);
}

void WindowShell::ShowWaitPointer(bool shown) {
    HWND window = RequireWindow("ShowWaitPointer");
    host_->ShowWaitPointer(shown);
    heldInput_.reset();
    if (shown) heldInput_ = std::make_unique<InputBlock>(window);
}

void WindowShell::UnloadWindow() {
    if (!::DestroyWindow(RequireWindow("DestroyWindow"))) ThrowLastError("DestroyWindow");
}

void WindowShell::EndProgram(int exitStatus) {
    ::ExitProcess(static_cast<UINT>(exitStatus));
}

}  // namespace pelnor::win32
