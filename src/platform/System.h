#pragma once

#include <cstdint>

#include "platform/PlatformError.h"

namespace pelnor {

// What the program asks of Windows about itself, and the three Windows
// functions that it calls by name, each bound at its first call.
class System {
public:
    virtual ~System() = default;

    virtual bool IsPreviousInstanceRunning() = 0;
    // Restores the running copy's window if it is minimised and brings it to
    // the front, so that the user sees where the tool already is.
    virtual void BringPreviousInstanceForward() = 0;
    // Whether the program runs with an administrator's full rights; throws
    // when the system cannot tell (a Windows without elevation).
    virtual bool IsProcessElevated() = 0;
    // Windows' own processor, as the machine code of its native images
    // (0x014C x86, 0x8664 x64, 0xAA64 ARM64), whatever this 32-bit program
    // runs as.
    virtual std::uint16_t GetNativeMachine() = 0;

    virtual void InitCommonControls() = 0;
    // `buffer` is converted to ANSI before the call and the whole buffer back
    // after it; the result is Windows' count (0 on failure).
    virtual std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size) = 0;
    virtual std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                        const Text& parameters, const Text& directory, int showCommand) = 0;
};

}  // namespace pelnor
