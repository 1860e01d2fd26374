#include "registration/RegistrationRun.h"

#include <optional>
#include <string>
#include <vector>

#include "registration/ComponentFile.h"
#include "registration/Decimal.h"
#include "registration/Diagnosis.h"

namespace pelnor {

namespace {

const Text kNothingTicked = u"No OCX Components selected.";
const Text kDoneMark = u"\t Done";
const Text kFailedMark = u"\t Failed";

// Windows' codes for a write refused for lack of rights.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorPrivilegeNotHeld = 1314;

// How an entry's registration came out, as far as its copy is concerned.
enum class Settled { Registered, Failed, NotStarted, StillRunning };

struct Outcome {
    std::int16_t position = 0;
    Text name;  // the entry's text, read once when the walk reached it
    std::optional<Text> failure;
    bool marked = false;
    bool present = false;     // a file of that name was in the system folder before the run
    bool copied = false;      // this run put the file there
    bool copyDenied = false;  // the copy failed for lack of rights
    std::optional<std::uint32_t> exitCode;
    // For the log: what became of the copy and of the server.
    bool copyMade = false;
    Text notCopiedWhy;
    ServerDone server = ServerDone::None;
    std::uint64_t serverMs = 0;
};

// Adds to a reason, which may end in a system message with its full stop.
void AddNote(Text& reason, Text note) {
    if (reason.empty() || reason.back() != u'.') {
        reason += u"; " + note;
        return;
    }
    if (note[0] >= u'a' && note[0] <= u'z') note[0] = static_cast<char16_t>(note[0] - u'a' + u'A');
    reason += u" " + note;
    if (note.back() != u'.') reason += u'.';
}

// One walk over the list: for each ticked entry the delivered file is checked,
// its presence in the system folder looked up, the file copied where absent
// and its server started; each server's end settles its entry.
class Walk {
public:
    Walk(const RunSeams& seams, const Text& strAppDir, const Text& strSysDir, std::uint32_t serverTimeoutMs)
        : seams_(seams), strAppDir_(strAppDir), strSysDir_(strSysDir), diagnosis_(seams.files, strSysDir),
          pool_(seams.servers, serverTimeoutMs, [this](const ServerEnd& end) { Settle(end); }) {}

    RunSummary Run();

private:
    void Handle(std::int16_t position);
    // Whether a file of the entry's name is in the system folder. One that
    // cannot be looked up counts as absent: the copy never overwrites.
    bool IsPresent(const Outcome& outcome);
    // Reads the delivered file's headers; false, with the entry failed, when
    // it cannot be registered here and so must not be copied.
    bool CheckDelivered(Outcome& outcome);
    void Copy(Outcome& outcome);
    void Settle(const ServerEnd& end);
    // Removes this run's copy when its registration failed, so that the
    // system folder is as it was; a file that was there before stays.
    void TakeBack(Outcome& outcome, Settled settled);
    // Notes a registered file that was there before the run and is older
    // than the delivered one.
    void NoteOlderKept(const Outcome& outcome);

    // Every failure of an entry comes here: the first reason holds.
    static void Fail(Outcome& outcome, Text reason);
    void Mark(Outcome& outcome);
    // Writes the entry's line in the log, once its outcome is known.
    void Record(const Outcome& outcome);
    // The list follows the run: the entry in hand, and each entry as it is
    // marked, are brought into sight.
    void Show(const Outcome& outcome);
    RunSummary Summary();

    Text Delivered(const Outcome& outcome) const { return strAppDir_ + u"OCX\\" + outcome.name; }
    Text InSystemFolder(const Outcome& outcome) const { return strSysDir_ + outcome.name; }

    const RunSeams& seams_;
    const Text& strAppDir_;
    const Text& strSysDir_;
    LoadDiagnosis diagnosis_;
    std::vector<Outcome> outcomes_;
    std::vector<ReportLine> keptOlder_;
    // The position of the entry being handled, while the walk is on one; after
    // the walk, that of the last one it handled, which the view then keeps in
    // sight with the servers that are still running.
    std::optional<std::int16_t> inHand_;
    ServerPool pool_;
};

void Walk::Fail(Outcome& outcome, Text reason) {
    if (!outcome.failure) outcome.failure = std::move(reason);
}

void Walk::Show(const Outcome& outcome) {
    // The entry in hand is shown with the oldest that still waits for its
    // mark, and a mark with the entry in hand: neither takes the other out
    // of sight, and the view moves only every few entries, each move being
    // a repaint of the list.
    std::int16_t keep = outcome.position;
    const auto oldest = pool_.Oldest();
    if (inHand_ == outcome.position && oldest) {
        keep = outcomes_[*oldest].position;
    } else if (inHand_) {
        keep = *inHand_;
    }
    seams_.entries.ScrollEntryIntoView(outcome.position, keep);
}

void Walk::Record(const Outcome& outcome) {
    if (seams_.log == nullptr) return;
    ComponentRecord record;
    record.name = outcome.name;
    record.copy = outcome.present ? CopyDone::AlreadyThere
                  : outcome.copied ? CopyDone::Copied
                  : outcome.copyMade ? CopyDone::TakenBack
                                     : CopyDone::NotCopied;
    record.notCopiedWhy = outcome.notCopiedWhy;
    record.server = outcome.server;
    record.exitCode = outcome.exitCode.value_or(0);
    record.serverMs = outcome.serverMs;
    record.failure = outcome.failure;
    seams_.log->Component(record);
}

void Walk::Mark(Outcome& outcome) {
    outcome.marked = true;
    Show(outcome);
    seams_.entries.SetEntryText(outcome.position, outcome.name + (outcome.failure ? kFailedMark : kDoneMark));
}

bool Walk::IsPresent(const Outcome& outcome) {
    try {
        return !seams_.files.FirstMatchingFile(InSystemFolder(outcome), kPresenceMask).empty();
    } catch (const PlatformError&) {
        return false;
    }
}

bool Walk::CheckDelivered(Outcome& outcome) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = seams_.files.ReadFileBytes(Delivered(outcome));
    } catch (const PlatformError& error) {
        Fail(outcome, u"the delivered file could not be read: " + ReasonOf(error));
        outcome.notCopiedWhy = *outcome.failure;
        return false;
    }
    if (const auto problem = ComponentKindProblem(InspectComponentFile(bytes).kind)) {
        Fail(outcome, *problem);
        outcome.notCopiedWhy = *problem;
        return false;
    }
    return true;
}

void Walk::Copy(Outcome& outcome) {
    try {
        seams_.files.CopyFileTo(Delivered(outcome), InSystemFolder(outcome));
        outcome.copied = true;
        outcome.copyMade = true;
    } catch (const PlatformError& error) {
        outcome.notCopiedWhy = u"the copy into the system folder failed: " + ReasonOf(error);
        Fail(outcome, outcome.notCopiedWhy);
        outcome.copyDenied = error.Code() == kErrorAccessDenied || error.Code() == kErrorPrivilegeNotHeld;
    }
}

void Walk::Settle(const ServerEnd& end) {
    Outcome& outcome = outcomes_[end.entry];
    outcome.serverMs = end.ranMs;
    Settled settled = Settled::Failed;
    switch (end.kind) {
        case ServerEnd::Kind::Exited:
            outcome.server = ServerDone::Ended;
            outcome.exitCode = end.exitCode;
            if (end.exitCode == 0) {
                settled = outcome.failure ? Settled::Failed : Settled::Registered;
            } else {
                std::optional<Text> cause;
                if (end.exitCode == kExitNotLoaded && !outcome.failure) cause = diagnosis_.CauseFor(outcome.name);
                Fail(outcome, cause ? *cause : DescribeServerExitCode(end.exitCode));
            }
            break;
        case ServerEnd::Kind::NotStarted:
            Fail(outcome, u"its registration server could not be started: " + ReasonOf(*end.error));
            outcome.server = ServerDone::NotStarted;
            settled = Settled::NotStarted;
            break;
        case ServerEnd::Kind::StillRunning:
            Fail(outcome, u"its registration server did not end within " + DecimalText(pool_.TimeoutMs() / 1000) +
                              u" seconds and is still running");
            outcome.server = ServerDone::StillRunning;
            settled = Settled::StillRunning;
            break;
        case ServerEnd::Kind::Lost:
            Fail(outcome, u"its registration server could not be followed: " + ReasonOf(*end.error));
            outcome.server = ServerDone::Lost;
            settled = Settled::StillRunning;
            break;
    }
    TakeBack(outcome, settled);
    if (settled == Settled::Registered) NoteOlderKept(outcome);
    if (!outcome.marked) Mark(outcome);
    Record(outcome);
}

void Walk::TakeBack(Outcome& outcome, Settled settled) {
    if (!outcome.copied || !outcome.failure || settled == Settled::Registered) return;
    if (settled == Settled::StillRunning) {
        AddNote(*outcome.failure, u"its copy stays in the system folder, as the server may still be using it");
        return;
    }
    try {
        seams_.files.DeleteFileAt(InSystemFolder(outcome));
        outcome.copied = false;
    } catch (const PlatformError& error) {
        AddNote(*outcome.failure, u"its copy could not be removed from the system folder: " + ReasonOf(error));
    }
}

void Walk::NoteOlderKept(const Outcome& outcome) {
    if (!outcome.present) return;
    const auto versionOf = [&](const Text& path) -> std::optional<FileVersion> {
        try {
            return InspectComponentFile(seams_.files.ReadFileBytes(path)).version;
        } catch (const PlatformError&) {
            return std::nullopt;
        }
    };
    // Without a version there, nothing can be older: the delivered file need
    // not be read.
    const std::optional<FileVersion> there = versionOf(InSystemFolder(outcome));
    if (!there) return;
    if (const auto note = OlderVersionNote(there, versionOf(Delivered(outcome)))) {
        keptOlder_.push_back(ReportLine{outcome.name, *note});
    }
}

void Walk::Handle(std::int16_t position) {
    const std::size_t index = outcomes_.size();
    outcomes_.emplace_back();
    Outcome& outcome = outcomes_[index];
    outcome.position = position;
    outcome.name = seams_.entries.GetEntryText(position);
    inHand_ = position;
    Show(outcome);

    outcome.present = IsPresent(outcome);
    if (!outcome.present) {
        // A file that cannot work is neither copied nor given to a server.
        if (!CheckDelivered(outcome)) {
            Mark(outcome);
            Record(outcome);
            return;
        }
        Copy(outcome);
    }
    pool_.Start(RegistrationCommandLine(strSysDir_, outcome.name), index);
    // An entry whose outcome is already settled shows it now; the others
    // when their server ends.
    if (outcome.failure && !outcome.marked) Mark(outcome);
}

RunSummary Walk::Run() {
    const std::int16_t count = seams_.entries.GetEntryCount();
    for (std::int16_t position = 0; position < count; ++position) {
        if (seams_.entries.IsEntryTicked(position)) Handle(position);
    }
    pool_.Drain();
    return Summary();
}

RunSummary Walk::Summary() {
    RunSummary summary;
    summary.selected = outcomes_.size();
    summary.keptOlder = keptOlder_;
    bool registrationRefused = false;
    for (const auto& outcome : outcomes_) {
        if (!outcome.failure) continue;
        summary.failures.push_back(ReportLine{outcome.name, *outcome.failure});
        summary.rightsAdvice = summary.rightsAdvice || outcome.copyDenied;
        registrationRefused = registrationRefused || outcome.exitCode == kExitRegisterFailed;
    }
    // A failed DllRegisterServer in a process without full rights is most
    // likely a registry write refused; where elevation cannot be told, there
    // is nothing to advise.
    if (!summary.rightsAdvice && registrationRefused) {
        try {
            summary.rightsAdvice = !seams_.system.IsProcessElevated();
        } catch (const PlatformError&) {
        }
    }
    return summary;
}

// Ends the program for a close or "Exit" that waited for the Click.
void EndOnRequest(Shell& shell) {
    shell.UnloadWindow();
    shell.EndProgram(kExitOnRequest);
}

}  // namespace

Text RegistrationCommandLine(const Text& strSysDir, const Text& name) {
    // Windows file names cannot hold a double quote, so quoting is enough.
    return u"\"" + strSysDir + u"regsvr32.exe\" /s \"" + strSysDir + name + u"\"";
}

RunSummary RegisterTickedEntries(const RunSeams& seams, const Text& strAppDir, const Text& strSysDir,
                                 std::uint32_t serverTimeoutMs) {
    return Walk(seams, strAppDir, strSysDir, serverTimeoutMs).Run();
}

void FinishRun(Shell& shell, const RunSummary& summary) {
    std::int32_t lineCapacity = kAssumedLineCapacity;
    // Only component lines can make the message too tall for the screen.
    if (!summary.failures.empty() || !summary.keptOlder.empty()) {
        try {
            lineCapacity = shell.GetMessageLineCapacity();
        } catch (const PlatformError&) {
            // The screen could not be measured.
        }
    }
    shell.ShowMessageBox(ClosingMessage(summary, lineCapacity),
                         summary.failures.empty() ? kIconInformation : kIconExclamation,
                         shell.GetApplicationTitle());
    shell.UnloadWindow();
    shell.EndProgram(summary.failures.empty() ? kExitAllRegistered : kExitSomeFailed);
}

void Command1Click(RunStage& stage, Shell& shell, const RunSeams& seams, const Text& strAppDir,
                   const Text& strSysDir, std::uint32_t serverTimeoutMs) {
    if (stage.Current() != RunStage::Step::None) return;
    RunStage::Hold click(stage);

    shell.ProcessPendingMessages();
    if (stage.EndRequested()) EndOnRequest(shell);
    click.PastTheYield();

    if (seams.entries.GetTickedCount() == 0) {
        shell.ShowMessageBox(kNothingTicked, kIconExclamation, Text());
        if (stage.EndRequested()) EndOnRequest(shell);
        return;
    }

    // The window takes no input while the entries are handled, and says so
    // with the wait pointer; the outcome is shown with the normal ones.
    shell.ShowWaitPointer(true);
    const RunSummary summary = RegisterTickedEntries(seams, strAppDir, strSysDir, serverTimeoutMs);
    shell.ShowWaitPointer(false);
    FinishRun(shell, summary);
}

}  // namespace pelnor
