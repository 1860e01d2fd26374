#pragma once

#include <cstdint>

#include "platform/Deployment.h"
#include "platform/EntryList.h"
#include "platform/FileSystem.h"
#include "platform/Servers.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "registration/RecordedShell.h"
#include "registration/RegistrationRun.h"
#include "registration/Unattended.h"

namespace pelnor {

// A start as its command line and its place ask for: with the window, or a
// silent run without one, and with a log or none.
class UnattendedStart {
public:
    // Reads the command line. A bad one, /? and /HELP are answered here, and
    // a log that cannot be opened stops the start: each ends the program
    // before anything is done. Otherwise the log, if asked for, gets its
    // header, and a silent start ends here when another Pelnor is running.
    UnattendedStart(Deployment& deployment, Shell& shell, System& system, FileSystem& files, const Text& version);
    UnattendedStart(const UnattendedStart&) = delete;
    UnattendedStart& operator=(const UnattendedStart&) = delete;

    bool IsSilent() const noexcept { return request_.silent; }
    // The shell for the rest of the start: it records what it is given.
    RecordedShell& Shell() noexcept { return shell_; }
    RunLog& Log() noexcept { return log_; }

    // Registers every component that the window would list, by the window's
    // rules but with no window, and ends the program.
    [[noreturn]] void RunSilently(EntryList& entries, Servers& servers, std::uint32_t serverTimeoutMs = kServerTimeoutMs);

    // The program stops after an error, `why`: the log tells it and ends as
    // every start's does. Gives the exit code to end with.
    int Stopped(const Text& why) noexcept;

private:
    System& system_;
    FileSystem& files_;
    StartRequest request_;
    RunLog log_;
    RecordedShell shell_;
};

// Answers a command line that was not understood, and /? or /HELP, with a
// message unless silent, and ends the program; returns for any other.
void AnswerCommandLine(const StartRequest& request, Shell& shell);

// Opens the log asked for, if any. One that cannot be opened ends the program
// before anything is done, with a message that names it unless silent.
RunLog OpenRunLog(const StartRequest& request, Deployment& deployment, Shell& shell);

// The log's first lines, for Pelnor `version`.
LogHeader DescribeStart(const StartRequest& request, const Text& version, System& system, FileSystem& files,
                        Deployment& deployment);

}  // namespace pelnor
