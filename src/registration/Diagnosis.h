#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "registration/Placement.h"

namespace pelnor {

// regsvr32's codes for a file it could not load and a failed DllRegisterServer.
constexpr std::uint32_t kExitNotLoaded = 3;
constexpr std::uint32_t kExitRegisterFailed = 5;

// A failed operation's reason as the user reads it: the system's message, or
// its code where there is none.
Text ReasonOf(const PlatformError& error);

// What a registration server's exit code means, in words.
Text DescribeServerExitCode(std::uint32_t exitCode);

// Why a registration server could not load a component, read from the file
// that it was given in its system folder: a file that is no component for
// that folder, or the DLLs it needs that are nowhere on this system for its
// bitness. What a system folder holds is looked up once per DLL name for the
// whole run.
class LoadDiagnosis {
public:
    explicit LoadDiagnosis(FileSystem& files) : files_(files) {}

    // Nothing when the file cannot be read or no cause is found in it.
    std::optional<Text> CauseFor(const Text& name, const Placement& placement);

private:
    bool IsOnThisSystem(const std::string& dll, const Placement& placement);

    FileSystem& files_;
    // With its "\"; empty once it could not be read.
    std::optional<Text> windowsFolder_;
    std::map<Text, bool> dllsOnSystem_;  // by bitness and folded name
};

}  // namespace pelnor
