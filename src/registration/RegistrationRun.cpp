#include "registration/RegistrationRun.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "registration/Decimal.h"
#include "registration/Startup.h"

namespace pelnor {

namespace {

const Text kNothingTicked = u"No OCX Components selected.";
const Text kAllRegistered = u"All selected OCX Components were Registered successfuly. That's it ... closing!";
const Text kDoneMark = u"\t Done";
const Text kFailedMark = u"\t Failed";

Text Describe(const PlatformError& error) {
    if (!error.Message().empty()) return error.Message();
    return u"error " + DecimalText(error.Code());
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

struct Outcome {
    std::int16_t position;
    Text name;                 // the entry's text as last read; empty if it never could be
    std::optional<Text> failure;
    bool marked = false;
};

struct RunningServer {
    std::size_t outcome;
    ProgramId program;
};

class Run {
public:
    Run(Platform& platform, const Text& strAppDir, const Text& strSysDir)
        : platform_(platform), strAppDir_(strAppDir), strSysDir_(strSysDir) {}

    void Walk();
    void Finish();

private:
    Text EntryText(Outcome& outcome);
    void Fail(Outcome& outcome, Text reason);
    void Mark(Outcome& outcome);
    // Waits for the server started first of those still running.
    void CollectOldest();
    Text Report() const;

    Platform& platform_;
    const Text& strAppDir_;
    const Text& strSysDir_;
    std::vector<Outcome> outcomes_;
    std::deque<RunningServer> running_;
};

Text Run::EntryText(Outcome& outcome) {
    outcome.name = platform_.GetEntryText(outcome.position);
    return outcome.name;
}

void Run::Fail(Outcome& outcome, Text reason) {
    if (!outcome.failure) outcome.failure = std::move(reason);
}

void Run::Mark(Outcome& outcome) {
    outcome.marked = true;
    Try([&] {
        const Text text = EntryText(outcome);
        platform_.SetEntryText(outcome.position, text + (outcome.failure ? kFailedMark : kDoneMark));
    });
}

void Run::CollectOldest() {
    const RunningServer server = running_.front();
    running_.pop_front();
    Outcome& outcome = outcomes_[server.outcome];
    std::optional<std::uint32_t> exitCode;
    if (const auto error = Try([&] { exitCode = platform_.WaitForProgram(server.program, kServerTimeoutMs); })) {
        Fail(outcome, u"its registration server could not be followed: " + Describe(*error));
    } else if (!exitCode) {
        Fail(outcome, u"its registration server did not end within " + DecimalText(kServerTimeoutMs / 1000) + u" seconds");
    } else if (*exitCode != 0) {
        Fail(outcome, DescribeServerExitCode(*exitCode));
    }
    if (!outcome.marked) Mark(outcome);
}

void Run::Walk() {
    // Positions reach the list as 16-bit indexes, which also bounds a walk
    // over a list whose count cannot be read.
    for (std::int32_t position = 0; position < kMaxEntries; ++position) {
        std::int16_t count = 0;
        const bool countUnknown = Try([&] { count = platform_.GetEntryCount(); }).has_value();
        if (!countUnknown && position > count - 1) break;

        bool ticked = true;
        Try([&] { ticked = platform_.IsEntryTicked(static_cast<std::int16_t>(position)); });
        if (!ticked) continue;

        outcomes_.push_back(Outcome{static_cast<std::int16_t>(position), {}, std::nullopt});
        const std::size_t index = outcomes_.size() - 1;

        bool present = false;
        Text systemPath;
        const auto presenceError = Try([&] {
            systemPath = strSysDir_ + EntryText(outcomes_[index]);
            present = !platform_.FirstMatchingFile(systemPath, 0).empty();
        });
        if (presenceError && countUnknown && systemPath.empty()) {
            // Neither the count nor the entry can be read: nothing stands here.
            outcomes_.pop_back();
            break;
        }

        if (!present) {
            if (const auto error = Try([&] {
                    const Text source = strAppDir_ + u"OCX\\" + EntryText(outcomes_[index]);
                    platform_.CopyFileTo(source, strSysDir_ + EntryText(outcomes_[index]));
                })) {
                Fail(outcomes_[index], u"the copy into the system folder failed: " + Describe(*error));
            }
        }

        if (running_.size() >= kMaxRunningServers) CollectOldest();
        ProgramId program = 0;
        if (const auto error = Try([&] {
                program = platform_.StartProgram(RegistrationCommandLine(strSysDir_, EntryText(outcomes_[index])),
                                                 kShowMinimized);
            })) {
            Fail(outcomes_[index], u"its registration server could not be started: " + Describe(*error));
        } else {
            running_.push_back(RunningServer{index, program});
        }

        // An entry whose outcome is already settled shows it now; the others
        // when their server ends.
        if (outcomes_[index].failure) Mark(outcomes_[index]);
    }
    while (!running_.empty()) CollectOldest();
}

Text Run::Report() const {
    std::size_t failed = 0;
    Text lines;
    for (const auto& outcome : outcomes_) {
        if (!outcome.failure) continue;
        ++failed;
        const Text name = outcome.name.empty() ? u"(entry " + DecimalText(outcome.position + 1u) + u")" : outcome.name;
        lines += u"\n" + name + u": " + *outcome.failure;
    }
    if (failed == 0) return {};
    return DecimalText(failed) + u" of " + DecimalText(outcomes_.size()) + u" selected OCX Components could not be registered:" +
           lines;
}

void Run::Finish() {
    const Text report = Report();
    Try([&] {
        const Text title = platform_.GetApplicationTitle();
        if (report.empty()) {
            platform_.ShowMessageBox(kAllRegistered, kIconInformation, title);
        } else {
            platform_.ShowMessageBox(report, kIconExclamation, title);
        }
    });
    Try([&] { platform_.UnloadWindow(); });
    platform_.EndProgram(report.empty() ? kExitAllRegistered : kExitSomeFailed);
}

}  // namespace

Text RegistrationCommandLine(const Text& strSysDir, const Text& name) {
    // Windows file names cannot hold a double quote, so quoting is enough.
    return u"\"" + strSysDir + u"regsvr32.exe\" /s \"" + strSysDir + name + u"\"";
}

Text DescribeServerExitCode(std::uint32_t exitCode) {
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
bool runUnderWay = false;

class RunUnderWay {
public:
    RunUnderWay() { runUnderWay = true; }
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;
    ~RunUnderWay() { runUnderWay = false; }
};

}  // namespace

void Command1Click(Platform& platform, const Text& strAppDir, const Text& strSysDir) {
    if (runUnderWay) return;
    const RunUnderWay underWay;

    Try([&] { platform.ProcessPendingMessages(); });

    bool nothingTicked = true;
    Try([&] { nothingTicked = platform.GetTickedCount() == 0; });
    if (nothingTicked) {
        Try([&] { platform.ShowMessageBox(kNothingTicked, kIconExclamation, Text()); });
        return;
    }

    Run run(platform, strAppDir, strSysDir);
    run.Walk();
    run.Finish();
}

}  // namespace pelnor
