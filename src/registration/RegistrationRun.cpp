#include "registration/RegistrationRun.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileMatch.h"
#include "registration/ComponentFile.h"
#include "registration/Decimal.h"
#include "registration/RunReport.h"
#include "registration/Startup.h"

namespace pelnor {

namespace {

const Text kNothingTicked = u"No OCX Components selected.";
const Text kDoneMark = u"\t Done";
const Text kFailedMark = u"\t Failed";

Text Describe(const PlatformError& error) {
    if (!error.Message().empty()) return error.Message();
    return u"error " + DecimalText(error.Code());
}

Text NotStartedReason(const PlatformError& error) {
    return u"its registration server could not be started: " + Describe(error);
}

// Runs one step of the run; a failing step is passed over, and its error is
// handed back for the entry's report.
template <typename Step>
std::optional<PlatformError> Try(Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (const PlatformError& error) {
        return error;
    }
}

// Windows' codes for a file, or a folder on its path, that is not there.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
// Windows' codes for a write refused for lack of rights.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorPrivilegeNotHeld = 1314;
// regsvr32's codes for a file it could not load and a failed DllRegisterServer.
constexpr std::uint32_t kExitNotLoaded = 3;
constexpr std::uint32_t kExitRegisterFailed = 5;

// How an entry's registration server ended, as far as its copy is concerned.
enum class ServerEnd { Registered, Failed, NotStarted, StillRunning };

struct Outcome {
    std::int16_t position = 0;
    Text name;                 // the entry's text as last read; empty if it never could be
    std::optional<Text> failure;
    bool marked = false;
    bool present = false;      // a file of that name was in the system folder before the run
    bool copied = false;       // this run put the file there
    bool copyDenied = false;   // the copy failed for lack of rights
    std::optional<std::uint32_t> exitCode;
};

struct RunningServer {
    std::size_t outcome;
    ProgramId program;
    std::uint64_t deadline;  // on the platform's clock
};

class Run {
public:
    Run(Platform& platform, const Text& strAppDir, const Text& strSysDir, std::uint32_t serverTimeoutMs)
        : platform_(platform), strAppDir_(strAppDir), strSysDir_(strSysDir), serverTimeoutMs_(serverTimeoutMs) {}

    void Walk();
    void Finish();

private:
    Text EntryText(Outcome& outcome);
    // The list follows the run: the entry in hand, and each entry as it is
    // marked, are brought into sight.
    void Show(const Outcome& outcome);
    void Fail(Outcome& outcome, Text reason);
    void Mark(Outcome& outcome);
    // Reads the delivered file's headers; false, with the entry failed, when
    // it cannot be registered here and so must not be copied.
    bool CheckDelivered(Outcome& outcome);
    void Start(std::size_t index);
    // Waits until one running server has ended or passed its deadline, and
    // settles its entry.
    void SettleOne();
    // Settles the servers that have ended or passed their deadline by now.
    void SettleEnded();
    // Settles every server past its deadline; true when there was one.
    bool SettleExpired(std::uint64_t now);
    // Waits up to `timeoutMs` for the first running server to end and settles
    // it; false when none ended in that time.
    bool WaitAndSettle(std::uint32_t timeoutMs);
    // Settles a server that ended with `exitCode`; without one, a server
    // that did not end, or never started (`notEnded`), for the reason given.
    void Settle(std::vector<RunningServer>::iterator server, std::optional<std::uint32_t> exitCode,
                const Text& reason = {}, ServerEnd notEnded = ServerEnd::StillRunning);
    // The cause of a server's load failure, read from the file it was given.
    std::optional<Text> LoadFailureCause(Outcome& outcome);
    bool IsOnThisSystem(const std::string& dll);
    // Removes this run's copy when its registration failed, so that the
    // system folder is as it was; a file that was there before stays.
    void TakeBack(Outcome& outcome, ServerEnd end);
    // Notes a registered file that was there before the run and is older
    // than the delivered one.
    void NoteOlderKept(Outcome& outcome);
    RunSummary Summary();

    Platform& platform_;
    const Text& strAppDir_;
    const Text& strSysDir_;
    const std::uint32_t serverTimeoutMs_;
    std::vector<Outcome> outcomes_;
    std::vector<RunningServer> running_;
    std::vector<ReportLine> keptOlder_;
    std::optional<Text> windowsFolder_;
    std::map<Text, bool> dllsOnSystem_;  // by folded name
    std::size_t serverCap_ = kMinRunningServers;
    // The position of the entry being handled, while the walk is on one; after
    // the walk, that of the last one it handled, which the view then keeps in
    // sight with the servers that are still running.
    std::optional<std::int16_t> inHand_;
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

// "a.dll", "a.dll and b.dll", "a.dll, b.dll and c.dll"
Text ListOfNames(const std::vector<Text>& names) {
    Text text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? u" and " : u", ";
        text += names[i];
    }
    return text;
}

// An imported name that could be looked up as a file in a folder.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c < 0x20 || c > 0x7E) return false;
        if (Text(u"\\/:*?\"<>|").find(static_cast<char16_t>(c)) != Text::npos) return false;
    }
    return true;
}

Text Run::EntryText(Outcome& outcome) {
    outcome.name = platform_.GetEntryText(outcome.position);
    return outcome.name;
}

void Run::Fail(Outcome& outcome, Text reason) {
    if (!outcome.failure) outcome.failure = std::move(reason);
}

void Run::Show(const Outcome& outcome) {
    // The entry in hand is shown with the oldest that still waits for its
    // mark, and a mark with the entry in hand: neither takes the other out
    // of sight, and the view moves only every few entries, each move being
    // a repaint of the list.
    std::int16_t keep = outcome.position;
    if (inHand_ == outcome.position && !running_.empty()) {
        keep = outcomes_[running_.front().outcome].position;
    } else if (inHand_) {
        keep = *inHand_;
    }
    Try([&] { platform_.ScrollEntryIntoView(outcome.position, keep); });
}

void Run::Mark(Outcome& outcome) {
    outcome.marked = true;
    Show(outcome);
    Try([&] {
        const Text text = EntryText(outcome);
        platform_.SetEntryText(outcome.position, text + (outcome.failure ? kFailedMark : kDoneMark));
    });
}

bool Run::CheckDelivered(Outcome& outcome) {
    // An entry that cannot be read names no file to check; the copy step
    // meets the same failure and reports it.
    Text name;
    if (Try([&] { name = EntryText(outcome); })) return true;
    std::vector<std::uint8_t> bytes;
    if (const auto error = Try([&] { bytes = platform_.ReadFileBytes(strAppDir_ + u"OCX\\" + name); })) {
        // The path as the user finds it beside Pelnor.
        const bool missing = error->Code() == kErrorFileNotFound || error->Code() == kErrorPathNotFound;
        Fail(outcome, missing ? u"OCX\\" + name + u" was not found"
                              : u"the delivered file could not be read: " + Describe(*error));
        return false;
    }
    if (const auto problem = ComponentKindProblem(InspectComponentFile(bytes).kind)) {
        Fail(outcome, *problem);
        return false;
    }
    return true;
}

void Run::Settle(std::vector<RunningServer>::iterator server, std::optional<std::uint32_t> exitCode,
                 const Text& reason, ServerEnd notEnded) {
    Outcome& outcome = outcomes_[server->outcome];
    running_.erase(server);
    ServerEnd end = ServerEnd::Failed;
    if (!exitCode) {
        Fail(outcome, reason);
        end = notEnded;
    } else if (*exitCode != 0) {
        outcome.exitCode = exitCode;
        std::optional<Text> cause;
        if (*exitCode == kExitNotLoaded && !outcome.failure) cause = LoadFailureCause(outcome);
        Fail(outcome, cause ? *cause : DescribeServerExitCode(*exitCode));
    } else {
        outcome.exitCode = exitCode;
        end = outcome.failure ? ServerEnd::Failed : ServerEnd::Registered;
    }
    TakeBack(outcome, end);
    if (end == ServerEnd::Registered) NoteOlderKept(outcome);
    if (!outcome.marked) Mark(outcome);
}

bool Run::SettleExpired(std::uint64_t now) {
    bool settled = false;
    for (auto server = running_.begin(); server != running_.end();) {
        if (server->deadline > now) {
            ++server;
            continue;
        }
        const auto index = server - running_.begin();
        Settle(server, std::nullopt,
               u"its registration server did not end within " + DecimalText(serverTimeoutMs_ / 1000) +
                   u" seconds and is still running");
        server = running_.begin() + index;
        settled = true;
    }
    return settled;
}

bool Run::WaitAndSettle(std::uint32_t timeoutMs) {
    std::vector<ProgramId> programs;
    for (const auto& server : running_) programs.push_back(server.program);
    std::optional<ProgramEnd> ended;
    if (const auto error = Try([&] { ended = platform_.WaitForFirstProgram(programs, timeoutMs); })) {
        // Which server the failure concerns is unknown: none can be followed.
        while (!running_.empty()) {
            Settle(running_.begin(), std::nullopt, u"its registration server could not be followed: " + Describe(*error));
        }
        return true;
    }
    if (!ended) return false;
    const ProgramEnd& end = *ended;
    const auto server = std::find_if(running_.begin(), running_.end(),
                                     [&](const RunningServer& s) { return s.program == end.program; });
    if (server == running_.end()) return false;
    if (end.startFailure) {
        Settle(server, std::nullopt, NotStartedReason(*end.startFailure), ServerEnd::NotStarted);
    } else {
        Settle(server, end.exitCode);
    }
    return true;
}

void Run::SettleOne() {
    for (;;) {
        const std::uint64_t now = platform_.ReadClock();
        if (SettleExpired(now)) return;
        const auto first = std::min_element(running_.begin(), running_.end(),
                                             [](const RunningServer& a, const RunningServer& b) {
                                                 return a.deadline < b.deadline;
                                             });
        if (first == running_.end()) return;
        if (WaitAndSettle(static_cast<std::uint32_t>(first->deadline - now))) return;
    }
}

void Run::SettleEnded() {
    while (!running_.empty()) {
        if (SettleExpired(platform_.ReadClock())) continue;
        if (!WaitAndSettle(0)) return;
    }
}

void Run::Start(std::size_t index) {
    SettleEnded();
    while (running_.size() >= serverCap_) SettleOne();
    ProgramId program = 0;
    if (const auto error = Try([&] {
            program = platform_.StartProgram(RegistrationCommandLine(strSysDir_, EntryText(outcomes_[index])),
                                             kShowMinimized);
        })) {
        Fail(outcomes_[index], NotStartedReason(*error));
        TakeBack(outcomes_[index], ServerEnd::NotStarted);
        return;
    }
    running_.push_back(RunningServer{index, program, platform_.ReadClock() + serverTimeoutMs_});
}

std::optional<Text> Run::LoadFailureCause(Outcome& outcome) {
    std::optional<std::vector<std::uint8_t>> bytes;
    // The name as the walk read it: by now the entry may show its mark.
    if (outcome.name.empty()) return std::nullopt;
    Try([&] { bytes = platform_.ReadFileBytes(strSysDir_ + outcome.name); });
    if (!bytes) return std::nullopt;
    const ComponentFile file = InspectComponentFile(*bytes);
    if (file.kind != ComponentKind::Component && file.kind != ComponentKind::NoRegisterEntry) {
        return ComponentKindProblem(file.kind);
    }
    std::vector<Text> missing;
    for (const auto& dll : file.imports) {
        if (IsApiSetName(dll) || !IsPlainFileName(dll) || IsOnThisSystem(dll)) continue;
        missing.emplace_back(dll.begin(), dll.end());
    }
    if (missing.empty()) return std::nullopt;
    return u"needs " + ListOfNames(missing) + (missing.size() == 1 ? u", which is not on this system"
                                                                    : u", which are not on this system");
}

bool Run::IsOnThisSystem(const std::string& dll) {
    const Text name(dll.begin(), dll.end());
    const auto known = dllsOnSystem_.find(FoldCase(name));
    if (known != dllsOnSystem_.end()) return known->second;
    if (!windowsFolder_) {
        Try([&] { windowsFolder_ = WithTrailingBackslash(platform_.GetWindowsFolder()); });
    }
    bool found = false;
    const Text* folders[] = {&strSysDir_, windowsFolder_ ? &*windowsFolder_ : nullptr};
    for (const Text* folder : folders) {
        if (folder == nullptr || found) continue;
        // A lookup that fails is no proof of absence.
        if (Try([&] {
                found = !platform_.FirstMatchingFile(*folder + name, kAttributeHidden | kAttributeSystem).empty();
            })) {
            found = true;
        }
    }
    dllsOnSystem_[FoldCase(name)] = found;
    return found;
}

void Run::TakeBack(Outcome& outcome, ServerEnd end) {
    if (!outcome.copied || !outcome.failure || end == ServerEnd::Registered) return;
    if (end == ServerEnd::StillRunning) {
        AddNote(*outcome.failure, u"its copy stays in the system folder, as the server may still be using it");
        return;
    }
    if (const auto error = Try([&] { platform_.DeleteFileAt(strSysDir_ + outcome.name); })) {
        AddNote(*outcome.failure, u"its copy could not be removed from the system folder: " + Describe(*error));
        return;
    }
    outcome.copied = false;
}

void Run::NoteOlderKept(Outcome& outcome) {
    if (!outcome.present || outcome.name.empty()) return;
    std::optional<FileVersion> there, delivered;
    Try([&] { there = InspectComponentFile(platform_.ReadFileBytes(strSysDir_ + outcome.name)).version; });
    // Without a version there, nothing can be older: the delivered file need
    // not be read.
    if (!there) return;
    Try([&] { delivered = InspectComponentFile(platform_.ReadFileBytes(strAppDir_ + u"OCX\\" + outcome.name)).version; });
    if (const auto note = OlderVersionNote(there, delivered)) keptOlder_.push_back(ReportLine{outcome.name, *note});
}

void Run::Walk() {
    Try([&] { serverCap_ = RunningServerCap(platform_.GetLogicalProcessorCount()); });
    // Positions reach the list as 16-bit indexes, which also bounds a walk
    // over a list whose count cannot be read.
    for (std::int32_t position = 0; position < kMaxEntries; ++position) {
        std::int16_t count = 0;
        const bool countUnknown = Try([&] { count = platform_.GetEntryCount(); }).has_value();
        if (!countUnknown && position > count - 1) break;

        bool ticked = true;
        Try([&] { ticked = platform_.IsEntryTicked(static_cast<std::int16_t>(position)); });
        if (!ticked) continue;

        outcomes_.emplace_back().position = static_cast<std::int16_t>(position);
        const std::size_t index = outcomes_.size() - 1;
        inHand_ = outcomes_[index].position;
        Show(outcomes_[index]);

        bool present = false;
        Text systemPath;
        const auto presenceError = Try([&] {
            systemPath = strSysDir_ + EntryText(outcomes_[index]);
            present = !platform_.FirstMatchingFile(systemPath, kPresenceMask).empty();
        });
        if (presenceError && countUnknown && systemPath.empty()) {
            // Neither the count nor the entry can be read: nothing stands here.
            outcomes_.pop_back();
            break;
        }
        outcomes_[index].present = present;

        if (!present) {
            // A file that cannot work is neither copied nor given to a server.
            if (!CheckDelivered(outcomes_[index])) {
                Mark(outcomes_[index]);
                continue;
            }
            if (const auto error = Try([&] {
                    const Text source = strAppDir_ + u"OCX\\" + EntryText(outcomes_[index]);
                    platform_.CopyFileTo(source, strSysDir_ + EntryText(outcomes_[index]));
                })) {
                Fail(outcomes_[index], u"the copy into the system folder failed: " + Describe(*error));
                outcomes_[index].copyDenied =
                    error->Code() == kErrorAccessDenied || error->Code() == kErrorPrivilegeNotHeld;
            } else {
                outcomes_[index].copied = true;
            }
        }

        Start(index);

        // An entry whose outcome is already settled shows it now; the others
        // when their server ends.
        if (outcomes_[index].failure) Mark(outcomes_[index]);
    }
    while (!running_.empty()) SettleOne();
}

RunSummary Run::Summary() {
    RunSummary summary;
    summary.selected = outcomes_.size();
    summary.keptOlder = keptOlder_;
    bool registrationRefused = false;
    for (const auto& outcome : outcomes_) {
        if (!outcome.failure) continue;
        const Text name = outcome.name.empty() ? u"(entry " + DecimalText(outcome.position + 1u) + u")" : outcome.name;
        summary.failures.push_back(ReportLine{name, *outcome.failure});
        summary.rightsAdvice = summary.rightsAdvice || outcome.copyDenied;
        registrationRefused = registrationRefused || outcome.exitCode == kExitRegisterFailed;
    }
    // A failed DllRegisterServer in a process without full rights is most
    // likely a registry write refused; where elevation cannot be told, there
    // is nothing to advise.
    if (!summary.rightsAdvice && registrationRefused) {
        bool elevated = true;
        Try([&] { elevated = platform_.IsProcessElevated(); });
        summary.rightsAdvice = !elevated;
    }
    return summary;
}

void Run::Finish() {
    const RunSummary summary = Summary();
    std::int32_t lineCapacity = kAssumedLineCapacity;
    // Only component lines can make the message too tall for the screen.
    if (!summary.failures.empty() || !summary.keptOlder.empty()) {
        Try([&] { lineCapacity = platform_.GetMessageLineCapacity(); });
    }
    Try([&] {
        const Text title = platform_.GetApplicationTitle();
        platform_.ShowMessageBox(ClosingMessage(summary, lineCapacity),
                                 summary.failures.empty() ? kIconInformation : kIconExclamation, title);
    });
    Try([&] { platform_.UnloadWindow(); });
    platform_.EndProgram(summary.failures.empty() ? kExitAllRegistered : kExitSomeFailed);
}

}  // namespace

Text RegistrationCommandLine(const Text& strSysDir, const Text& name) {
    // Windows file names cannot hold a double quote, so quoting is enough.
    return u"\"" + strSysDir + u"regsvr32.exe\" /s \"" + strSysDir + name + u"\"";
}

Text DescribeServerExitCode(std::uint32_t exitCode) {
    // Codes from 0xC0000000 on are the system's codes of an unhandled
    // exception that ended the process.
    if (exitCode >= 0xC0000000u) return u"the registration server crashed (exception 0x" + HexText(exitCode) + u")";
    const Text code = u" (exit code " + DecimalText(exitCode) + u")";
    switch (exitCode) {
        case 1: return u"the registration server rejected its arguments" + code;
        case 2: return u"the registration server could not initialise OLE" + code;
        case 3: return u"the file could not be loaded" + code;
        case 4: return u"the file has no DllRegisterServer entry point" + code;
        case 5: return u"its DllRegisterServer reported a failure" + code;
        default: return u"the registration server failed" + code;
    }
}

namespace {

// A click that reaches the button while a run is under way (a message handled
// by the yield or during a wait) must not start a second walk over entries
// that the first one is marking.
RunStage stage = RunStage::None;
bool endRequested = false;

// Holds the stage of a Click for as long as it lives.
class StageOfClick {
public:
    StageOfClick() { stage = RunStage::Yield; }
    StageOfClick(const StageOfClick&) = delete;
    StageOfClick& operator=(const StageOfClick&) = delete;
    ~StageOfClick() { stage = RunStage::None; }
};

// Ends the program for a close or "Exit" that waited for the Click.
void EndOnRequest(Platform& platform) {
    Try([&] { platform.UnloadWindow(); });
    platform.EndProgram(kExitOnRequest);
}

// The window takes no input while the entries are handled, and says so with
// the wait pointer; the outcome is shown with the normal ones.
class WaitPointer {
public:
    explicit WaitPointer(Platform& platform) : platform_(platform) {
        Try([&] { platform_.ShowWaitPointer(true); });
    }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
    ~WaitPointer() {
        Try([&] { platform_.ShowWaitPointer(false); });
    }

private:
    Platform& platform_;
};

}  // namespace

RunStage CurrentRunStage() {
    return stage;
}

void RequestEndAfterRun() {
    endRequested = true;
}

void Command1Click(Platform& platform, const Text& strAppDir, const Text& strSysDir, std::uint32_t serverTimeoutMs) {
    if (stage != RunStage::None) return;
    const StageOfClick click;
    endRequested = false;

    Try([&] { platform.ProcessPendingMessages(); });
    if (endRequested) EndOnRequest(platform);
    stage = RunStage::UnderWay;

    bool nothingTicked = true;
    Try([&] { nothingTicked = platform.GetTickedCount() == 0; });
    if (nothingTicked) {
        Try([&] { platform.ShowMessageBox(kNothingTicked, kIconExclamation, Text()); });
        if (endRequested) EndOnRequest(platform);
        return;
    }

    Run walk(platform, strAppDir, strSysDir, serverTimeoutMs);
    {
        const WaitPointer waiting(platform);
        walk.Walk();
    }
    walk.Finish();
}

}  // namespace pelnor
