#include "registration/UnattendedStart.h"

#include "registration/Decimal.h"
#include "registration/Diagnosis.h"
#include "registration/Joined.h"
#include "registration/Placement.h"
#include "registration/Startup.h"

namespace pelnor {

namespace {

constexpr char16_t kAnotherRunning[] = u"Another Pelnor is running; nothing was done.";

// "x64", or the machine's code where it has no common name.
Text MachineWords(std::uint16_t machine) {
    switch (machine) {
        case kNativeI386: return u"x86";
        case kNativeAmd64: return u"x64";
        case kNativeArm64: return u"ARM64";
        default: return Joined({u"machine 0x", HexText(machine).substr(4)});
    }
}

// A command line that asks for no run is answered first, then the log opened.
RunLog LogAfterAnswering(const StartRequest& request, Deployment& deployment, Shell& shell) {
    AnswerCommandLine(request, shell);
    return OpenRunLog(request, deployment, shell);
}

}  // namespace

void AnswerCommandLine(const StartRequest& request, Shell& shell) {
    if (request.asked.notUnderstood) {
        if (!request.silent) {
            shell.ShowMessageBox(BadCommandLineText(*request.asked.notUnderstood), kIconStop,
                                 shell.GetApplicationTitle());
        }
        shell.EndProgram(ExitCodeFor(Outcome::BadCommandLine, request.silent));
    }
    if (request.asked.help) {
        if (!request.silent) shell.ShowMessageBox(HelpText(), kIconInformation, shell.GetApplicationTitle());
        shell.EndProgram(ExitCodeFor(Outcome::OnRequest, request.silent));
    }
}

RunLog OpenRunLog(const StartRequest& request, Deployment& deployment, Shell& shell) {
    if (!request.asked.log) return RunLog();
    Text path;
    try {
        path = LogPath(request.asked, deployment);
        return RunLog(deployment.OpenLog(path), deployment);
    } catch (const PlatformError& error) {
        if (!request.silent) {
            const std::u16string_view named = path.empty() ? u"in the temporary folder" : std::u16string_view(path);
            shell.ShowMessageBox(
                Joined({u"The log file ", named, u" could not be opened: ", ReasonOf(error), u"\nNothing was done."}),
                kIconStop, shell.GetApplicationTitle());
        }
        shell.EndProgram(ExitCodeFor(Outcome::Refused, request.silent));
        throw;
    }
}

LogHeader DescribeStart(const StartRequest& request, const Text& version, System& system, FileSystem& files,
                        Deployment& deployment) {
    // The header tells what can be told; what the start needs itself, it
    // asks for again and answers for there.
    const auto known = [](auto&& ask) -> Text {
        try {
            const Text answer = ask();
            return answer.empty() ? Text(u"unknown") : answer;
        } catch (const PlatformError&) {
            return u"unknown";
        }
    };
    LogHeader header;
    header.version = version;
    header.silent = request.silent;
    header.folder = known([&] { return WithTrailingBackslash(files.GetApplicationFolder()); });
    header.systemFolder = known([&] {
        const Text folder = SystemFolderPath(system);
        return folder.empty() ? folder : WithTrailingBackslash(folder);
    });
    try {
        header.elevated = system.IsProcessElevated();
    } catch (const PlatformError&) {
    }
    header.system = Joined({known([&] { return deployment.GetWindowsVersion(); }), u", ",
                            MachineWords(system.GetNativeMachine())});
    header.commandLine = request.commandLine;
    return header;
}

UnattendedStart::UnattendedStart(Deployment& deployment, pelnor::Shell& shell, System& system, FileSystem& files,
                                 const Text& version)
    : system_(system), files_(files), request_(ReadStartRequest(deployment)),
      log_(LogAfterAnswering(request_, deployment, shell)),
      shell_(shell, log_, request_.silent) {
    if (log_.IsOpen()) log_.Header(DescribeStart(request_, version, system, files, deployment));
    // Without a log, the window's start asks for itself, as it always has.
    if (!log_.IsOpen() && !request_.silent) return;
    bool running = false;
    try {
        running = system.IsPreviousInstanceRunning();
    } catch (const PlatformError& error) {
        // The window's start asks again, and its answer stands. A silent one
        // that cannot tell must not run beside another.
        if (!request_.silent) return;
        log_.Event(Joined({u"Whether another Pelnor is running could not be told: ", ReasonOf(error)}));
        shell_.End(Outcome::Refused);
    }
    if (!running) return;
    log_.Event(kAnotherRunning);
    shell_.NoteAnotherRunning();
    if (request_.silent) shell_.End(Outcome::AlreadyRunning);
}

void UnattendedStart::RunSilently(EntryList& entries, Servers& servers, std::uint32_t serverTimeoutMs) {
    Text strAppDir;
    Text strSysDir;
    FormLoad(system_, files_, shell_, entries, strAppDir, strSysDir);
    const RunSeams seams{entries, files_, servers, system_, &log_};
    const RunSummary summary = RegisterTickedEntries(seams, strAppDir, strSysDir, serverTimeoutMs);
    if (summary.selected == 0) {
        // Every file that the start found has gone since.
        shell_.ShowMessageBox(kNoComponents, kIconStop, Text());
        shell_.End(Outcome::Refused);
    }
    shell_.End(summary.failures.empty() ? Outcome::AllRegistered : Outcome::SomeFailed);
}

int UnattendedStart::Stopped(const Text& why) noexcept {
    try {
        log_.Event(Joined({u"Pelnor stopped after an error: ", why}));
        return shell_.Finish(Outcome::Refused);
    } catch (...) {
        // Out of memory for the log's line: the exit code still tells.
        return ExitCodeFor(Outcome::Refused, request_.silent);
    }
}

}  // namespace pelnor
