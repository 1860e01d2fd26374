#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/PlatformError.h"
#include "platform/win32/UniqueHandle.h"

namespace pelnor::win32 {

// Keeps every later DLL load, including the system's own delay loads, to the
// system folder, so that a DLL planted in the program's folder is never
// loaded. Called first of all.
void RestrictDllSearch();

// Pelnor takes no text input, so it runs without an input method. Otherwise
// the first focus starts one for the thread, which under Wine also loads COM
// and takes a good part of the start-up with a small folder. Called before
// the first window is made.
void DisableInputMethod() noexcept;

// The Windows functions that the program calls by name, each bound from the
// system folder at its first call: the three of the window and the token
// query behind IsProcessElevated.
// Windows' native machine without IsWow64Process2: a 32-bit process that
// does not run under WOW64 runs on 32-bit x86 Windows; otherwise the native
// system information tells the processor.
std::uint16_t NativeMachineOfOlderWindows();

class BoundFunctions {
public:
    void InitCommonControls();
    // `buffer` is converted to ANSI before the call and the whole buffer back
    // after it; the result is Windows' count (0 on failure).
    std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size);
    std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                const Text& parameters, const Text& directory, int showCommand);
    // Whether the process runs with full administrator rights; throws where
    // the system knows no elevation.
    bool IsProcessElevated();
    // Windows' native machine (IMAGE_FILE_MACHINE_*): from IsWow64Process2
    // where there is one (Windows 10 1709 on), else the older way.
    std::uint16_t GetNativeMachine();

private:
    // Loads `library` from the system folder once and finds `name` in it.
    FARPROC Bind(UniqueModule& module, const wchar_t* library, const char* name);
    // COM for the shell, started before the first ShellExecuteA rather than
    // at start-up, which it would slow down.
    void InitialiseCom();

    UniqueModule kernel32_;
    UniqueModule shell32_;
    UniqueModule comctl32_;
    UniqueModule msimg32_;
    UniqueModule ole32_;
    UniqueModule advapi32_;
    bool comInitialised_ = false;
    FARPROC initCommonControls_ = nullptr;
    FARPROC getSystemDirectoryA_ = nullptr;
    FARPROC shellExecuteA_ = nullptr;
};

}  // namespace pelnor::win32
