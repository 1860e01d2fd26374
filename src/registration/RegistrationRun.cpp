#include "registration/RegistrationRun.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileMatch.h"
#include "registration/ComponentFile.h"
#include "registration/Decimal.h"
#include "registration/Diagnosis.h"
#include "registration/Placement.h"
#include "registration/Startup.h"

namespace pelnor {

namespace {

const Text kNothingTicked = u"No OCX Components selected.";
const Text kDoneMark = u"\t Done";
const Text kFailedMark = u"\t Failed";
const Text kOutOfMemory = u"there was not enough memory to handle it";

// Windows' codes for a write refused for lack of rights, and for a file or
// folder that is not there.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorPrivilegeNotHeld = 1314;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;

// A delivered file that is not there, as against one that cannot be read.
bool IsMissing(const PlatformError& error) {
    return error.Code() == kErrorFileNotFound || error.Code() == kErrorPathNotFound;
}

// How a build's registration came out, as far as its copy is concerned.
enum class Settled { Registered, Failed, NotStarted, StillRunning };

// One build of an entry's component, on its way into its system folder.
struct Delivery {
    Build build = Build::Delivered;
    bool withX64Build = false;  // the entry has both builds
    // The system folder it goes to; none for a build refused outright.
    std::optional<Placement> placement;
    std::optional<Text> failure;
    bool present = false;        // a file of that name was in its system folder before the run
    bool copied = false;         // this run put the file there
    bool copyDenied = false;     // the copy failed for lack of rights
    bool serverRunning = false;
    std::optional<std::uint32_t> exitCode;
    // For the log: what became of the copy and of the server.
    bool copyMade = false;
    Text notCopiedWhy;
    ServerDone server = ServerDone::None;
    std::uint64_t serverMs = 0;
    // The delivered file's bytes, where the look for the build read them
    // already; handed to its check and copy, and dropped there.
    std::optional<std::vector<std::uint8_t>> readAhead;

    Text Tag() const { return BuildTag(build, placement && placement->wide, withX64Build); }
};

Delivery DeliveryOf(Build build, bool withX64Build) {
    Delivery delivery;
    delivery.build = build;
    delivery.withX64Build = withX64Build;
    return delivery;
}

struct Outcome {
    std::int16_t position = 0;
    Text name;  // the entry's text, read once when the walk reached it
    bool marked = false;
    std::vector<Delivery> deliveries;

    bool Failed() const {
        return std::any_of(deliveries.begin(), deliveries.end(), [](const Delivery& d) { return d.failure; });
    }
    // Every build is registered or has failed: the entry can show its mark.
    bool Decided() const {
        return std::all_of(deliveries.begin(), deliveries.end(), [](const Delivery& d) {
            return d.failure || (!d.serverRunning && d.exitCode);
        });
    }
};

// A server in the pool is known by its entry and build.
constexpr std::size_t kBuildsPerEntry = 2;

// For the second of two names that Windows takes for one file.
Text TwinReason(const Text& first) {
    return u"differs from " + first + u" only in letter case, and Windows takes the two for one file";
}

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

// One walk over the list: for each ticked entry its builds are found, each
// delivered file checked for the system folder it goes to, its presence
// there looked up, the file copied where absent and its server started; each
// server's end settles its build, and an entry whose builds are all settled
// shows its mark.
class Walk {
public:
    Walk(const RunSeams& seams, const Text& strAppDir, const Text& strSysDir, std::uint32_t serverTimeoutMs)
        : seams_(seams), strAppDir_(strAppDir), strSysDir_(strSysDir), diagnosis_(seams.files),
          pool_(seams.servers, serverTimeoutMs, [this](const ServerEnd& end) { Settle(end); }) {}

    RunSummary Run();

private:
    // Which Windows this is, read once: it decides which system folder each
    // build goes to.
    void ReadWindowsMachine();
    void Handle(std::int16_t position);
    // Why a listed name cannot be handled at all; nothing when it can.
    std::optional<Text> NameProblem(const Text& name);
    // The entry's work ran out of memory: its builds not yet given to a
    // server fail, and their copies are taken back.
    void FailForMemory(std::size_t index);
    // The builds an entry delivers: its file in OCX\, and its 64-bit build
    // in OCX\x64\ where this Windows takes one.
    void FindBuilds(Outcome& outcome);
    // Takes one build to its system folder and starts its server.
    void Deliver(std::size_t index, std::size_t build);
    // The stored name of the file of the entry's name in the build's system
    // folder; empty when there is none. One that cannot be looked up counts
    // as absent: the copy never overwrites.
    Text FoundInSystemFolder(const Outcome& outcome, const Placement& placement);
    // Copies the bytes that were checked, and only those.
    void Copy(const Outcome& outcome, Delivery& delivery, const std::vector<std::uint8_t>& checked);
    void Settle(const ServerEnd& end);
    // Removes this run's copy when its registration failed, so that the
    // system folder is as it was; a file that was there before stays.
    void TakeBack(const Outcome& outcome, Delivery& delivery, Settled settled);
    // Notes a registered file that was there before the run and is older
    // than the delivered one.
    void NoteOlderKept(const Outcome& outcome, const Delivery& delivery);

    // Every failure of a build comes here: the first reason holds.
    static void Fail(Delivery& delivery, Text reason);
    // Fails a build that nothing is copied or started for, and logs it.
    void Refuse(const Outcome& outcome, Delivery& delivery, const Text& reason);
    void Mark(Outcome& outcome);
    // Writes the build's line in the log, once its outcome is known.
    void Record(const Outcome& outcome, const Delivery& delivery);
    // The list follows the run: the entry in hand, and each entry as it is
    // marked, are brought into sight.
    void Show(const Outcome& outcome);
    RunSummary Summary();

    Text Delivered(const Outcome& outcome, const Delivery& delivery) const {
        return strAppDir_ + u"OCX\\" + (delivery.build == Build::X64 ? kX64Folder : Text()) + outcome.name;
    }
    static Text InSystemFolder(const Outcome& outcome, const Delivery& delivery) {
        return delivery.placement->folder + outcome.name;
    }

    const RunSeams& seams_;
    const Text& strAppDir_;
    const Text& strSysDir_;
    LoadDiagnosis diagnosis_;
    WindowsMachine windows_;
    Text windowsFolder_;  // with its "\"; empty while not needed or unknown
    std::vector<Outcome> outcomes_;
    std::vector<ReportLine> keptOlder_;
    // The first entry's name for each name with its letter case folded.
    std::map<Text, Text> firstOfName_;
    // This run's copies, by their paths as made.
    std::set<Text> copiedPaths_;
    // The position of the entry being handled, while the walk is on one; after
    // the walk, that of the last one it handled, which the view then keeps in
    // sight with the servers that are still running.
    std::optional<std::int16_t> inHand_;
    ServerPool pool_;
};

void Walk::Fail(Delivery& delivery, Text reason) {
    if (!delivery.failure) delivery.failure = std::move(reason);
}

void Walk::Refuse(const Outcome& outcome, Delivery& delivery, const Text& reason) {
    Fail(delivery, reason);
    delivery.notCopiedWhy = reason;
    Record(outcome, delivery);
}

void Walk::Show(const Outcome& outcome) {
    // The entry in hand is shown with the oldest that still waits for its
    // mark, and a mark with the entry in hand: neither takes the other out
    // of sight, and the view moves only every few entries, each move being
    // a repaint of the list.
    std::int16_t keep = outcome.position;
    const auto oldest = pool_.Oldest();
    if (inHand_ == outcome.position && oldest) {
        keep = outcomes_[*oldest / kBuildsPerEntry].position;
    } else if (inHand_) {
        keep = *inHand_;
    }
    seams_.entries.ScrollEntryIntoView(outcome.position, keep);
}

void Walk::Record(const Outcome& outcome, const Delivery& delivery) {
    if (seams_.log == nullptr) return;
    ComponentRecord record;
    record.name = outcome.name;
    record.build = delivery.Tag();
    if (delivery.placement) record.folder = FolderWords(*delivery.placement);
    record.copy = delivery.present  ? CopyDone::AlreadyThere
                  : delivery.copied ? CopyDone::Copied
                  : delivery.copyMade ? CopyDone::TakenBack
                                      : CopyDone::NotCopied;
    record.notCopiedWhy = delivery.notCopiedWhy;
    record.server = delivery.server;
    record.exitCode = delivery.exitCode.value_or(0);
    record.serverMs = delivery.serverMs;
    record.failure = delivery.failure;
    seams_.log->Component(record);
}

void Walk::Mark(Outcome& outcome) {
    outcome.marked = true;
    Show(outcome);
    seams_.entries.SetEntryText(outcome.position, outcome.name + (outcome.Failed() ? kFailedMark : kDoneMark));
}

void Walk::ReadWindowsMachine() {
    try {
        windows_.native = seams_.system.GetNativeMachine();
    } catch (const PlatformError& error) {
        windows_.unknownBecause = ReasonOf(error);
        return;
    }
    if (windows_.native == kNativeI386) return;
    // The 64-bit system folder is reached through the Windows folder.
    try {
        windowsFolder_ = WithTrailingBackslash(seams_.files.GetWindowsFolder());
    } catch (const PlatformError& error) {
        windows_.native.reset();
        windows_.unknownBecause = u"the Windows folder could not be read: " + ReasonOf(error);
    }
}

void Walk::FindBuilds(Outcome& outcome) {
    bool withX64Build = false;
    std::optional<std::vector<std::uint8_t>> x64Bytes;
    if (LooksForX64Builds(windows_)) {
        try {
            x64Bytes = seams_.files.ReadFileBytes(strAppDir_ + u"OCX\\" + kX64Folder + outcome.name);
            withX64Build = true;
        } catch (const PlatformError& error) {
            // One that is there but cannot be read fails when it is delivered.
            withX64Build = !IsMissing(error);
        }
    }
    outcome.deliveries.push_back(DeliveryOf(Build::Delivered, withX64Build));
    if (withX64Build) {
        outcome.deliveries.push_back(DeliveryOf(Build::X64, true));
        outcome.deliveries.back().readAhead = std::move(x64Bytes);
    }
}

Text Walk::FoundInSystemFolder(const Outcome& outcome, const Placement& placement) {
    try {
        return seams_.files.FirstMatchingFile(placement.folder + outcome.name, kPresenceMask);
    } catch (const PlatformError&) {
        return {};
    }
}

void Walk::Copy(const Outcome& outcome, Delivery& delivery, const std::vector<std::uint8_t>& checked) {
    try {
        seams_.files.CopyFileTo(Delivered(outcome, delivery), InSystemFolder(outcome, delivery), checked);
        delivery.copied = true;
        delivery.copyMade = true;
        copiedPaths_.insert(InSystemFolder(outcome, delivery));
    } catch (const PlatformError& error) {
        delivery.notCopiedWhy = u"the copy into " + FolderWords(*delivery.placement) + u" failed: " + ReasonOf(error);
        Fail(delivery, delivery.notCopiedWhy);
        delivery.copyDenied = error.Code() == kErrorAccessDenied || error.Code() == kErrorPrivilegeNotHeld;
    }
}

void Walk::Deliver(std::size_t index, std::size_t build) {
    Outcome& outcome = outcomes_[index];
    Delivery& delivery = outcome.deliveries[build];
    // The delivered file's headers say which system folder it goes to. A
    // delivered file that cannot be placed leaves the 32-bit one, where a
    // file of that name already there is registered as it is.
    PlaceDecision decision;
    // The bytes checked here are the bytes copied.
    std::vector<std::uint8_t> checked;
    try {
        if (delivery.readAhead) {
            checked = std::move(*delivery.readAhead);
            delivery.readAhead.reset();
        } else {
            checked = seams_.files.ReadFileBytes(Delivered(outcome, delivery));
        }
        decision = PlaceBuild(InspectComponentFile(checked), delivery.build, delivery.withX64Build, windows_,
                              strSysDir_, windowsFolder_);
    } catch (const PlatformError& error) {
        // A missing file is named by its path beside Pelnor, where the user
        // looks for it.
        decision.refusal = IsMissing(error) ? Delivered(outcome, delivery).substr(strAppDir_.size()) + u" was not found"
                                   : u"the delivered file could not be read: " + ReasonOf(error);
    }
    delivery.placement = decision.placement;
    if (!delivery.placement && delivery.build == Build::Delivered) delivery.placement = NarrowPlacement(strSysDir_);
    if (!delivery.placement) {
        Refuse(outcome, delivery, decision.refusal);
        return;
    }

    // The file system may take two names for one that folded letters do
    // not: this run's own copy is never a file that was there.
    const Text found = FoundInSystemFolder(outcome, *delivery.placement);
    if (!found.empty() && copiedPaths_.count(delivery.placement->folder + found) != 0) {
        Refuse(outcome, delivery, TwinReason(found));
        return;
    }
    delivery.present = !found.empty();
    if (!delivery.present) {
        // A file that cannot work is neither copied nor given to a server.
        if (!decision.placement) {
            Refuse(outcome, delivery, decision.refusal);
            return;
        }
        Copy(outcome, delivery, checked);
    }
    delivery.serverRunning = true;
    pool_.Start(ServerCommandLine(*delivery.placement, outcome.name), index * kBuildsPerEntry + build);
}

void Walk::Settle(const ServerEnd& end) {
    Outcome& outcome = outcomes_[end.entry / kBuildsPerEntry];
    Delivery& delivery = outcome.deliveries[end.entry % kBuildsPerEntry];
    delivery.serverRunning = false;
    delivery.serverMs = end.ranMs;
    Settled settled = Settled::Failed;
    switch (end.kind) {
        case ServerEnd::Kind::Exited:
            delivery.server = ServerDone::Ended;
            delivery.exitCode = end.exitCode;
            if (end.exitCode == 0) {
                settled = delivery.failure ? Settled::Failed : Settled::Registered;
            } else {
                std::optional<Text> cause;
                if (end.exitCode == kExitNotLoaded && !delivery.failure) {
                    cause = diagnosis_.CauseFor(outcome.name, *delivery.placement);
                }
                Fail(delivery, cause ? *cause : DescribeServerExitCode(end.exitCode));
            }
            break;
        case ServerEnd::Kind::NotStarted:
            Fail(delivery, u"its registration server could not be started: " + ReasonOf(*end.error));
            delivery.server = ServerDone::NotStarted;
            settled = Settled::NotStarted;
            break;
        case ServerEnd::Kind::StillRunning:
            Fail(delivery, u"its registration server did not end within " + DecimalText(pool_.TimeoutMs() / 1000) +
                               u" seconds and is still running");
            delivery.server = ServerDone::StillRunning;
            settled = Settled::StillRunning;
            break;
        case ServerEnd::Kind::Lost:
            Fail(delivery, u"its registration server could not be followed: " + ReasonOf(*end.error));
            delivery.server = ServerDone::Lost;
            settled = Settled::StillRunning;
            break;
    }
    TakeBack(outcome, delivery, settled);
    if (settled == Settled::Registered) NoteOlderKept(outcome, delivery);
    if (!outcome.marked && outcome.Decided()) Mark(outcome);
    Record(outcome, delivery);
}

void Walk::TakeBack(const Outcome& outcome, Delivery& delivery, Settled settled) {
    if (!delivery.copied || !delivery.failure || settled == Settled::Registered) return;
    const Text folder = FolderWords(*delivery.placement);
    if (settled == Settled::StillRunning) {
        AddNote(*delivery.failure, u"its copy stays in " + folder + u", as the server may still be using it");
        return;
    }
    try {
        seams_.files.DeleteFileAt(InSystemFolder(outcome, delivery));
        delivery.copied = false;
    } catch (const PlatformError& error) {
        AddNote(*delivery.failure, u"its copy could not be removed from " + folder + u": " + ReasonOf(error));
    }
}

void Walk::NoteOlderKept(const Outcome& outcome, const Delivery& delivery) {
    if (!delivery.present) return;
    const auto versionOf = [&](const Text& path) -> std::optional<FileVersion> {
        try {
            return InspectComponentFile(seams_.files.ReadFileBytes(path)).version;
        } catch (const PlatformError&) {
            return std::nullopt;
        }
    };
    // Without a version there, nothing can be older: the delivered file need
    // not be read.
    const std::optional<FileVersion> there = versionOf(InSystemFolder(outcome, delivery));
    if (!there) return;
    if (const auto note = OlderVersionNote(there, versionOf(Delivered(outcome, delivery)))) {
        keptOlder_.push_back(ReportLine{outcome.name, *note, delivery.Tag()});
    }
}

std::optional<Text> Walk::NameProblem(const Text& name) {
    // Such a name would reach another file than the one listed: a path
    // outside the system folder, or a pattern for the presence test.
    for (const char16_t c : name) {
        if (!IsForbiddenInFileName(c)) continue;
        if (c < 0x20) return Text(u"its name holds a control character, which Windows does not allow in a file name");
        return u"its name holds \"" + Text(1, c) + u"\", which Windows does not allow in a file name";
    }
    // A case-sensitive folder, as under Wine, may deliver two names that
    // Windows takes for one file: the second would find the first one's copy.
    const auto [first, isFirst] = firstOfName_.try_emplace(FoldCase(name), name);
    if (!isFirst) return TwinReason(first->second);
    return std::nullopt;
}

void Walk::Handle(std::int16_t position) {
    const std::size_t index = outcomes_.size();
    outcomes_.emplace_back();
    Outcome& outcome = outcomes_[index];
    outcome.position = position;
    outcome.name = seams_.entries.GetEntryText(position);
    inHand_ = position;
    Show(outcome);

    if (const auto problem = NameProblem(outcome.name)) {
        // Nothing is read, copied or started for it.
        outcome.deliveries.push_back(DeliveryOf(Build::Delivered, false));
        Fail(outcome.deliveries.back(), *problem);
        outcome.deliveries.back().notCopiedWhy = *problem;
        Mark(outcome);
        Record(outcome, outcome.deliveries.back());
        return;
    }
    FindBuilds(outcome);
    for (std::size_t build = 0; build < outcome.deliveries.size(); ++build) Deliver(index, build);
    // An entry whose outcome is already settled shows it now; the others
    // when their servers end.
    if (outcome.Failed() && outcome.Decided() && !outcome.marked) Mark(outcome);
}

void Walk::FailForMemory(std::size_t index) {
    try {
        if (index >= outcomes_.size()) return;
        Outcome& outcome = outcomes_[index];
        if (outcome.marked) return;
        if (outcome.name.empty()) outcome.name = seams_.entries.GetEntryText(outcome.position);
        if (outcome.deliveries.empty()) outcome.deliveries.push_back(DeliveryOf(Build::Delivered, false));
        for (std::size_t build = 0; build < outcome.deliveries.size(); ++build) {
            Delivery& delivery = outcome.deliveries[build];
            // A server that was given the file decides its build's outcome.
            delivery.serverRunning = pool_.IsRunning(index * kBuildsPerEntry + build);
            if (delivery.serverRunning || delivery.exitCode) continue;
            Fail(delivery, kOutOfMemory);
            if (!delivery.copyMade) delivery.notCopiedWhy = kOutOfMemory;
            TakeBack(outcome, delivery, Settled::NotStarted);
            Record(outcome, delivery);
        }
        if (outcome.Decided()) Mark(outcome);
    } catch (const std::bad_alloc&) {
        // Nothing more can be done for this entry.
    }
}

RunSummary Walk::Run() {
    ReadWindowsMachine();
    const std::int16_t count = seams_.entries.GetEntryCount();
    for (std::int16_t position = 0; position < count; ++position) {
        // The window keeps answering, as it does while servers are waited for.
        seams_.servers.AnswerMessages();
        if (!seams_.entries.IsEntryTicked(position)) continue;
        // Memory that runs out for one entry fails that entry alone.
        const std::size_t index = outcomes_.size();
        try {
            Handle(position);
        } catch (const std::bad_alloc&) {
            FailForMemory(index);
        }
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
        for (const auto& delivery : outcome.deliveries) {
            if (!delivery.failure) continue;
            summary.failures.push_back(ReportLine{outcome.name, *delivery.failure, delivery.Tag()});
            summary.rightsAdvice = summary.rightsAdvice || delivery.copyDenied;
            registrationRefused = registrationRefused || delivery.exitCode == kExitRegisterFailed;
        }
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
    return ServerCommandLine(NarrowPlacement(strSysDir), name);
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
