// A run with 64-bit components: each build goes to the system folder of its
// bitness, with its own server, presence test, take-back and reasons, by the
// file's processor and Windows' own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RunHelpers.h"

namespace pelnor {
namespace {

using ::testing::ElementsAreArray;
using testing::BuildPe;
using testing::Click;
using testing::FakePlatform;
using testing::kApp;
using testing::kSys;
using testing::Narrow;
using testing::PeLayout;
using testing::Prepare;

const Text kWide = u"C:\\WINDOWS\\Sysnative\\";
const std::string kNarrowLine = R"("C:\WINDOWS\system32\regsvr32.exe" /s "C:\WINDOWS\system32\a.ocx")";
const std::string kWideLine = R"("C:\WINDOWS\Sysnative\regsvr32.exe" /s "C:\WINDOWS\system32\a.ocx")";
const std::string kSuccess = "All selected OCX Components were Registered successfuly. That's it ... closing!";
const std::string kOneFailed = "1 of 1 selected OCX Components could not be registered:\n";

constexpr std::uint16_t kI386 = 0x014C, kAmd64 = 0x8664, kArm64 = 0xAA64;

std::vector<std::uint8_t> Built(std::uint16_t machine, std::vector<std::string> imports = {"KERNEL32.dll"}) {
    PeLayout layout;
    layout.machine = machine;
    layout.imports = std::move(imports);
    return BuildPe(layout).bytes;
}

// A build in OCX\x64\, told from the one in OCX\ by its version block.
std::vector<std::uint8_t> BuiltX64(std::uint16_t machine) {
    PeLayout layout;
    layout.machine = machine;
    layout.version = FileVersion{{6, 4, 0, 0}};
    return BuildPe(layout).bytes;
}

const std::vector<std::uint8_t> kThere = {'w', 'a', 's', ' ', 't', 'h', 'e', 'r', 'e'};

// What a system folder holds under a.ocx after the run.
enum class Holds { Nothing, Delivered, X64Build, WhatWasThere };

struct WideCase {
    const char* what;
    std::optional<std::uint16_t> native;  // nothing: it cannot be told
    std::uint16_t delivered;              // OCX\a.ocx
    std::optional<std::uint16_t> x64;     // OCX\x64\a.ocx
    bool thereNarrow, thereWide;          // a.ocx in a system folder before the run
    std::optional<std::uint32_t> narrowExit, wideExit;  // nothing: the server never ends
    Holds narrowAfter, wideAfter;
    std::vector<std::string> started;
    std::string report;  // after "a.ocx"; empty: all registered
    friend void PrintTo(const WideCase& c, std::ostream* os) { *os << c.what; }
};

class WideRun : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideRun, EachBuildGoesToItsOwnSystemFolder) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFile(kWide + u"kernel32.dll", u"system");
    if (c.native) {
        platform.nativeMachine = *c.native;
    } else {
        platform.Fail("GetNativeMachine", 0, 5, u"Access is denied.");
    }
    platform.AddFileBytes(kApp + u"OCX\\a.ocx", Built(c.delivered));
    if (c.x64) platform.AddFileBytes(kApp + u"OCX\\x64\\a.ocx", BuiltX64(*c.x64));
    if (c.thereNarrow) platform.AddFileBytes(kSys + u"a.ocx", kThere);
    if (c.thereWide) platform.AddFileBytes(kWide + u"a.ocx", kThere);
    platform.programExitCode = [&](const Text& line) {
        return line.find(u"Sysnative\\regsvr32.exe") != Text::npos ? c.wideExit : c.narrowExit;
    };

    EXPECT_EQ(Click(platform), c.report.empty() ? 0 : 1);

    std::vector<std::string> started;
    for (const auto& program : platform.startedPrograms) started.push_back(Narrow(program.commandLine));
    EXPECT_THAT(started, ElementsAreArray(c.started));
    const auto holds = [&](const Text& folder) {
        if (!platform.HasFile(folder + u"a.ocx")) return Holds::Nothing;
        const auto bytes = platform.FileBytes(folder + u"a.ocx");
        if (bytes == Built(c.delivered)) return Holds::Delivered;
        if (c.x64 && bytes == BuiltX64(*c.x64)) return Holds::X64Build;
        return Holds::WhatWasThere;
    };
    EXPECT_EQ(holds(kSys), c.narrowAfter);
    EXPECT_EQ(holds(kWide), c.wideAfter);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(Narrow(platform.messageBoxes[0].text), c.report.empty() ? kSuccess : kOneFailed + "a.ocx" + c.report);
    EXPECT_EQ(Narrow(platform.list.entries[0].text), c.report.empty() ? "a.ocx\t Done" : "a.ocx\t Failed");
}

const std::string kNotTried =
    ": is a 64-bit component; Pelnor has not been tried with 64-bit components on ARM64 Windows, and registers "
    "32-bit components only there";
const std::string kCode5 = ": its DllRegisterServer reported a failure (exit code 5)";
const std::string kTimedOut = ": its registration server did not end within 120 seconds and is still running";

INSTANTIATE_TEST_SUITE_P(
    Cases, WideRun,
    ::testing::Values(
        // One file in OCX\, a 64-bit component.
        WideCase{"amd64_on_amd64", kAmd64, kAmd64, std::nullopt, false, false, 0, 0, Holds::Nothing,
                 Holds::Delivered, {kWideLine}, ""},
        WideCase{"amd64_on_x86", kI386, kAmd64, std::nullopt, false, false, 0, 0, Holds::Nothing, Holds::Nothing, {},
                 ": is a 64-bit component; this Windows runs 32-bit components only"},
        WideCase{"amd64_on_arm64", kArm64, kAmd64, std::nullopt, false, false, 0, 0, Holds::Nothing, Holds::Nothing,
                 {}, kNotTried},
        WideCase{"amd64_when_windows_cannot_be_told", std::nullopt, kAmd64, std::nullopt, false, false, 0, 0,
                 Holds::Nothing, Holds::Nothing, {},
                 ": is a 64-bit component, and whether this Windows runs 64-bit components could not be told: "
                 "Access is denied."},
        WideCase{"arm64_on_amd64", kAmd64, kArm64, std::nullopt, false, false, 0, 0, Holds::Nothing, Holds::Nothing,
                 {}, ": is an ARM64 component; only x86 and x64 components can be registered"},
        // The 32-bit folder's file of that name is not the 64-bit one's.
        WideCase{"amd64_with_a_file_there_in_the_32_bit_folder", kAmd64, kAmd64, std::nullopt, true, false, 0, 0,
                 Holds::WhatWasThere, Holds::Delivered, {kWideLine}, ""},
        WideCase{"amd64_present_in_the_64_bit_folder_is_not_copied_over", kAmd64, kAmd64, std::nullopt, false, true,
                 0, 0, Holds::Nothing, Holds::WhatWasThere, {kWideLine}, ""},
        WideCase{"amd64_failing_is_taken_back_from_the_64_bit_folder", kAmd64, kAmd64, std::nullopt, false, false, 0,
                 5, Holds::Nothing, Holds::Nothing, {kWideLine}, " (64-bit build)" + kCode5},
        WideCase{"amd64_failing_leaves_what_was_there", kAmd64, kAmd64, std::nullopt, false, true, 0, 5,
                 Holds::Nothing, Holds::WhatWasThere, {kWideLine}, " (64-bit build)" + kCode5},
        WideCase{"amd64_timed_out_stays", kAmd64, kAmd64, std::nullopt, false, false, 0, std::nullopt, Holds::Nothing,
                 Holds::Delivered, {kWideLine},
                 " (64-bit build)" + kTimedOut +
                     "; its copy stays in the 64-bit system folder, as the server may still be using it"},
        // Both builds.
        WideCase{"both_on_amd64", kAmd64, kI386, kAmd64, false, false, 0, 0, Holds::Delivered, Holds::X64Build,
                 {kNarrowLine, kWideLine}, ""},
        WideCase{"both_on_x86_the_x64_folder_is_ignored", kI386, kI386, kAmd64, false, false, 0, 0, Holds::Delivered,
                 Holds::Nothing, {kNarrowLine}, ""},
        WideCase{"both_64_bit_build_fails", kAmd64, kI386, kAmd64, false, false, 0, 5, Holds::Delivered,
                 Holds::Nothing, {kNarrowLine, kWideLine}, " (64-bit build)" + kCode5},
        WideCase{"both_32_bit_build_fails", kAmd64, kI386, kAmd64, false, false, 5, 0, Holds::Nothing,
                 Holds::X64Build, {kNarrowLine, kWideLine}, " (32-bit build)" + kCode5},
        WideCase{"both_present_are_registered_as_they_are", kAmd64, kI386, kAmd64, true, true, 0, 0,
                 Holds::WhatWasThere, Holds::WhatWasThere, {kNarrowLine, kWideLine}, ""},
        WideCase{"x64_folder_holds_a_32_bit_file", kAmd64, kI386, kI386, false, false, 0, 0, Holds::Delivered,
                 Holds::Nothing, {kNarrowLine}, " (64-bit build): is a 32-bit component, not a 64-bit build"},
        WideCase{"both_64_bit", kAmd64, kAmd64, kAmd64, false, false, 0, 0, Holds::Nothing, Holds::X64Build,
                 {kWideLine},
                 " (32-bit build): is a 64-bit component, like the build beside it in OCX\\x64\\; the file in OCX\\ "
                 "must be the 32-bit build"},
        WideCase{"both_on_arm64", kArm64, kI386, kAmd64, false, false, 0, 0, Holds::Delivered, Holds::Nothing,
                 {kNarrowLine}, " (64-bit build)" + kNotTried}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(WideRun, BothBuildsFailingAreOneComponentWithALineEach) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    platform.AddFileBytes(kApp + u"OCX\\x64\\a.ocx", Built(kAmd64));
    platform.programExitCode = [](const Text& line) {
        return std::optional<std::uint32_t>(line.find(u"a.ocx") != Text::npos ? 5 : 0);
    };
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              "1 of 2 selected OCX Components could not be registered:\na.ocx (32-bit build)" + kCode5 +
                  "\na.ocx (64-bit build)" + kCode5);
    EXPECT_FALSE(platform.HasFile(kSys + u"a.ocx"));
    EXPECT_FALSE(platform.HasFile(kWide + u"a.ocx"));
    EXPECT_THAT(platform.EntryTexts(), ::testing::ElementsAre(u"a.ocx\t Failed", u"b.ocx\t Done"));
}

TEST(WideRun, TheEntryIsMarkedOnlyOnceBothServersHaveEnded) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFileBytes(kApp + u"OCX\\x64\\a.ocx", Built(kAmd64));
    // The 32-bit server ends at once, the 64-bit one a second later.
    platform.programRunsForMs = [](const Text& line) {
        return line.find(u"Sysnative") != Text::npos ? 1000u : 0u;
    };
    std::vector<std::string> order;
    platform.beforeCall = [&](const std::string& operation) {
        if (operation == "SetEntryText") order.push_back("mark after " + std::to_string(platform.endedPrograms.size()));
    };
    EXPECT_EQ(Click(platform), 0);
    EXPECT_THAT(order, ::testing::ElementsAre("mark after 2"));
    EXPECT_EQ(platform.list.entries[0].text, u"a.ocx\t Done");
}

TEST(WideRun, EachBuildIsReadOnceForItsCheckAndCopy) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFileBytes(kApp + u"OCX\\x64\\a.ocx", Built(kAmd64));
    EXPECT_EQ(Click(platform), 0);
    // The look for the 64-bit build reads it; its check and copy use those bytes.
    EXPECT_EQ(platform.CallCount("ReadFileBytes"), 2);
    EXPECT_EQ(platform.list.entries[0].text, u"a.ocx\t Done");
}

struct WideLoadCase {
    const char* what;
    std::vector<Text> dllsIn;  // folders holding abc.dll
    std::string reason;
};

TEST(WideRun, ALoadFailureLooksForMissingDllsInThe64BitSystemFolder) {
    const WideLoadCase cases[] = {
        {"only_in_the_32_bit_folder", {kSys}, ": needs abc.dll, which is not on this system"},
        {"in_the_64_bit_folder", {kWide}, ": the file could not be loaded (exit code 3)"},
        {"in_the_windows_folder", {u"C:\\WINDOWS\\"}, ": the file could not be loaded (exit code 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform platform;
        Prepare(platform, {u"a.ocx"});
        platform.AddFile(kWide + u"kernel32.dll", u"system");
        platform.AddFileBytes(kApp + u"OCX\\a.ocx", Built(kAmd64, {"KERNEL32.dll", "abc.dll"}));
        for (const auto& folder : c.dllsIn) platform.AddFile(folder + u"abc.dll", u"dll");
        platform.programExitCode = [](const Text&) { return std::optional<std::uint32_t>(3); };
        EXPECT_EQ(Click(platform), 1);
        EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text), kOneFailed + "a.ocx (64-bit build)" + c.reason);
        EXPECT_FALSE(platform.HasFile(kWide + u"a.ocx"));
    }
}

TEST(WideRun, ACopyRefusedInThe64BitFolderSaysWhereAndAdvises) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFileBytes(kApp + u"OCX\\a.ocx", Built(kAmd64));
    platform.Fail("CopyFileTo", 0, 5, u"Access is denied.");
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              kOneFailed +
                  "a.ocx (64-bit build): the copy into the 64-bit system folder failed: Access is denied.\n\n"
                  "Windows did not let Pelnor write to the system folder. Start Pelnor again with \"Run as "
                  "administrator\".");
}

TEST(WideRun, AnOlderVersionKeptInThe64BitFolderNamesTheBuild) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    PeLayout layout;
    layout.machine = kAmd64;
    layout.version = FileVersion{{2, 0, 0, 0}};
    platform.AddFileBytes(kApp + u"OCX\\x64\\a.ocx", BuildPe(layout).bytes);
    layout.version = FileVersion{{1, 0, 0, 0}};
    platform.AddFileBytes(kWide + u"a.ocx", BuildPe(layout).bytes);
    EXPECT_EQ(Click(platform), 0);
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              kSuccess + "\n\nKept in the system folder, because a file of that name was already there:\n"
                         "a.ocx (64-bit build): version 1.0.0.0 there, 2.0.0.0 delivered");
}

}  // namespace
}  // namespace pelnor
