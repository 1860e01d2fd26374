#include "FakePlatform.h"

#include <algorithm>

#include "FileSystemCase.h"
#include "platform/EntryView.h"
#include "platform/FileMatch.h"

namespace pelnor::testing {

namespace {

// Keeps the trailing backslash, so "C:\A\b.txt" gives "C:\A\", the form FilesIn compares with. A
// path without a backslash gives an empty text.
Text FolderOf(const Text& path) {
    const auto slash = path.find_last_of(u'\\');
    return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

bool IsShortName(const Text& name) {
    const auto dot = name.find(u'.');
    const Text base = name.substr(0, dot);
    const Text ext = dot == Text::npos ? Text() : name.substr(dot + 1);
    // The extension starts after the first dot, so a second dot lands inside it: "a.b.c" has the
    // extension "b.c" and is not a short name.
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find(u'.') == Text::npos &&
           name.find(u' ') == Text::npos;
}

// The 8.3 alias that a real file system gives a long name, e.g. TOOL~1.OCX
// for "tool.ocxy": the system's search matches patterns against it too.
Text ShortAlias(const Text& name) {
    // An empty alias tells FirstMatchingFile that there is no second name to match.
    if (IsShortName(name)) return {};
    const auto dot = name.find_last_of(u'.');
    Text base, ext = dot == Text::npos ? Text() : name.substr(dot + 1, 3);
    // Unlike IsShortName this cuts at the last dot; earlier dots and spaces are dropped. "my
    // long.file.text" becomes MYLONG~1.TEX.
    for (char16_t c : name.substr(0, dot)) {
        if (c != u' ' && c != u'.' && base.size() < 6) base += c;
    }
    Text alias = base + u"~1";
    if (!ext.empty()) alias += u"." + ext;
    for (auto& c : alias) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return alias;
}

// The real list's order, a word sort with letter case ignored, for the
// characters that the tests' names use: symbols before digits before letters;
// an accented letter beside its plain one, after it; "-" and "'" weigh only
// where the texts are otherwise equal.
struct WordSortKey {
    // The defaulted comparison goes through the members in the order declared, so that order is
    // the sort rule: accents count only when the letters are equal, and ignored only when both
    // are. Moving a member changes the sort.
    Text letters;
    Text accents;
    Text ignored;  // position and character of each "-" and "'"
    auto operator<=>(const WordSortKey&) const = default;
};

WordSortKey WordSortKeyOf(const Text& text) {
    // The plain letters of U+00E0..U+00FF; "/" stands for the sign U+00F7.
    static const char16_t kPlain[] = u"aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    WordSortKey key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = FoldCase(text[i]);
        if (c == u'-' || c == u'\'') {
            // Appends two units, the position and the character, and leaves nothing in letters. So
            // "coop" and "co-op" have equal letters and accents, and "coop" comes first because
            // its ignored part is empty.
            key.ignored += {static_cast<char16_t>(i), c};
            continue;
        }
        char16_t accent = 0;
        // U+00E9 has offset 9 in kPlain and becomes "e", with the accented character kept as its
        // accent. The sign U+00F7 is left as it is.
        if (c >= 0xE0 && c <= 0xFF && c != 0xF7) {
            accent = c;
            c = kPlain[c - 0xE0];
        }
        const bool letter = (c >= u'a' && c <= u'z') || c >= 0x80;
        const bool digit = c >= u'0' && c <= u'9';
        // The offsets put the classes into separate bands: "_" stays 0x5F, "1" becomes 0x2031 and
        // "a" becomes 0x4061. By bare character code "1" would come before "_".
        key.letters += static_cast<char16_t>((letter ? 0x4000 : digit ? 0x2000 : 0) + c);
        // Adds one unit for each one in letters, zero for a plain character, so that accents are
        // compared position by position and the plain letter wins.
        key.accents += accent;
    }
    return key;
}

}  // namespace

std::string Narrow(const Text& text) {
    std::string narrow;
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

void FakePlatform::AddFile(const Text& path, const Text& content, std::uint32_t attributes) {
    AddFileBytes(path, std::vector<std::uint8_t>(content.begin(), content.end()), attributes);
}

void FakePlatform::AddFileBytes(const Text& path, const std::vector<std::uint8_t>& bytes, std::uint32_t attributes) {
    const Text key = UpcaseAsFileSystem(path);
    if (files_.find(key) == files_.end()) fileOrder_.push_back(key);
    files_[key] = File{path, bytes, attributes, nextFileId_++};
}

std::uint32_t FakePlatform::FileAttributes(const Text& path) const {
    return files_.at(UpcaseAsFileSystem(path)).attributes;
}

void FakePlatform::AddFolder(const Text& path) {
    // A folder is an entry with the directory attribute and no bytes. FilesIn returns it along
    // with files, while CopyFileTo and ReadFileBytes report it as not found.
    AddFile(path, {}, kAttributeDirectory);
}

void FakePlatform::RemoveFile(const Text& path) {
    const Text key = UpcaseAsFileSystem(path);
    files_.erase(key);
    fileOrder_.erase(std::remove(fileOrder_.begin(), fileOrder_.end(), key), fileOrder_.end());
}

bool FakePlatform::HasFile(const Text& path) const {
    return files_.count(UpcaseAsFileSystem(path)) != 0;
}

Text FakePlatform::FileContent(const Text& path) const {
    const auto bytes = FileBytes(path);
    return Text(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> FakePlatform::FileBytes(const Text& path) const {
    const auto it = files_.find(UpcaseAsFileSystem(path));
    // A missing file gives the same empty result as an empty one; HasFile tells them apart.
    return it == files_.end() ? std::vector<std::uint8_t>() : it->second.bytes;
}

std::vector<Text> FakePlatform::FilesIn(const Text& folder) const {
    std::vector<Text> paths;
    for (const auto& key : fileOrder_) {
        const File& file = files_.at(key);
        if (EqualIgnoringCase(FolderOf(file.path), folder)) paths.push_back(file.path);
    }
    return paths;
}

void CallRecord::Fail(const std::string& operation, int onCall, std::uint32_t code, Text message) {
    failures_.emplace(operation, Failure{onCall, code, std::move(message)});
}

int CallRecord::CallCount(const std::string& operation) const {
    const auto it = callCounts_.find(operation);
    return it == callCounts_.end() ? 0 : it->second;
}

std::vector<Text> FakeEntryList::Texts() const {
    std::vector<Text> texts;
    for (const auto& entry : entries) texts.push_back(entry.text);
    return texts;
}

void CallRecord::Enter(const std::string& operation) {
    calls.push_back(operation);
    const int count = ++callCounts_[operation];
    if (beforeCall) beforeCall(operation);
    const auto range = failures_.equal_range(operation);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.onCall == 0 || it->second.onCall == count) {
            throw PlatformError(operation, it->second.code, it->second.message);
        }
    }
}

FakeEntryList::Entry& FakeEntryList::At(const std::string& operation, std::int16_t index) {
    record_.Enter(operation);
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        throw PlatformError(operation, 87, u"The parameter is incorrect.");
    }
    return entries[static_cast<std::size_t>(index)];
}

bool FakePlatform::IsPreviousInstanceRunning() {
    Enter("IsPreviousInstanceRunning");
    return previousInstance;
}

void FakePlatform::BringPreviousInstanceForward() {
    Enter("BringPreviousInstanceForward");
    effects.push_back("raise the running copy");
}

Text FakePlatform::GetApplicationFolder() {
    Enter("GetApplicationFolder");
    return applicationFolder;
}

Text FakePlatform::GetApplicationTitle() {
    Enter("GetApplicationTitle");
    return applicationTitle;
}

Text FakePlatform::FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) {
    Enter("FirstMatchingFile");
    listing_.clear();
    listingPosition_ = 0;
    const Text folder = FolderOf(pattern);
    const Text namePattern = FileNamePart(pattern);
    for (const auto& path : FilesIn(folder)) {
        const File& file = files_.at(UpcaseAsFileSystem(path));
        const Text name = FileNamePart(path);
        const Text alias = ShortAlias(name);
        const bool systemMatch = WildcardMatch(namePattern, name, SameLetterIgnoringCase) ||
                                 (!alias.empty() && WildcardMatch(namePattern, alias, SameLetterIgnoringCase));
        if (systemMatch && IsListedMatch(namePattern, name, file.attributes, attributeMask, SameLetterIgnoringCase)) {
            listing_.push_back(name);
        }
    }
    return NextMatchingFileUnrecorded();
}

Text FakePlatform::NextMatchingFile() {
    Enter("NextMatchingFile");
    return NextMatchingFileUnrecorded();
}

Text FakePlatform::NextMatchingFileUnrecorded() {
    // At the end the position stays put, so further calls keep returning an empty text.
    return listingPosition_ < listing_.size() ? listing_[listingPosition_++] : Text();
}

void FakePlatform::CopyFileTo(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) {
    Enter("CopyFileTo");
    const auto it = files_.find(UpcaseAsFileSystem(source));
    if (it == files_.end() || (it->second.attributes & kAttributeDirectory) != 0) {
        throw PlatformError("CopyFileTo", 2, u"The system cannot find the file specified.");
    }
    if (it->second.bytes != checked) {
        throw PlatformError("CopyFileTo", 1006, u"the delivered file changed after it was checked");
    }
    // As on Windows: the content goes to a temporary file beside the
    // destination, which is renamed without replacing anything, and which
    // goes again whenever the copy stops short.
    const std::vector<std::uint8_t> bytes = it->second.bytes;
    const Text temporary = FolderOf(destination) + u"pel0001.tmp";
    AddFileBytes(temporary, bytes);
    try {
        if (duringCopy) duringCopy(destination);
    } catch (const PlatformError&) {
        RemoveFile(temporary);
        throw;
    }
    RemoveFile(temporary);
    if (HasFile(destination)) {
        throw PlatformError("CopyFileTo", 183, u"Cannot create a file when that file already exists.");
    }
    AddFileBytes(destination, bytes);
    copies_[UpcaseAsFileSystem(destination)] = files_[UpcaseAsFileSystem(destination)].id;
    effects.push_back("copy " + Narrow(FileNamePart(destination)));
}

std::vector<std::uint8_t> FakePlatform::ReadFileBytes(const Text& path) {
    Enter("ReadFileBytes");
    const auto it = files_.find(UpcaseAsFileSystem(path));
    if (it == files_.end() || (it->second.attributes & kAttributeDirectory) != 0) {
        throw PlatformError("ReadFileBytes", 2, u"The system cannot find the file specified.");
    }
    return it->second.bytes;
}

void FakePlatform::DeleteFileAt(const Text& path) {
    Enter("DeleteFileAt");
    if (!HasFile(path)) throw PlatformError("DeleteFileAt", 2, u"The system cannot find the file specified.");
    const auto copy = copies_.find(UpcaseAsFileSystem(path));
    if (copy == copies_.end()) throw PlatformError("DeleteFileAt", 5, u"Access is denied.");
    if (copy->second != files_[UpcaseAsFileSystem(path)].id) {
        throw PlatformError("DeleteFileAt", 1006, u"another file has taken its place, which stays");
    }
    copies_.erase(copy);
    RemoveFile(path);
    effects.push_back("delete " + Narrow(FileNamePart(path)));
}

void FakePlatform::AnswerMessages() {
    Enter("AnswerMessages");
}

Text FakePlatform::GetWindowsFolder() {
    Enter("GetWindowsFolder");
    return windowsFolder;
}

std::uint16_t FakePlatform::GetNativeMachine() {
    Enter("GetNativeMachine");
    return nativeMachine;
}

bool FakePlatform::IsProcessElevated() {
    Enter("IsProcessElevated");
    if (!elevated) throw PlatformError("IsProcessElevated", 87, u"The parameter is incorrect.");
    return *elevated;
}

std::int32_t FakePlatform::GetMessageLineCapacity() {
    Enter("GetMessageLineCapacity");
    return messageLineCapacity;
}

ProgramId FakePlatform::StartProgram(const Text& commandLine, int showState) {
    std::optional<PlatformError> startFailure;
    try {
        Enter("StartProgram");
    } catch (const PlatformError& error) {
        // With startFailsInTheWait set, the error is kept instead of thrown. The caller gets a
        // normal id and learns of the failure from WaitForFirstProgram; startedPrograms and
        // effects stay without the program.
        if (!startFailsInTheWait) throw;
        startFailure = error;
    }
    const ProgramId id = nextProgram_++;
    if (startFailure) {
        // It ends, unstarted, at once.
        running_[id] = Program{commandLine, clock, startFailure};
        return id;
    }
    startedPrograms.push_back({commandLine, showState});
    effects.push_back("start " + Narrow(commandLine));
    // The end time is fixed at the start: at clock 1000, a program that runs for 250 ms ends at
    // 1250.
    running_[id] = Program{commandLine, clock + programRunsForMs(commandLine), std::nullopt};
    // A program counts as running until a wait reports it, even when its end time has already
    // passed.
    maxRunningPrograms = std::max(maxRunningPrograms, running_.size());
    return id;
}

// Reports at most one program per call: a failed start if there is one, otherwise the earliest end
// within the timeout. An empty list of programs simply lets the timeout pass.
std::optional<ProgramEnd> FakePlatform::WaitForFirstProgram(const std::vector<ProgramId>& programs,
                                                            std::uint32_t timeoutMs) {
    Enter("WaitForFirstProgram");
    waitTimeouts.push_back(timeoutMs);
    std::optional<ProgramEnd> first;
    std::uint64_t firstEnd = 0;
    for (const ProgramId program : programs) {
        const auto found = running_.find(program);
        // A reported program has been erased, so waiting for it again ends here too.
        if (found == running_.end()) throw PlatformError("WaitForFirstProgram", 6, u"The handle is invalid.");
        // A failed start is over at once: it comes before any program's end,
        // though every program watched must still be known.
        if (first && first->startFailure) continue;
        if (found->second.startFailure) {
            first = ProgramEnd{program, 0, found->second.startFailure};
            // Using the current time lets the failure pass the timeout check below even with a
            // timeout of 0.
            firstEnd = clock;
            continue;
        }
        const auto exitCode = programExitCode(found->second.commandLine);
        // Without an exit code the program never ends and cannot be the first.
        if (!exitCode) continue;
        // The strict comparison leaves a tie to the program listed first.
        if (!first || found->second.endsAt < firstEnd) {
            first = ProgramEnd{program, *exitCode, std::nullopt};
            firstEnd = found->second.endsAt;
        }
    }
    // At clock 1000 with an end at 1200, a timeout of 100 moves the clock to 1100 and reports
    // nothing, while a timeout of 200 reports the program at 1200.
    if (!first || firstEnd > clock + timeoutMs) {
        clock += timeoutMs;
        return std::nullopt;
    }
    // A program may have ended before the wait began; taking the maximum keeps the clock from
    // going back.
    clock = std::max(clock, firstEnd);
    // The command line has to be read before the erase below. Programs that were not reported stay
    // in running_ for later waits.
    if (!first->startFailure) endedPrograms.push_back(running_.at(first->program).commandLine);
    running_.erase(first->program);
    return first;
}

std::uint64_t FakePlatform::ReadClock() {
    // Not recorded: reading the clock is no step of the run.
    return clock;
}

std::uint32_t FakePlatform::GetLogicalProcessorCount() {
    Enter("GetLogicalProcessorCount");
    return logicalProcessors;
}

int FakePlatform::ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) {
    Enter("ShowMessageBox");
    messageBoxes.push_back({text, style, title.empty() ? applicationTitle : title});
    effects.push_back("message " + Narrow(text));
    return 1;
}

void FakePlatform::InitCommonControls() {
    Enter("InitCommonControls");
}

std::uint32_t FakePlatform::GetSystemDirectoryA(Text& buffer, std::uint32_t size) {
    Enter("GetSystemDirectoryA");
    const auto length = static_cast<std::uint32_t>(systemDirectory.size());
    // The size includes the terminating NUL, as in the Windows call. The default folder has 19
    // characters: size 20 fits and gives 19, while size 19 leaves the buffer untouched and gives
    // 20, the size needed.
    if (length >= size) return systemDirectoryCount.value_or(length + 1);
    // Overwrites only the start, NUL included; a buffer of at least length + 1 characters keeps
    // its length and whatever follows.
    buffer.replace(0, length + 1, systemDirectory + u'\0');
    return systemDirectoryCount.value_or(length);
}

std::intptr_t FakePlatform::ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                          const Text& parameters, const Text& directory, int showCommand) {
    Enter("ShellExecuteA");
    shellExecutes.push_back({window, operation, file, parameters, directory, showCommand});
    effects.push_back("open " + Narrow(file));
    return shellExecuteResult;
}

void FakePlatform::ProcessPendingMessages() {
    Enter("ProcessPendingMessages");
}

void FakePlatform::ShowWaitPointer(bool shown) {
    Enter("ShowWaitPointer");
    waitPointerShown = shown;
}

void FakePlatform::UnloadWindow() {
    Enter("UnloadWindow");
    windowUnloaded = true;
    effects.push_back("unload");
}

void FakePlatform::EndProgram(int exitStatus) {
    Enter("EndProgram");
    effects.push_back("end " + std::to_string(exitStatus));
    throw ProgramEnded{exitStatus};
}

void FakeEntryList::AddEntry(const Text& text) {
    record_.Enter("AddEntry");
    if (entries.size() >= 32767) throw PlatformError("AddEntry", 8, u"Not enough memory resources are available.");
    const WordSortKey key = WordSortKeyOf(text);
    const auto place = std::upper_bound(entries.begin(), entries.end(), key, [](const WordSortKey& k, const Entry& e) {
        return k < WordSortKeyOf(e.text);
    });
    entries.insert(place, Entry{text, false});
    record_.effects.push_back("add " + Narrow(text));
}

Text FakeEntryList::GetEntryText(std::int16_t index) {
    const Entry& entry = At("GetEntryText", index);
    if (unreadableEntries.count(index) != 0) throw PlatformError("GetEntryText", 87, u"The parameter is incorrect.");
    return entry.text;
}

void FakeEntryList::SetEntryText(std::int16_t index, const Text& text) {
    At("SetEntryText", index).text = text;
    record_.effects.push_back("mark " + std::to_string(index) + " " + Narrow(text));
    textsSet.push_back(index);
}

std::int16_t FakeEntryList::GetTickedCount() {
    record_.Enter("GetTickedCount");
    return static_cast<std::int16_t>(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.ticked; }));
}

void FakeEntryList::ScrollEntryIntoView(std::int16_t index, std::int16_t keep) {
    At("ScrollEntryIntoView", index);
    const int top = TopIndexShowing(index, keep, topIndex, visibleRows);
    if (top != topIndex) scrolledTops.push_back(top);
    topIndex = top;
}

}  // namespace pelnor::testing
