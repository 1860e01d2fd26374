#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace pelnor {

// At most this many registration servers run at once; at the cap the run
// waits for the oldest before it starts the next.
constexpr std::size_t kMaxRunningServers = 4;
// A server that has not ended by then is left running and its entry fails.
constexpr std::uint32_t kServerTimeoutMs = 120000;

constexpr int kExitAllRegistered = 0;
constexpr int kExitSomeFailed = 1;

// The registration server's command line for one component: both paths in
// full and quoted, so that neither a planted regsvr32.exe nor a blank in a
// name can change what runs or what it is given.
Text RegistrationCommandLine(const Text& strSysDir, const Text& name);

// What a registration server's exit code means, in words.
Text DescribeServerExitCode(std::uint32_t exitCode);

// The Click of Command1: registers every ticked entry of List1, reports the
// outcome and ends the program, or warns and returns when nothing is ticked.
void Command1Click(Platform& platform, const Text& strAppDir, const Text& strSysDir);

}  // namespace pelnor
