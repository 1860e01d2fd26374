#pragma once

#include <cstdint>

#include "platform/EntryList.h"
#include "platform/FileSystem.h"
#include "platform/Servers.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "registration/RunLog.h"
#include "registration/RunReport.h"
#include "registration/RunStage.h"
#include "registration/ServerPool.h"

namespace pelnor {

// A server that has not ended this long after its start is left running and
// its entry fails. The program is built with this bound unless its build
// sets another.
constexpr std::uint32_t kServerTimeoutMs = 120000;

// Hidden and system files count as present in the system folder: the copy
// would otherwise be refused by the rename, after the server had been given
// the file that was there.
constexpr std::uint32_t kPresenceMask = kAttributeHidden | kAttributeSystem;

constexpr int kExitAllRegistered = 0;
constexpr int kExitSomeFailed = 1;
// "Exit", or the window closed.
constexpr int kExitOnRequest = 0;

// The 32-bit registration server's command line for a component in the
// 32-bit system folder.
Text RegistrationCommandLine(const Text& strSysDir, const Text& name);

// What a registration run reaches the system through. It needs no window:
// the entries can be any list, and the servers' waits pump a window only
// where there is one.
struct RunSeams {
    EntryList& entries;
    FileSystem& files;
    Servers& servers;
    System& system;
    // Where each component's outcome is recorded, if anywhere.
    RunLog* log = nullptr;
};

// Registers every ticked entry of the list, marking each with its outcome,
// and gives what the user is to be told. Input and output that fail (copy,
// read, delete, start, wait, listing) fail their entry; a failing operation
// on the list itself is let through, with nothing further started.
// `serverTimeoutMs` bounds each registration server from its start.
RunSummary RegisterTickedEntries(const RunSeams& seams, const Text& strAppDir, const Text& strSysDir,
                                 std::uint32_t serverTimeoutMs = kServerTimeoutMs);

// Shows the closing message for `summary` and ends the program with the
// run's status.
void FinishRun(Shell& shell, const RunSummary& summary);

// The Click of Command1: registers every ticked entry of List1, reports the
// outcome and ends the program, or warns and returns when nothing is ticked.
// A Click while another is under way does nothing.
void Command1Click(RunStage& stage, Shell& shell, const RunSeams& seams, const Text& strAppDir,
                   const Text& strSysDir, std::uint32_t serverTimeoutMs = kServerTimeoutMs);

}  // namespace pelnor
