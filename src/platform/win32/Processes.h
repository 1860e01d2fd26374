#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Servers.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WindowHost.h"

namespace pelnor::win32 {

struct ProgramLaunch;

// The programs started by StartProgram, each held by its process handle
// until it has been waited for to its end.
class Processes final : public Servers {
public:
    Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;
    ~Processes() override;

    // The window that the waits keep painting, from now on; nullptr for none.
    void AttachWindow(WindowHost* host) noexcept { host_ = host; }

    // Started with the system folder as its working folder, the NUL device
    // as its standard handles and no other handle inherited, and with crash
    // dialogs off. The start is done on a pool thread, so that starts
    // overlap: under Wine one returns only once the new process runs, and
    // one after another they would bound a run. A start that fails there is
    // reported by the wait.
    ProgramId StartProgram(const Text& commandLine, int showState) override;
    // While a window is attached, it keeps painting but takes no input
    // meanwhile (a timeout of 0 leaves it as it is).
    std::optional<ProgramEnd> WaitForFirstProgram(const std::vector<ProgramId>& programs,
                                                  std::uint32_t timeoutMs) override;
    std::uint64_t ReadClock() override;
    std::uint32_t GetLogicalProcessorCount() override;
    // Handles the messages that wait as a wait does, with no program to wait
    // for: messages sent by other threads every few milliseconds, the whole
    // queue as often as a wait looks at it.
    void AnswerMessages() override;

    // How long a wait watches only the programs after it has handled the
    // window's messages.
    static constexpr ULONGLONG kMessageLookIntervalMs = 200;
    static constexpr ULONGLONG kSentMessageLookIntervalMs = 20;

private:
    // A program while it is being started, then by its process.
    struct Program {
        std::unique_ptr<ProgramLaunch> launch;
        UniqueHandle process;
    };

    std::map<ProgramId, Program> programs_;
    ProgramId nextProgram_ = 1;
    WindowHost* host_ = nullptr;
    ULONGLONG nextMessageLook_ = 0;
    ULONGLONG nextSentMessageLook_ = 0;
};

}  // namespace pelnor::win32
