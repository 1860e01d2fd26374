#include "platform/win32/Processes.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/InputBlock.h"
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

// Crash dialogs and critical-error boxes off for as long as one lives; the
// processes started meanwhile keep that mode. The mode is the whole
// program's, so the starts under way at once share one change of it.
class CrashDialogsOff {
public:
    CrashDialogsOff() {
        ::AcquireSRWLockExclusive(&lock_);
        if (holders_++ == 0) {
            previous_ = ::SetErrorMode(kMode);
            ::SetErrorMode(previous_ | kMode);
        }
        ::ReleaseSRWLockExclusive(&lock_);
    }
    CrashDialogsOff(const CrashDialogsOff&) = delete;
    CrashDialogsOff& operator=(const CrashDialogsOff&) = delete;
    ~CrashDialogsOff() {
        ::AcquireSRWLockExclusive(&lock_);
        if (--holders_ == 0) ::SetErrorMode(previous_);
        ::ReleaseSRWLockExclusive(&lock_);
    }

private:
    static constexpr UINT kMode = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
    static inline SRWLOCK lock_ = SRWLOCK_INIT;
    static inline int holders_ = 0;
    static inline UINT previous_ = 0;
};

}  // namespace

// One start of a program, done on a pool thread. The program's entry owns
// it and outlives it: the entries go only once their start is over.
struct ProgramLaunch {
    std::wstring commandLine;
    Text folder;
    WORD show = 0;
    UniqueHandle done;     // signalled once the start is over, either way
    UniqueHandle process;  // empty when it failed
    DWORD error = 0;

    void Run() {
        {
            // The child inherits the error mode: a crash in it ends it with
            // its exception code instead of waiting on a dialog or a debugger.
            const CrashDialogsOff noDialogs;
            StartedProcess started = StartWithNulHandles(nullptr, commandLine, AsWide(folder), 0, &show);
            process = std::move(started.process);
            error = started.error;
        }
        ::SetEvent(done.Get());
    }
};

namespace {

void CALLBACK RunLaunch(PTP_CALLBACK_INSTANCE, void* context) {
    static_cast<ProgramLaunch*>(context)->Run();
}

}  // namespace

Processes::Processes() = default;

Processes::~Processes() {
    // A pool thread may still be starting one.
    for (const auto& [id, program] : programs_) {
        if (program.launch) ::WaitForSingleObject(program.launch->done.Get(), INFINITE);
    }
}

ProgramId Processes::StartProgram(const Text& commandLine, int showState) {
    auto launch = std::make_unique<ProgramLaunch>();
    launch->commandLine.assign(AsWide(commandLine), commandLine.size());
    launch->folder = SystemFolderW();
    launch->show = static_cast<WORD>(showState);
    launch->done.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!launch->done) ThrowLastError("CreateEventW");
    if (!::TrySubmitThreadpoolCallback(RunLaunch, launch.get(), nullptr)) {
        // Without a pool thread the start is done here, and fails here.
        launch->Run();
        if (!launch->process) ThrowError("CreateProcessW", launch->error);
    }
    const ProgramId id = nextProgram_++;
    programs_[id] = Program{std::move(launch), UniqueHandle()};
    return id;
}

void Processes::AnswerMessages() {
    WindowHost* host = host_;
    if (host == nullptr) return;
    // Each look is a call to the wineserver under Wine; a walk over many
    // entries takes about a millisecond for each.
    const ULONGLONG now = ::GetTickCount64();
    if (now >= nextMessageLook_) {
        host->PumpMessages(true);
        nextMessageLook_ = ::GetTickCount64() + kMessageLookIntervalMs;
        nextSentMessageLook_ = ::GetTickCount64() + kSentMessageLookIntervalMs;
    } else if (now >= nextSentMessageLook_) {
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        nextSentMessageLook_ = now + kSentMessageLookIntervalMs;
    }
}

std::optional<ProgramEnd> Processes::WaitForFirstProgram(const std::vector<ProgramId>& programs,
                                                         std::uint32_t timeoutMs) {
    WindowHost* host = host_;
    // One slot of the wait is the message queue's.
    if (programs.empty() || programs.size() > MAXIMUM_WAIT_OBJECTS - 1) {
        ThrowError("MsgWaitForMultipleObjectsEx", ERROR_INVALID_PARAMETER);
    }
    // For each program its process, or while it is being started, the end
    // of its start.
    std::vector<HANDLE> processes;
    for (const ProgramId program : programs) {
        const auto found = programs_.find(program);
        if (found == programs_.end()) ThrowError("WaitForFirstProgram", ERROR_INVALID_HANDLE);
        const Program& known = found->second;
        processes.push_back(known.launch ? known.launch->done.Get() : known.process.Get());
    }
    const DWORD count = static_cast<DWORD>(processes.size());

    const ULONGLONG start = ::GetTickCount64();
    // A mere look leaves the window as it is; disabling it would repaint it,
    // and so would a window held from input for the whole run.
    HWND window = host != nullptr ? host->Window() : nullptr;
    std::optional<InputBlock> block;
    if (timeoutMs != 0 && window != nullptr && ::IsWindowEnabled(window)) block.emplace(window);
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
            // By id: a handler run during the wait may have changed the map.
            const auto found = programs_.find(programs[signalled]);
            if (found == programs_.end()) ThrowError("WaitForFirstProgram", ERROR_INVALID_HANDLE);
            Program& program = found->second;
            if (!program.launch) break;
            // Its start is over: a failed one is the program's end, a
            // started program is waited for from now on.
            if (!program.launch->process) {
                const DWORD error = program.launch->error;
                programs_.erase(found);
                return ProgramEnd{programs[signalled], 0, ErrorOf("CreateProcessW", error)};
            }
            program.process = std::move(program.launch->process);
            program.launch.reset();
            processes[signalled] = program.process.Get();
            continue;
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
    return ProgramEnd{ended, exitCode, std::nullopt};
}

std::uint64_t Processes::ReadClock() {
    return ::GetTickCount64();
}

std::uint32_t Processes::GetLogicalProcessorCount() {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    return std::max<DWORD>(system.dwNumberOfProcessors, 1);
}

}  // namespace pelnor::win32
