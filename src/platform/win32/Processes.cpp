#include "platform/win32/Processes.h"

#include <string>
#include <utility>

#include "platform/win32/StartWithNulHandles.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

namespace {

Text SystemFolderW() {
    wchar_t folder[MAX_PATH + 1];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) ThrowLastError("GetSystemDirectoryW");
    return ToText(folder, length);
}

// The window takes no input while a started program is waited for, like the
// owner of a modal box; the focus comes back where it was.
class InputBlock {
public:
    explicit InputBlock(HWND window) : window_(window) {
        if (window_ == nullptr) return;
        focus_ = ::GetFocus();
        wasEnabled_ = !::EnableWindow(window_, FALSE);
    }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;
    ~InputBlock() {
        if (window_ == nullptr || !::IsWindow(window_)) return;
        if (wasEnabled_) ::EnableWindow(window_, TRUE);
        if (focus_ != nullptr && ::IsWindow(focus_)) ::SetFocus(focus_);
    }

private:
    HWND window_;
    HWND focus_ = nullptr;
    bool wasEnabled_ = false;
};

}  // namespace

ProgramId Processes::Start(const Text& commandLine, int showState) {
    const Text workingFolder = SystemFolderW();
    const WORD show = static_cast<WORD>(showState);
    StartedProcess started = StartWithNulHandles(nullptr, std::wstring(AsWide(commandLine), commandLine.size()),
                                                 AsWide(workingFolder), 0, &show);
    if (!started.process) ThrowLastError("CreateProcessW");
    // The id stays unique while its process handle is held.
    programs_[started.id] = std::move(started.process);
    return started.id;
}

std::optional<std::uint32_t> Processes::Wait(ProgramId program, std::uint32_t timeoutMs, WindowHost* host) {
    const auto found = programs_.find(program);
    if (found == programs_.end()) ThrowError("WaitForProgram", ERROR_INVALID_HANDLE);
    HANDLE process = found->second.Get();

    const ULONGLONG start = ::GetTickCount64();
    InputBlock block(host != nullptr ? host->Window() : nullptr);
    bool pumping = host != nullptr;
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG elapsed = ::GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        // After WM_QUIT the messages are left for the loop that ends on it.
        const DWORD result = pumping ? ::MsgWaitForMultipleObjectsEx(1, &process, remaining, QS_ALLINPUT,
                                                                     MWMO_INPUTAVAILABLE)
                                     : ::WaitForSingleObject(process, remaining);
        if (result == WAIT_OBJECT_0) break;
        if (result == WAIT_TIMEOUT) return std::nullopt;
        if (pumping && result == WAIT_OBJECT_0 + 1) {
            pumping = host->PumpMessages(true);
            continue;
        }
        ThrowLastError("MsgWaitForMultipleObjectsEx");
    }

    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process, &exitCode)) ThrowLastError("GetExitCodeProcess");
    // By id: a handler run during the wait may have changed the map.
    programs_.erase(program);
    return exitCode;
}

}  // namespace pelnor::win32
