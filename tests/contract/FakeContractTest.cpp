/*
 * Runs the shared platform contract on FakePlatform. One FakePlatform object serves as file
 * system, servers and system, and its list as the entries; FakeSubject turns the contract's set-up
 * calls into changes of that object's state. Program command lines are a small private language
 * between ProgramExiting, ProgramRunning and the handler set in the constructor.
 */
#include <string>

#include "FakePlatform.h"
#include "PlatformContract.h"

namespace pelnor::contract {
namespace {

// FakePlatform's own set-up, for the contract that Win32Platform keeps too.
class FakeSubject {
public:
    FakeSubject() {
        // As low as the real one's list here.
        fake_.list.visibleRows = 3;
        // "exit N" ends with N; anything else runs on.
        fake_.programExitCode = [](const Text& commandLine) -> std::optional<std::uint32_t> {
            // "exit 3" gives 3 from the text after the five-character prefix. ProgramExiting must
            // write the same prefix, and ProgramRunning's "run" must not begin with it.
            const Text prefix = u"exit ";
            if (commandLine.rfind(prefix, 0) != 0) return std::nullopt;
            return static_cast<std::uint32_t>(std::stoul(testing::Narrow(commandLine.substr(prefix.size()))));
        };
    }

    EntryList& entries() { return fake_.list; }
    FileSystem& files() { return fake_; }
    Servers& servers() { return fake_; }
    System& system() { return fake_; }

    Text NewFolder() {
        const Text folder = u"C:\\Contract\\" + Text(1, static_cast<char16_t>(u'a' + folders_++)) + u"\\";
        fake_.AddFolder(folder.substr(0, folder.size() - 1));
        return folder;
    }
    void MakeFile(const Text& path, const std::string& content, std::uint32_t attributes = 0) {
        fake_.AddFileBytes(path, std::vector<std::uint8_t>(content.begin(), content.end()), attributes);
    }
    void RemoveFile(const Text& path) { fake_.RemoveFile(path); }
    void MakeFolder(const Text& path, std::uint32_t attributes = 0) {
        fake_.AddFile(path, {}, kAttributeDirectory | attributes);
    }
    std::optional<std::string> ReadFile(const Text& path) {
        // Asked first, so that a missing file gives nothing while an empty one gives an empty
        // string.
        if (!fake_.HasFile(path)) return std::nullopt;
        return testing::Narrow(fake_.FileContent(path));
    }
    std::vector<Text> Names(const Text& folder) {
        std::vector<Text> names;
        // The paths are full ones; cutting the folder with its closing backslash leaves the bare
        // name, so `folder` must end in one.
        for (const Text& path : fake_.FilesIn(folder)) names.push_back(path.substr(folder.size()));
        std::sort(names.begin(), names.end());
        return names;
    }

    Text ProgramExiting(std::uint32_t exitCode) {
        const std::string digits = std::to_string(exitCode);
        return u"exit " + Text(digits.begin(), digits.end());
    }
    Text ProgramRunning() { return u"run"; }

    void SelectEntry(std::int16_t index) { fake_.list.selectedEntry = index; }
    std::optional<std::int16_t> SelectedEntry() { return fake_.list.selectedEntry; }
    std::pair<int, int> View() { return {fake_.list.topIndex, fake_.list.visibleRows}; }

private:
    testing::FakePlatform fake_;
    int folders_ = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PlatformContract, FakeSubject);

}  // namespace
}  // namespace pelnor::contract
