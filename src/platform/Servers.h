#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PlatformError.h"

namespace pelnor {

enum ShowState : int {
    kShowNormal = 1,     // SW_SHOWNORMAL
    kShowMinimized = 2,  // SW_SHOWMINIMIZED
};

// A registration server or other program started by StartProgram.
using ProgramId = std::uint32_t;

// A started program that has ended, with its exit code; or one whose start,
// begun by StartProgram, has failed, with the reason (its exit code is then 0).
struct ProgramEnd {
    ProgramId program;
    std::uint32_t exitCode;
    std::optional<PlatformError> startFailure;
};

// The programs that the run starts, and the clock that bounds them. A start
// or a wait that fails throws PlatformError with the system's reason.
class Servers {
public:
    virtual ~Servers() = default;

    // Starts the program named first on the command line and returns at once,
    // perhaps before the start is done: a start that fails then is reported
    // by the wait, as the program's end. It gets NUL standard handles and no
    // other handle of this program, and a crash in it shows no dialog.
    virtual ProgramId StartProgram(const Text& commandLine, int showState) = 0;
    // Waits up to `timeoutMs` for whichever of the started programs ends
    // first, repainting the window but taking no input meanwhile. Gives that
    // program with its exit code, or with the failure of its start, or
    // nothing when none has ended in time; the others are left running. A
    // timeout of 0 only looks.
    virtual std::optional<ProgramEnd> WaitForFirstProgram(const std::vector<ProgramId>& programs,
                                                          std::uint32_t timeoutMs) = 0;
    // Milliseconds on a clock that only moves forward; never fails.
    virtual std::uint64_t ReadClock() = 0;
    // The number of logical processors, at least 1; never fails.
    virtual std::uint32_t GetLogicalProcessorCount() = 0;
    // Between the starts, with no program to wait for: lets the window,
    // where there is one, handle its waiting messages as a wait does,
    // painting and answering other programs but taking no input. Cheap
    // enough to call for every entry: it looks at the queue only every so
    // often.
    virtual void AnswerMessages() = 0;
};

}  // namespace pelnor
