#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/EntryList.h"
#include "platform/PlatformError.h"

namespace pelnor {

// File attribute bits, with Windows' values. A mask passed to FirstMatchingFile
// admits these kinds of entries; with mask 0 only ordinary files match.
enum FileAttribute : std::uint32_t {
    kAttributeHidden = 0x02,
    kAttributeSystem = 0x04,
    kAttributeDirectory = 0x10,
};

// Message box styles in use.
enum MessageBoxStyle : std::uint32_t {
    kIconStop = 16,         // MB_ICONHAND
    kIconExclamation = 48,  // MB_ICONEXCLAMATION
    kIconInformation = 64,  // MB_ICONINFORMATION
};

enum ShowState : int {
    kShowNormal = 1,     // SW_SHOWNORMAL
    kShowMinimized = 2,  // SW_SHOWMINIMIZED
};

// The controls of frmPelnor whose size and place the layout reads and sets.
enum class Control { List1, Command1, Command2, lblHomepage, ImgHomepage };

// A control's place relative to the window's inner area, in twips.
struct Bounds {
    float left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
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

// The one seam between the program's logic and Windows with its window
// runtime. Every operation either completes or throws PlatformError.
// List indexes and counts are 16-bit signed, so the list holds at most 32,767
// entries.
class Platform : public EntryList {
public:
    ~Platform() override = default;

    // --- System services -------------------------------------------------
    virtual bool IsPreviousInstanceRunning() = 0;
    // Restores the running copy's window if it is minimised and brings it to
    // the front, so that the user sees where the tool already is.
    virtual void BringPreviousInstanceForward() = 0;
    // Absolute folder of the program's file, with or without a final "\".
    virtual Text GetApplicationFolder() = 0;
    virtual Text GetApplicationTitle() = 0;
    // Starts a listing of the files matching `pattern` (a folder ending in "\"
    // and a name that may hold "*" and "?"); returns the first bare name or
    // empty text. Matching ignores letter case as the file system does and
    // looks at the long name only. Hidden and system files match only when
    // the mask admits them; folders only with kAttributeDirectory.
    virtual Text FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) = 0;
    // The next name of the listing in progress, or empty text at its end.
    virtual Text NextMatchingFile() = 0;
    // Afterwards the whole file stands under `destination`; never overwrites
    // an existing file and never leaves a partial one under that name. The
    // bytes copied are `checked`, what the caller read from `source` and
    // checked: a source that no longer holds them fails the copy.
    virtual void CopyFileTo(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) = 0;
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
    // The number of logical processors, at least 1.
    virtual std::uint32_t GetLogicalProcessorCount() = 0;
    // A modal box with one OK button; an empty title shows the application's.
    virtual int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) = 0;
    // How many lines of message-box text fit on the work area of the screen
    // that shows the window, the box's own frame, title and button left out.
    virtual std::int32_t GetMessageLineCapacity() = 0;
    // A file's whole content, read as bytes; the file is never loaded.
    virtual std::vector<std::uint8_t> ReadFileBytes(const Text& path) = 0;
    // Removes the file that this program's CopyFileTo made at `path`; fails,
    // touching nothing, when the file there is another, or was never made.
    virtual void DeleteFileAt(const Text& path) = 0;
    // The Windows folder, with or without a final "\".
    virtual Text GetWindowsFolder() = 0;
    // Whether the program runs with an administrator's full rights; throws
    // when the system cannot tell (a Windows without elevation).
    virtual bool IsProcessElevated() = 0;

    // --- The three Windows functions, bound by name at their first call ----
    virtual void InitCommonControls() = 0;
    // `buffer` is converted to ANSI before the call and the whole buffer back
    // after it; the result is Windows' count (0 on failure).
    virtual std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size) = 0;
    virtual std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                        const Text& parameters, const Text& directory, int showCommand) = 0;

    // --- Window runtime ----------------------------------------------------
    virtual void ProcessPendingMessages() = 0;
    // While the wait pointer is shown: handles the window's waiting
    // messages as a wait for a program does, painting and answering other
    // programs but taking no input. Cheap enough to call for every entry:
    // it looks at the queue only every so often.
    virtual void AnswerMessages() = 0;

    // The wait pointer over the window while shown, which then takes no
    // input; the normal pointers otherwise.
    virtual void ShowWaitPointer(bool shown) = 0;

    virtual std::uintptr_t GetWindowHandle() = 0;
    // The window's outer size, frame and title bar included, in twips.
    virtual float GetWindowWidth() = 0;
    virtual float GetWindowHeight() = 0;
    virtual Bounds GetControlBounds(Control control) = 0;
    virtual void SetControlBounds(Control control, const Bounds& bounds) = 0;

    virtual void UnloadWindow() = 0;
    // Ends the program at once with the given exit status; nothing after the
    // call runs.
    [[noreturn]] virtual void EndProgram(int exitStatus) = 0;
};

}  // namespace pelnor
