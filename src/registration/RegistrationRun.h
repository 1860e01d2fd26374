#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace pelnor {

// Registration servers mostly wait on the system's services rather than
// compute, so as many run at once as the machine has logical processors,
// within these bounds; at the cap the run waits for whichever ends first
// before it starts the next.
constexpr std::size_t kMinRunningServers = 4;
constexpr std::size_t kMaxRunningServers = 16;

constexpr std::size_t RunningServerCap(std::uint32_t logicalProcessors) {
    if (logicalProcessors < kMinRunningServers) return kMinRunningServers;
    if (logicalProcessors > kMaxRunningServers) return kMaxRunningServers;
    return logicalProcessors;
}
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

// What a registration server's exit code means, in words.
Text DescribeServerExitCode(std::uint32_t exitCode);

// The Click of Command1: registers every ticked entry of List1, reports the
// outcome and ends the program, or warns and returns when nothing is ticked.
// `serverTimeoutMs` bounds each registration server from its start.
void Command1Click(Platform& platform, const Text& strAppDir, const Text& strSysDir,
                   std::uint32_t serverTimeoutMs = kServerTimeoutMs);

// Where a Click of Command1 stands: none is under way, it is in its first
// yield, or it is past that yield until the program ends or the Click returns.
enum class RunStage { None, Yield, UnderWay };
RunStage CurrentRunStage();
// A close of the window or "Exit" that comes during a Click waits for it: a
// run then shows its closing message and ends the program with its status as
// usual; after the first yield or the nothing-ticked warning the program ends
// then, with nothing done.
void RequestEndAfterRun();

}  // namespace pelnor
