#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>

#include "platform/Platform.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WindowHost.h"

namespace pelnor::win32 {

// The programs started by StartProgram, each held by its process handle
// until it has been waited for to its end.
class Processes {
public:
    // Started with the system folder as its working folder and the NUL
    // device as its standard handles.
    ProgramId Start(const Text& commandLine, int showState);
    // Waits up to `timeoutMs`; while a window is there, it keeps painting
    // but takes no input meanwhile. Nothing when the program has not ended
    // in time; it is then left running.
    std::optional<std::uint32_t> Wait(ProgramId program, std::uint32_t timeoutMs, WindowHost* host);

private:
    std::map<ProgramId, UniqueHandle> programs_;
};

}  // namespace pelnor::win32
