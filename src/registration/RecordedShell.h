#pragma once

#include "platform/Shell.h"
#include "registration/ExitCode.h"
#include "registration/RunLog.h"

namespace pelnor {

// The shell as a start with a log, or without a window, has it: every message
// goes into the log, and a silent start neither shows one nor waits on
// anything; the end is logged with the exit code of its mode.
class RecordedShell final : public Shell {
public:
    RecordedShell(Shell& shell, RunLog& log, bool silent) : shell_(shell), log_(log), silent_(silent) {}

    bool IsSilent() const noexcept { return silent_; }
    // Another Pelnor is running, which a refusal to run then means.
    void NoteAnotherRunning() noexcept { anotherRunning_ = true; }

    Text GetApplicationTitle() override { return shell_.GetApplicationTitle(); }
    int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) override;
    std::int32_t GetMessageLineCapacity() override;
    void ProcessPendingMessages() override;
    void ShowWaitPointer(bool shown) override;
    void UnloadWindow() override;
    // The window's statuses: 0, or 1 for a failure or a refusal.
    [[noreturn]] void EndProgram(int exitStatus) override;

    [[noreturn]] void End(Outcome outcome);
    // The exit code of `outcome`, with the log's last line written.
    int Finish(Outcome outcome);
    // The same for one of the window's statuses.
    int FinishWithStatus(int exitStatus);

private:
    Shell& shell_;
    RunLog& log_;
    const bool silent_;
    bool anotherRunning_ = false;
};

}  // namespace pelnor
