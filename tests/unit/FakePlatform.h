#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/EntryList.h"
#include "platform/FileSystem.h"
#include "platform/Servers.h"
#include "platform/Shell.h"
#include "platform/System.h"

namespace pelnor::testing {

// Text for test messages and string matchers; other than ASCII shows as "?".
std::string Narrow(const Text& text);

// Thrown by the fake's EndProgram, so that "nothing after the call runs".
struct ProgramEnded {
    int exitStatus;
};

// The calls that the fakes take, and the failures injected into them.
class CallRecord {
public:
    // Runs at the start of every operation, before any injected failure.
    std::function<void(const std::string& operation)> beforeCall;
    // Makes `operation` throw PlatformError: on every call (onCall 0), or only
    // on its onCall-th call, counted from 1.
    void Fail(const std::string& operation, int onCall = 0, std::uint32_t code = 5,
              Text message = u"Access is denied.");

    std::vector<std::string> calls;  // operation names, in order
    // What the operations with an effect outside the program did, in order:
    // "copy NAME", "start LINE", "add TEXT", "tick INDEX", "untick INDEX",
    // "mark INDEX TEXT", "message TEXT", "open FILE", "unload", "end STATUS".
    std::vector<std::string> effects;
    int CallCount(const std::string& operation) const;

    // Records a call of `operation` and throws the failure injected into it.
    void Enter(const std::string& operation);

private:
    struct Failure {
        int onCall;
        std::uint32_t code;
        Text message;
    };
    std::multimap<std::string, Failure> failures_;
    std::map<std::string, int> callCounts_;
};

// List1 in memory: its entries in the real list's order, its view and the
// user's selection.
class FakeEntryList final : public EntryList {
public:
    struct Entry {
        Text text;
        bool ticked = false;
    };

    explicit FakeEntryList(CallRecord& record) : record_(record) {}

    std::vector<Entry> entries;
    // The user's selection in the list, which the list keeps at its index.
    std::optional<std::int16_t> selectedEntry;
    // Entries whose text cannot be read: GetEntryText fails for them.
    std::set<std::int16_t> unreadableEntries;
    // The index of every SetEntryText, in order.
    std::vector<std::int16_t> textsSet;
    // How many whole entries the view shows, and the first of them.
    int visibleRows = 10;
    int topIndex = 0;
    // Every top the view was scrolled to, in order.
    std::vector<int> scrolledTops;
    // Whether the entry at that index is in the view.
    bool InView(int index) const { return index >= topIndex && index < topIndex + visibleRows; }
    std::vector<Text> Texts() const;

    // In the order of a word sort, letter case ignored, as the real list.
    void AddEntry(const Text& text) override;
    std::int16_t GetEntryCount() override {
        record_.Enter("GetEntryCount");
        return static_cast<std::int16_t>(entries.size());
    }
    Text GetEntryText(std::int16_t index) override;
    void SetEntryText(std::int16_t index, const Text& text) override;
    bool IsEntryTicked(std::int16_t index) override { return At("IsEntryTicked", index).ticked; }
    void SetEntryTicked(std::int16_t index, bool ticked) override {
        At("SetEntryTicked", index).ticked = ticked;
        record_.effects.push_back((ticked ? "tick " : "untick ") + std::to_string(index));
    }
    std::int16_t GetTickedCount() override;
    // Moves `topIndex` as the real list moves its view.
    void ScrollEntryIntoView(std::int16_t index, std::int16_t keep) override;

private:
    // Records the call of `operation` and gives the entry it concerns.
    Entry& At(const std::string& operation, std::int16_t index);

    CallRecord& record_;
};

// An in-memory system behind every role but the list's: a file system,
// started programs with scripted outcomes and the window's shell, recording
// every call; its List1 is `list`, which records into the same record.
class FakePlatform final : public FileSystem, public Servers, public Shell, public System, public CallRecord {
public:
    using Entry = FakeEntryList::Entry;
    struct MessageBoxCall {
        Text text;
        std::uint32_t style;
        Text title;
    };
    struct StartedProgram {
        Text commandLine;
        int showState;
    };
    struct ShellExecuteCall {
        std::uintptr_t window;
        Text operation;
        Text file;
        Text parameters;
        Text directory;
        int showCommand;
    };

    // --- Set-up ----------------------------------------------------------
    Text applicationFolder = u"C:\\Tools\\Pelnor";
    Text applicationTitle = u"Pelnor";
    Text systemDirectory = u"C:\\WINDOWS\\system32";
    // When set, GetSystemDirectoryA returns this count instead, after
    // writing the folder all the same.
    std::optional<std::uint32_t> systemDirectoryCount;
    bool previousInstance = false;
    Text windowsFolder = u"C:\\WINDOWS";
    // What GetNativeMachine gives: 64-bit x64 Windows by default.
    std::uint16_t nativeMachine = 0x8664;
    // What IsProcessElevated gives; nothing makes it fail, as where the
    // system knows no elevation.
    std::optional<bool> elevated = true;
    std::int32_t messageLineCapacity = 60;
    std::uint32_t logicalProcessors = 4;
    // What ShellExecuteA gives back; at most 32 is Windows' way of failing.
    std::intptr_t shellExecuteResult = 42;
    // The exit code of each started program; nothing means it never ends.
    std::function<std::optional<std::uint32_t>(const Text& commandLine)> programExitCode =
        [](const Text&) { return std::optional<std::uint32_t>(0); };
    // A failure injected into StartProgram comes, as with a start done in
    // the background, from the next wait that watches the program.
    bool startFailsInTheWait = false;
    // How long each started program runs before it ends, in ms of `clock`.
    std::function<std::uint32_t(const Text& commandLine)> programRunsForMs = [](const Text&) { return 0u; };
    // The platform's clock in ms: waits move it on, nothing else does.
    std::uint64_t clock = 1000;
    // Runs while CopyFileTo has its content in a temporary file beside the
    // destination, before the rename; a PlatformError thrown here stops the
    // copy there.
    std::function<void(const Text& destination)> duringCopy;

    // The content's characters are the file's bytes, one each.
    void AddFile(const Text& path, const Text& content = {}, std::uint32_t attributes = 0);
    void AddFileBytes(const Text& path, const std::vector<std::uint8_t>& bytes, std::uint32_t attributes = 0);
    void AddFolder(const Text& path);
    void RemoveFile(const Text& path);
    bool HasFile(const Text& path) const;
    Text FileContent(const Text& path) const;
    std::vector<std::uint8_t> FileBytes(const Text& path) const;
    std::uint32_t FileAttributes(const Text& path) const;
    // The full paths of the files directly in `folder` (which ends in "\").
    std::vector<Text> FilesIn(const Text& folder) const;

    // --- What happened -----------------------------------------------------
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<StartedProgram> startedPrograms;
    std::vector<ShellExecuteCall> shellExecutes;
    std::size_t maxRunningPrograms = 0;
    std::vector<std::uint32_t> waitTimeouts;
    // The command lines of the programs whose end a wait reported, in order.
    std::vector<Text> endedPrograms;
    bool windowUnloaded = false;
    std::vector<Text> EntryTexts() const { return list.Texts(); }
    FakeEntryList list{*this};

    // --- The roles ----------------------------------------------------------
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
    void AnswerMessages() override;
    int ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) override;
    std::int32_t GetMessageLineCapacity() override;
    std::vector<std::uint8_t> ReadFileBytes(const Text& path) override;
    void DeleteFileAt(const Text& path) override;
    Text GetWindowsFolder() override;
    std::uint16_t GetNativeMachine() override;
    bool IsProcessElevated() override;
    void InitCommonControls() override;
    std::uint32_t GetSystemDirectoryA(Text& buffer, std::uint32_t size) override;
    std::intptr_t ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                const Text& parameters, const Text& directory, int showCommand) override;
    void ProcessPendingMessages() override;
    void ShowWaitPointer(bool shown) override;
    void UnloadWindow() override;
    [[noreturn]] void EndProgram(int exitStatus) override;

    bool waitPointerShown = false;

private:
    struct File {
        Text path;  // as stored, letter case kept
        std::vector<std::uint8_t> bytes;
        std::uint32_t attributes;
        std::uint64_t id;  // a new one for every file made
    };
    Text NextMatchingFileUnrecorded();

    std::map<Text, File> files_;  // keyed by the folded path
    std::vector<Text> fileOrder_;  // folded paths, in the order of creation
    std::uint64_t nextFileId_ = 1;
    std::map<Text, std::uint64_t> copies_;  // the id of each copy made, by folded path
    std::vector<Text> listing_;
    std::size_t listingPosition_ = 0;
    struct Program {
        Text commandLine;
        std::uint64_t endsAt;  // when the exit code is known
        std::optional<PlatformError> startFailure;
    };
    std::map<ProgramId, Program> running_;
    ProgramId nextProgram_ = 1;
};

}  // namespace pelnor::testing
