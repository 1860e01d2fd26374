#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <string>

#include "platform/Platform.h"
#include "platform/win32/ControlIds.h"
#include "platform/win32/EntryKeys.h"
#include "platform/win32/ScreenScale.h"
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

// The platform on Windows. The window runtime services act on the window
// attached with AttachWindow and on its controls, found by their fixed IDs
// once and then remembered: each lookup is a round trip to the window server
// under Wine.
class Win32Platform final : public Platform {
public:
    Win32Platform() = default;

    // The window that the list, geometry and message-box operations use;
    // nullptr once it is destroyed. Its controls, and List1's entries, are
    // those of this window from now on.
    void AttachWindow(HWND window) noexcept;
    // A control of that window, handed over as it is made, so that it need
    // not be looked up.
    void AttachControl(Control control, HWND handle) noexcept {
        controls_[static_cast<std::size_t>(control)] = handle;
    }
    const ScreenScale& Scale() const noexcept { return scale_; }

    // Runs until WM_QUIT and gives its exit code.
    int RunMessageLoop();

    bool IsPreviousInstanceRunning() override;
    Text GetApplicationFolder() override;
    Text GetApplicationTitle() override;
    Text FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) override;
    Text NextMatchingFile() override;
    void CopyFileTo(const Text& source, const Text& destination) override;
    ProgramId StartProgram(const Text& commandLine, int showState) override;
    std::optional<std::uint32_t> WaitForProgram(ProgramId program, std::uint32_t timeoutMs) override;
    int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) override;

    void InitCommonControls() override;
    std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size) override;
    std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                const Text& parameters, const Text& directory, int showCommand) override;

    void ProcessPendingMessages() override;

    void AddEntry(const Text& text) override;
    std::int16_t GetEntryCount() override;
    Text GetEntryText(std::int16_t index) override;
    void SetEntryText(std::int16_t index, const Text& text) override;
    bool IsEntryTicked(std::int16_t index) override;
    void SetEntryTicked(std::int16_t index, bool ticked) override;
    std::int16_t GetTickedCount() override;

    std::uintptr_t GetWindowHandle() override;
    float GetWindowWidth() override;
    float GetWindowHeight() override;
    Bounds GetControlBounds(Control control) override;
    void SetControlBounds(Control control, const Bounds& bounds) override;

    void UnloadWindow() override;
    [[noreturn]] void EndProgram(int exitStatus) override;

private:
    // Loads `library` from the system folder once and finds `name` in it.
    FARPROC Bind(UniqueModule& module, const wchar_t* library, const char* name);
    void Dispatch(MSG& message);
    // Tab and Shift+Tab between the window's controls; true when it was one.
    bool MoveFocusOnTab(const MSG& message);
    // Handles the waiting messages; false when WM_QUIT came (it is posted
    // again for the loop that owns it).
    bool PumpMessages(bool dropInput);
    // The next entry of the listing that really matches, or empty text.
    Text ListedName(WIN32_FIND_DATAW& data);
    bool AdvanceListing(WIN32_FIND_DATAW& data);
    HWND RequireWindow(const char* operation) const;
    HWND ControlWindow(Control control);
    HWND List1() { return ControlWindow(Control::List1); }
    RECT WindowRect() const;
    // A control's rectangle in the window's client coordinates.
    RECT ControlRect(HWND child) const;
    // COM for the shell, started before the first ShellExecuteA rather than
    // at start-up, which it would slow down.
    void InitialiseCom();

    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    // List1's order, kept here beside the list, which does not sort.
    EntryKeys entryKeys_;
    std::string sortKeyBuffer_;
    ScreenScale scale_;

    UniqueHandle instanceMutex_;
    bool previousInstance_ = false;

    UniqueFind listing_;
    Text listingPattern_;
    Text listingNamePattern_;
    std::uint32_t listingMask_ = 0;
    // The listing's first name, while nothing has been read past it.
    Text listingFirst_;
    bool listingUnmoved_ = false;

    std::map<ProgramId, UniqueHandle> programs_;

    UniqueModule kernel32_;
    UniqueModule shell32_;
    UniqueModule comctl32_;
    UniqueModule ole32_;
    bool comInitialised_ = false;
    FARPROC initCommonControls_ = nullptr;
    FARPROC getSystemDirectoryA_ = nullptr;
    FARPROC shellExecuteA_ = nullptr;
};

}  // namespace pelnor::win32
