#include "platform/win32/Processes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Crash dialogs and critical-error boxes off for as long as it lives; the
// processes started meanwhile keep that mode.
class CrashDialogsOff {
public:
    CrashDialogsOff() : previous_(::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX)) {
        ::SetErrorMode(previous_ | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    }
    CrashDialogsOff(const CrashDialogsOff&) = delete;
    CrashDialogsOff& operator=(const CrashDialogsOff&) = delete;
    ~CrashDialogsOff() { ::SetErrorMode(previous_); }

private:
    UINT previous_;
};

}  // namespace

// The window takes no input while a started program is waited for, like the
// owner of a modal box; the focus comes back where it was.
class Processes::InputBlock {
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

Processes::Processes() = default;
Processes::~Processes() = default;

void Processes::HoldInput(HWND window) {
    heldInput_.reset();
    if (window != nullptr) heldInput_ = std::make_unique<InputBlock>(window);
}

ProgramId Processes::Start(const Text& commandLine, int showState) {
    const Text workingFolder = SystemFolderW();
    const WORD show = static_cast<WORD>(showState);
    StartedProcess started;
    {
        // The child inherits the error mode: a crash in it ends it with its
        // exception code instead of waiting on a dialog or a debugger.
        const CrashDialogsOff noDialogs;
        started = StartWithNulHandles(nullptr, std::wstring(AsWide(commandLine), commandLine.size()),
                                      AsWide(workingFolder), 0, &show);
    }
    if (!started.process) ThrowLastError("CreateProcessW");
    // The id stays unique while its process handle is held.
    programs_[started.id] = std::move(started.process);
    return started.id;
}

std::optional<ProgramEnd> Processes::WaitForFirst(const std::vector<ProgramId>& programs, std::uint32_t timeoutMs,
                                                  WindowHost* host) {
    // One slot of the wait is the message queue's.
    if (programs.empty() || programs.size() > MAXIMUM_WAIT_OBJECTS - 1) {
        ThrowError("MsgWaitForMultipleObjectsEx", ERROR_INVALID_PARAMETER);
    }
    std::vector<HANDLE> processes;
    for (const ProgramId program : programs) {
        const auto found = programs_.find(program);
        if (found == programs_.end()) ThrowError("WaitForFirstProgram", ERROR_INVALID_HANDLE);
        processes.push_back(found->second.Get());
    }
    const DWORD count = static_cast<DWORD>(processes.size());

    const ULONGLONG start = ::GetTickCount64();
    // A mere look leaves the window as it is; disabling it would repaint it.
    std::optional<InputBlock> block;
    if (timeoutMs != 0 && !heldInput_) block.emplace(host != nullptr ? host->Window() : nullptr);
    bool pumping = host != nullptr;
    DWORD signalled = 0;
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG elapsed = ::GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        // Each look at the queue paints what has changed since the last.
        // Under Wine a paint costs about as much for one entry as for many,
        // and the servers starting meanwhile need the same wineserver, so
        // between looks only messages sent by other threads, which wait for
        // their answer, are handled.
        const ULONGLONG now = ::GetTickCount64();
        const bool betweenLooks = pumping && now < nextMessageLook_;
        const DWORD pause = betweenLooks ? static_cast<DWORD>(nextMessageLook_ - now) : INFINITE;
        const DWORD timeout = std::min(remaining, pause);
        // After WM_QUIT the messages are left for the loop that ends on it.
        const DWORD result =
            !pumping ? ::WaitForMultipleObjects(count, processes.data(), FALSE, timeout)
            : betweenLooks ? ::MsgWaitForMultipleObjectsEx(count, processes.data(), timeout, QS_SENDMESSAGE, 0)
                           : ::MsgWaitForMultipleObjectsEx(count, processes.data(), timeout, QS_ALLINPUT,
                                                           MWMO_INPUTAVAILABLE);
        if (result < WAIT_OBJECT_0 + count) {
            signalled = result - WAIT_OBJECT_0;
            break;
        }
        if (result == WAIT_TIMEOUT) {
            if (remaining <= pause) return std::nullopt;
            continue;  // the next look is due
        }
        if (pumping && result == WAIT_OBJECT_0 + count) {
            if (betweenLooks) {
                MSG message;
                ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            } else {
                pumping = host->PumpMessages(true);
                nextMessageLook_ = ::GetTickCount64() + kMessageLookIntervalMs;
            }
            continue;
        }
        ThrowLastError("MsgWaitForMultipleObjectsEx");
    }

    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(processes[signalled], &exitCode)) ThrowLastError("GetExitCodeProcess");
    // By id: a handler run during the wait may have changed the map.
    const ProgramId ended = programs[signalled];
    programs_.erase(ended);
    return ProgramEnd{ended, exitCode};
}

}  // namespace pelnor::win32
