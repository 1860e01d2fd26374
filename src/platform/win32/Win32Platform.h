#pragma once

#include <windows.h>

#include "platform/System.h"
#include "platform/win32/BoundFunctions.h"
#include "platform/win32/Files.h"
#include "platform/win32/Processes.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WindowHost.h"
#include "platform/win32/WindowShell.h"

namespace pelnor::win32 {

// The program's standing among its other copies, its rights, and the Windows
// functions bound by name.
class Win32System final : public System {
public:
    // The window whose class names the other copies' windows; nullptr for none.
    void AttachWindow(WindowHost* host) noexcept { host_ = host; }

    bool IsPreviousInstanceRunning() override;
    void BringPreviousInstanceForward() override;
    bool IsProcessElevated() override { return bound_.IsProcessElevated(); }
    std::uint16_t GetNativeMachine() override { return bound_.GetNativeMachine(); }

    void InitCommonControls() override { bound_.InitCommonControls(); }
    std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size) override {
        return bound_.GetSystemDirectoryA(buffer, size);
    }
    std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                const Text& parameters, const Text& directory, int showCommand) override {
        return bound_.ShellExecuteA(window, operation, file, parameters, directory, showCommand);
    }

private:
    WindowHost* host_ = nullptr;
    UniqueHandle instanceMutex_;
    bool previousInstance_ = false;
    BoundFunctions bound_;
};

// The platform on Windows, one of each role. Those that act on the window do
// so on the one attached, through what it gives of itself.
struct Win32Platform {
    // From now on; nullptr for none.
    void AttachWindow(WindowHost* host) noexcept {
        servers.AttachWindow(host);
        shell.AttachWindow(host);
        system.AttachWindow(host);
    }

    DiskFileSystem files;
    Processes servers;
    WindowShell shell;
    Win32System system;
};

}  // namespace pelnor::win32
