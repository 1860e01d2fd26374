/*
 * Holds SplitCommandLine to the answers of the system's own CommandLineToArgvW, first on the fixed
 * table of cases and then on generated short lines. The other tests run Win32Deployment on the
 * real disk, clock and window station. The log tests work in a TemporaryFolder, which hands out
 * paths and clears them away at the end of the test, and they read the result back through a
 * handle of their own.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLineSplitCases.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Deployment.h"
#include "registration/CommandLine.h"

namespace pelnor::contract {
namespace {

using win32::AsWide;
using win32::ToText;

std::vector<Text> SystemSplit(const Text& commandLine) {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(AsWide(commandLine), &count);
    EXPECT_NE(arguments, nullptr);
    std::vector<Text> split;
    // The system returns one block holding both pointers and strings, so the texts are copied out
    // before the single LocalFree. EXPECT_NE does not end the function, so the loop itself has to
    // stop on a null result.
    for (int i = 0; arguments != nullptr && i < count; ++i) split.push_back(ToText(arguments[i]));
    ::LocalFree(arguments);
    return split;
}

std::string Narrow(const Text& text) {
    return std::string(text.begin(), text.end());
}

TEST(SplitCommandLine, AgreesWithCommandLineToArgvW) {
    for (const auto& splitCase : SplitCases()) {
        SCOPED_TRACE(Narrow(splitCase.commandLine));
        EXPECT_EQ(SystemSplit(splitCase.commandLine), splitCase.arguments);
        EXPECT_EQ(SplitCommandLine(splitCase.commandLine), splitCase.arguments);
    }
}

TEST(SplitCommandLine, AgreesWithCommandLineToArgvWOnEveryShortMix) {
    // Every command line of up to six of these characters. (An empty one gives
    // the program's own path.)
    const char16_t alphabet[] = {u'a', u' ', u'"', u'\\'};
    // Each round appends the four characters to the previous round's lines: 4, 16, 64 and so on up
    // to 4096, 5460 lines in all, each tried in two forms.
    std::vector<Text> lines{Text()};
    for (int length = 1; length <= 6; ++length) {
        std::vector<Text> longer;
        for (const Text& line : lines) {
            for (const char16_t c : alphabet) longer.push_back(line + c);
        }
        lines = longer;
        for (const Text& line : lines) {
            // Behind a program's name, and as a whole, where the name follows
            // rules of its own.
            for (const Text& commandLine : {u"p.exe " + line, line}) {
                ASSERT_EQ(SplitCommandLine(commandLine), SystemSplit(commandLine)) << Narrow(commandLine);
            }
        }
    }
}

// The process ID in the name keeps test programs that run side by side apart. Within one process
// the name is the same, so only one of these may live at a time.
class TemporaryFolder {
public:
    TemporaryFolder() {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = ToText(temp) + u"pelnor-contract-" + ToText(std::to_string(::GetCurrentProcessId()));
        ::CreateDirectoryW(AsWide(path_), nullptr);
    }
    ~TemporaryFolder() {
        // RemoveDirectoryW takes only an empty folder, so the files go first. A path that was
        // handed out but never made fails to delete, which is ignored.
        for (const Text& file : files_) ::DeleteFileW(AsWide(file));
        ::RemoveDirectoryW(AsWide(path_));
    }
    // Composes the path and notes it for removal; making the file is left to the caller.
    Text File(const Text& name) {
        files_.push_back(path_ + u"\\" + name);
        return files_.back();
    }

private:
    Text path_;
    std::vector<Text> files_;
};

std::string ReadAll(const Text& path) {
    // Shares writing because the test still holds its two logs when it reads.
    win32::UniqueFile file(::CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    if (!file) return "(cannot be read)";
    char bytes[4096];
    DWORD read = 0;
    ::ReadFile(file.Get(), bytes, sizeof(bytes), &read, nullptr);
    return std::string(bytes, read);
}

TEST(Win32Deployment, TheLogIsAppendedToFromTwoOpeningsAtOnce) {
    TemporaryFolder folder;
    const Text path = folder.File(u"run.log");
    {
        win32::UniqueFile before(::CreateFileW(AsWide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(before.Get(), "old\r\n", 5, &written, nullptr);
    }
    win32::Win32Deployment deployment;
    auto first = deployment.OpenLog(path);
    auto second = deployment.OpenLog(path);
    first->Append("one\r\n");
    second->Append("two\r\n");
    // Tells a true append from a kept position: after "old" and "one" the first log stands at byte
    // 10, where the second has since written "two". Writing at its own position, it would
    // overwrite that line.
    first->Append("three\r\n");
    EXPECT_EQ(ReadAll(path), "old\r\none\r\ntwo\r\nthree\r\n");
}

TEST(Win32Deployment, ALogThatCannotBeOpenedThrows) {
    TemporaryFolder folder;
    win32::Win32Deployment deployment;
    EXPECT_THROW(deployment.OpenLog(folder.File(u"no such folder\\run.log")), PlatformError);
    EXPECT_THROW(deployment.OpenLog(folder.File(u"")), PlatformError);  // the folder itself
}

TEST(Win32Deployment, TellsTheSystemAndTheTime) {
    win32::Win32Deployment deployment;
    // A desktop that a person can see, as the tests' display is.
    EXPECT_TRUE(deployment.HasVisibleWindowStation());
    const Text temporary = deployment.GetTemporaryFolder();
    EXPECT_NE(::GetFileAttributesW(AsWide(temporary)), INVALID_FILE_ATTRIBUTES) << Narrow(temporary);
    const LocalTime time = deployment.ReadLocalTime();
    EXPECT_GE(time.year, 2020);
    EXPECT_LE(std::abs(time.utcOffsetMinutes), 14 * 60);
    // Three numbers, as Windows gives them ("10.0.19045"; Wine's own).
    const Text version = deployment.GetWindowsVersion();
    EXPECT_EQ(std::count(version.begin(), version.end(), u'.'), 2) << Narrow(version);
    EXPECT_NE(version.front(), u'.') << Narrow(version);
    EXPECT_EQ(deployment.ReadCommandLine(), ToText(::GetCommandLineW()));
}

}  // namespace
}  // namespace pelnor::contract
