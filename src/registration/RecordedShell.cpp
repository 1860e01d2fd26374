#include "registration/RecordedShell.h"

#include <cstdlib>

#include "registration/RunReport.h"

namespace pelnor {

namespace {

// What MessageBoxW gives for its one button.
constexpr int kIdOk = 1;

}  // namespace

int RecordedShell::ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) {
    log_.Event(text);
    if (silent_) return kIdOk;
    return shell_.ShowMessageBox(text, style, title);
}

std::int32_t RecordedShell::GetMessageLineCapacity() {
    return silent_ ? kAssumedLineCapacity : shell_.GetMessageLineCapacity();
}

void RecordedShell::ProcessPendingMessages() {
    if (!silent_) shell_.ProcessPendingMessages();
}

void RecordedShell::ShowWaitPointer(bool shown) {
    if (!silent_) shell_.ShowWaitPointer(shown);
}

void RecordedShell::UnloadWindow() {
    if (!silent_) shell_.UnloadWindow();
}

// The compiler cannot see through the virtual call that EndProgram does not
// return.
void RecordedShell::EndProgram(int exitStatus) {
    shell_.EndProgram(FinishWithStatus(exitStatus));
    std::abort();
}

void RecordedShell::End(Outcome outcome) {
    shell_.EndProgram(Finish(outcome));
    std::abort();
}

int RecordedShell::Finish(Outcome outcome) {
    if (anotherRunning_ && outcome != Outcome::AllRegistered && outcome != Outcome::OnRequest) {
        outcome = Outcome::AlreadyRunning;
    }
    const int code = ExitCodeFor(outcome, silent_);
    log_.Finished(code);
    return code;
}

int RecordedShell::FinishWithStatus(int exitStatus) {
    return Finish(exitStatus == 0 ? Outcome::AllRegistered : Outcome::SomeFailed);
}

}  // namespace pelnor
