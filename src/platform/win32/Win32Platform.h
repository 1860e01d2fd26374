#pragma once

#include <windows.h>

#include <map>

#include "platform/Platform.h"
#include "platform/win32/BoundFunctions.h"
#include "platform/win32/Files.h"
#include "platform/win32/Processes.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WindowHost.h"

namespace pelnor::win32 {

// The platform on Windows: a facade over its parts (files, processes, the
// functions bound by name, window geometry). The window runtime services act
// on the window attached with AttachWindow, through what it gives of itself.
class Win32Platform final : public Platform {
public:
    Win32Platform() = default;

    // The window that the list, geometry, message-box and message operations
    // use, from now on; nullptr for none.
    void AttachWindow(WindowHost* host) noexcept { host_ = host; }

    bool IsPreviousInstanceRunning() override;
    void BringPreviousInstanceForward() override;
    Text GetApplicationFolder() override;
    Text GetApplicationTitle() override;
    Text FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) override;
    Text NextMatchingFile() override;
    void CopyFileTo(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) override;
    ProgramId StartProgram(const Text& commandLine, int showState) override;
    std::optional<ProgramEnd> WaitForFirstProgram(const std::vector<ProgramId>& programs,
                                                  std::uint32_t timeoutMs) override;
    std::uint64_t ReadClock() override;
    std::uint32_t GetLogicalProcessorCount() override;
    int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) override;
    std::int32_t GetMessageLineCapacity() override;
    std::vector<std::uint8_t> ReadFileBytes(const Text& path) override;
    void DeleteFileAt(const Text& path) override;
    Text GetWindowsFolder() override;
    bool IsProcessElevated() override;

    void InitCommonControls() override;
    std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size) override;
    std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                const Text& parameters, const Text& directory, int showCommand) override;

    void ProcessPendingMessages() override;
    void AnswerMessages() override;

    void AddEntry(const Text& text) override;
    std::int16_t GetEntryCount() override;
    Text GetEntryText(std::int16_t index) override;
    void SetEntryText(std::int16_t index, const Text& text) override;
    bool IsEntryTicked(std::int16_t index) override;
    void SetEntryTicked(std::int16_t index, bool ticked) override;
    std::int16_t GetTickedCount() override;
    void ScrollEntryIntoView(std::int16_t index, std::int16_t keep) override;
    void ShowWaitPointer(bool shown) override;

    std::uintptr_t GetWindowHandle() override;
    float GetWindowWidth() override;
    float GetWindowHeight() override;
    Bounds GetControlBounds(Control control) override;
    void SetControlBounds(Control control, const Bounds& bounds) override;

    void UnloadWindow() override;
    [[noreturn]] void EndProgram(int exitStatus) override;

private:
    WindowHost& Host(const char* operation) const;
    // The window itself; throws PlatformError while there is none.
    HWND RequireWindow(const char* operation) const;
    EntryList& List1() const { return Host("List1").List1(); }

    WindowHost* host_ = nullptr;
    UniqueHandle instanceMutex_;
    bool previousInstance_ = false;
    DirectoryListing listing_;
    // The copies this program made, by their paths, and who each is.
    std::map<Text, FileId> copies_;
    Processes processes_;
    BoundFunctions bound_;
};

}  // namespace pelnor::win32
