#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "RunHelpers.h"

namespace pelnor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::FakePlatform;
using testing::Narrow;
using testing::GoodComponent;
using testing::Click;
using testing::kApp;
using testing::kSys;
using testing::Prepare;

const Text kSuccess = u"All selected OCX Components were Registered successfuly. That's it ... closing!";
constexpr const char* kRightsAdvice =
    "Windows did not let Pelnor write to the system folder. Start Pelnor again with \"Run as administrator\".";

TEST(CommandLine, QuotesBothFullPaths) {
    EXPECT_EQ(RegistrationCommandLine(kSys, u"my control.ocx"),
              u"\"C:\\WINDOWS\\system32\\regsvr32.exe\" /s \"C:\\WINDOWS\\system32\\my control.ocx\"");
}

TEST(RegistrationRun, HandlesEachTickedEntryInOrderAndSkipsUnticked) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx"});
    platform.list[1].ticked = false;

    EXPECT_EQ(Click(platform), 0);

    EXPECT_THAT(platform.calls,
                ElementsAre("ProcessPendingMessages", "GetTickedCount",
                            // a.ocx: presence, check, copy, launch
                            "GetEntryCount", "IsEntryTicked", "GetEntryText", "FirstMatchingFile", "GetEntryText",
                            "ReadFileBytes", "GetEntryText", "GetEntryText", "CopyFileTo", "GetEntryText",
                            "StartProgram",
                            // b.ocx: unticked, nothing else
                            "GetEntryCount", "IsEntryTicked",
                            // c.ocx
                            "GetEntryCount", "IsEntryTicked", "GetEntryText", "FirstMatchingFile", "GetEntryText",
                            "ReadFileBytes", "GetEntryText", "GetEntryText", "CopyFileTo", "GetEntryText",
                            "StartProgram",
                            // end of the list, then each outcome and its mark as the servers end
                            "GetEntryCount", "WaitForProgram", "GetEntryText", "SetEntryText", "WaitForProgram",
                            "GetEntryText", "SetEntryText", "GetMessageLineCapacity", "GetApplicationTitle",
                            "ShowMessageBox", "UnloadWindow", "EndProgram"));
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done", u"b.ocx", u"c.ocx\t Done"));
    EXPECT_FALSE(platform.HasFile(kSys + u"b.ocx"));
    ASSERT_EQ(platform.startedPrograms.size(), 2u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine, RegistrationCommandLine(kSys, u"a.ocx"));
    EXPECT_EQ(platform.startedPrograms[0].showState, 2);
    EXPECT_EQ(platform.startedPrograms[1].commandLine, RegistrationCommandLine(kSys, u"c.ocx"));
}

TEST(RegistrationRun, CopiesFromTheOcxSubfolderUnderTheSameName) {
    FakePlatform platform;
    Prepare(platform, {u"my control.ocx"});
    EXPECT_EQ(Click(platform), 0);
    EXPECT_EQ(platform.FileBytes(kSys + u"my control.ocx"), GoodComponent());
    ASSERT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine,
              u"\"C:\\WINDOWS\\system32\\regsvr32.exe\" /s \"C:\\WINDOWS\\system32\\my control.ocx\"");
}

TEST(RegistrationRun, PresentFileIsNeitherCopiedNorTouched) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFile(kSys + u"A.OCX", u"older version");
    EXPECT_EQ(Click(platform), 0);
    EXPECT_EQ(platform.CallCount("CopyFileTo"), 0);
    EXPECT_EQ(platform.FileContent(kSys + u"a.ocx"), u"older version");
    EXPECT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done"));
}

TEST(RegistrationRun, HiddenFileOfThatNameIsNotPresentAndStaysUntouched) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFile(kSys + u"a.ocx", u"hidden one", kAttributeHidden);
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(platform.CallCount("CopyFileTo"), 1);
    EXPECT_EQ(platform.FileContent(kSys + u"a.ocx"), u"hidden one");
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Failed"));
}

TEST(RegistrationRun, NothingTickedWarnsAndLeavesTheWindowAsItWas) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    for (auto& entry : platform.list) entry.ticked = false;

    EXPECT_EQ(Click(platform), std::nullopt);

    EXPECT_THAT(platform.effects, ElementsAre("message No OCX Components selected."));
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].style, 48u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx", u"b.ocx"));
    EXPECT_TRUE(platform.startedPrograms.empty());
    EXPECT_FALSE(platform.windowUnloaded);

    platform.list[1].ticked = true;  // a later click with a tick runs normally
    EXPECT_EQ(Click(platform), 0);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx", u"b.ocx\t Done"));
}

TEST(RegistrationRun, SuccessMessageWhenEveryEntryIsRegistered) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    EXPECT_EQ(Click(platform), 0);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].text, kSuccess);
    EXPECT_EQ(platform.messageBoxes[0].style, 64u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    EXPECT_TRUE(platform.windowUnloaded);
}

// Each reason why an entry fails, and the words that reach the report.
struct ReasonCase {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    std::string reason;
    friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.what; }
};

class FailureReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReason, ReachesTheWarning) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    GetParam().arrange(platform);

    EXPECT_EQ(Click(platform), 1);

    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].style, 48u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    EXPECT_EQ(Narrow(platform.messageBoxes[0].text),
              "1 of 2 selected OCX Components could not be registered:\nbad.ocx: " + GetParam().reason);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"bad.ocx\t Failed", u"good.ocx\t Done"));
}

auto ExitCodeFor(std::uint32_t code) {
    return [code](FakePlatform& platform) {
        platform.programExitCode = [code](const Text& line) {
            return std::optional<std::uint32_t>(line.find(u"bad.ocx") != Text::npos ? code : 0);
        };
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureReason,
    ::testing::Values(
        ReasonCase{"missing_from_ocx_folder",
                   [](FakePlatform& p) { p.RemoveFile(kApp + u"OCX\\bad.ocx"); },
                   "the delivered file could not be read: The system cannot find the file specified."},
        ReasonCase{"copy_denied", [](FakePlatform& p) { p.Fail("CopyFileTo", 1); },
                   "the copy into the system folder failed: Access is denied.\n\n" + std::string(kRightsAdvice)},
        ReasonCase{"copy_error_without_text", [](FakePlatform& p) { p.Fail("CopyFileTo", 1, 112, u""); },
                   "the copy into the system folder failed: error 112"},
        ReasonCase{"server_not_started",
                   [](FakePlatform& p) { p.Fail("StartProgram", 1, 2, u"The system cannot find the file specified."); },
                   "its registration server could not be started: The system cannot find the file specified."},
        ReasonCase{"not_loadable", ExitCodeFor(3), "the file could not be loaded (exit code 3)"},
        ReasonCase{"no_entry_point", ExitCodeFor(4), "the file has no DllRegisterServer entry point (exit code 4)"},
        ReasonCase{"register_failed", ExitCodeFor(5), "its DllRegisterServer reported a failure (exit code 5)"},
        ReasonCase{"unknown_code", ExitCodeFor(0xC0000005u), "the registration server failed (exit code 3221225477)"},
        ReasonCase{"timed_out",
                   [](FakePlatform& p) {
                       p.programExitCode = [](const Text& line) {
                           return line.find(u"bad.ocx") != Text::npos ? std::nullopt
                                                                      : std::optional<std::uint32_t>(0);
                       };
                   },
                   "its registration server did not end within 120 seconds; its copy stays in the system folder, "
                   "as the server may still be using it"},
        ReasonCase{"wait_failed", [](FakePlatform& p) { p.Fail("WaitForProgram", 1, 6, u"The handle is invalid."); },
                   "its registration server could not be followed: The handle is invalid. Its copy stays in the "
                   "system folder, as the server may still be using it."}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RegistrationRun, CopyFailureIsReportedEvenWhenTheServerSucceeds) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.Fail("CopyFileTo");
    EXPECT_EQ(Click(platform), 1);
    // The server still runs on the system path, as after any failed step;
    // the entry is marked at once, its outcome being settled.
    EXPECT_THAT(platform.effects,
                ElementsAre("start " + Narrow(RegistrationCommandLine(kSys, u"a.ocx")), "mark 0 a.ocx\t Failed",
                            HasSubstr("message 1 of 1 selected"), "unload", "end 1"));
    EXPECT_THAT(Narrow(platform.messageBoxes.at(0).text), HasSubstr("a.ocx: the copy into the system folder failed"));
}

TEST(RegistrationRun, EntryWhoseTextCannotBeReadIsReportedByItsNumber) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx", u"d.ocx"});
    platform.list[1].ticked = false;
    platform.unreadableEntries = {0, 2};
    EXPECT_EQ(Click(platform), 1);
    // Numbered from 1 by their place in the list, unticked entries counted.
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              "2 of 3 selected OCX Components could not be registered:\n"
              "(entry 1): the copy into the system folder failed: The parameter is incorrect.\n"
              "(entry 3): the copy into the system folder failed: The parameter is incorrect.");
    EXPECT_EQ(platform.startedPrograms.size(), 1u);
}

TEST(RegistrationRun, WarningCountsFailedAgainstTicked) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx", u"d.ocx", u"e.ocx"});
    platform.list[4].ticked = false;
    platform.RemoveFile(kApp + u"OCX\\a.ocx");
    platform.programExitCode = [](const Text& line) {
        return std::optional<std::uint32_t>(line.find(u"c.ocx") != Text::npos ? 5 : 0);
    };
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              "2 of 4 selected OCX Components could not be registered:\n"
              "a.ocx: the delivered file could not be read: The system cannot find the file specified.\n"
              "c.ocx: its DllRegisterServer reported a failure (exit code 5)");
}

struct CapCase {
    const char* what;
    int entries;
    std::size_t expectedPeak;
    friend void PrintTo(const CapCase& c, std::ostream* os) { *os << c.what; }
};

class ServerCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(ServerCap, NeverRunsMoreThanTheCapAndWaitsForAll) {
    FakePlatform platform;
    std::vector<Text> names;
    for (int i = 0; i < GetParam().entries; ++i) {
        Text name = u"c.ocx";
        name.insert(1, 1, static_cast<char16_t>(u'a' + i));
        names.push_back(name);
    }
    Prepare(platform, names);

    EXPECT_EQ(Click(platform), 0);

    EXPECT_EQ(platform.maxRunningPrograms, GetParam().expectedPeak);
    EXPECT_EQ(platform.CallCount("StartProgram"), GetParam().entries);
    EXPECT_EQ(platform.CallCount("WaitForProgram"), GetParam().entries);
    for (auto timeout : platform.waitTimeouts) EXPECT_EQ(timeout, kServerTimeoutMs);
    // Before the fifth start, the oldest server has been waited for.
    if (GetParam().entries > static_cast<int>(kMaxRunningServers)) {
        const auto& calls = platform.calls;
        int starts = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == "StartProgram" && ++starts == 5) {
                EXPECT_EQ(std::count(calls.begin(), calls.begin() + static_cast<long>(i), "WaitForProgram"), 1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerCap,
                         ::testing::Values(CapCase{"fewer_than_cap", 3, 3}, CapCase{"at_cap", 4, 4},
                                           CapCase{"long_list", 20, 4}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(RegistrationRun, ServersThatNeverEndAreEachWaitedForOnceThenReported) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx", u"d.ocx", u"e.ocx", u"f.ocx"});
    platform.programExitCode = [](const Text&) { return std::optional<std::uint32_t>(); };
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(platform.CallCount("WaitForProgram"), 6);
    EXPECT_THAT(Narrow(platform.messageBoxes.at(0).text), HasSubstr("6 of 6 selected"));
}

// The failure rule: a failing step is passed over and the run goes on with
// the next step in the written order.
struct StepFailureCase {
    const char* what;
    std::string operation;
    int onCall;  // 0: every call
    std::vector<bool> ticks;
    std::optional<int> exitStatus;  // nothing: the Click returned
    std::vector<Text> finalTexts;
    int started;
    std::optional<Text> message;    // the text shown, if any
    friend void PrintTo(const StepFailureCase& c, std::ostream* os) { *os << c.what; }
};

class StepFailure : public ::testing::TestWithParam<StepFailureCase> {};

TEST_P(StepFailure, IsPassedOver) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx"});
    for (std::size_t i = 0; i < c.ticks.size(); ++i) platform.list[i].ticked = c.ticks[i];
    platform.Fail(c.operation, c.onCall);

    EXPECT_EQ(Click(platform), c.exitStatus);

    EXPECT_THAT(platform.EntryTexts(), ElementsAreArray(c.finalTexts));
    EXPECT_EQ(static_cast<int>(platform.startedPrograms.size()), c.started);
    if (c.message) {
        ASSERT_EQ(platform.messageBoxes.size(), 1u);
        EXPECT_EQ(Narrow(platform.messageBoxes[0].text), Narrow(*c.message));
    } else {
        EXPECT_TRUE(platform.messageBoxes.empty());
    }
    if (c.exitStatus) {
        EXPECT_EQ(platform.calls.back(), "EndProgram");
    }
}

const std::vector<bool> kAll = {true, true, true};
const std::vector<bool> kNone = {false, false, false};
const std::vector<Text> kPlain = {u"a.ocx", u"b.ocx", u"c.ocx"};
const std::vector<Text> kAllDone = {u"a.ocx\t Done", u"b.ocx\t Done", u"c.ocx\t Done"};

INSTANTIATE_TEST_SUITE_P(
    Table, StepFailure,
    ::testing::Values(
        StepFailureCase{"yield", "ProcessPendingMessages", 0, kAll, 0, kAllDone, 3, kSuccess},
        StepFailureCase{"nothing_ticked_test", "GetTickedCount", 0, kAll, std::nullopt, kPlain, 0,
                        u"No OCX Components selected."},
        StepFailureCase{"warning", "ShowMessageBox", 0, kNone, std::nullopt, kPlain, 0, std::nullopt},
        StepFailureCase{"loop_test_once", "GetEntryCount", 1, kAll, 0, kAllDone, 3, kSuccess},
        StepFailureCase{"loop_test_never_readable", "GetEntryCount", 0, kAll, 0, kAllDone, 3, kSuccess},
        StepFailureCase{"tick_test_handles_as_ticked", "IsEntryTicked", 2, {true, false, true}, 0,
                        kAllDone, 3, kSuccess},
        StepFailureCase{"presence_test_tries_the_copy", "FirstMatchingFile", 1, kAll, 0, kAllDone, 3, kSuccess},
        StepFailureCase{"copy_still_starts_the_server", "CopyFileTo", 2, kAll, 1,
                        {u"a.ocx\t Done", u"b.ocx\t Failed", u"c.ocx\t Done"}, 3,
                        u"1 of 3 selected OCX Components could not be registered:\n"
                        u"b.ocx: the copy into the system folder failed: Access is denied.\n\n"
                        u"Windows did not let Pelnor write to the system folder. Start Pelnor again with "
                        u"\"Run as administrator\"."},
        StepFailureCase{"launch_still_marks", "StartProgram", 0, kAll, 1,
                        {u"a.ocx\t Failed", u"b.ocx\t Failed", u"c.ocx\t Failed"}, 0,
                        u"3 of 3 selected OCX Components could not be registered:\n"
                        u"a.ocx: its registration server could not be started: Access is denied.\n"
                        u"b.ocx: its registration server could not be started: Access is denied.\n"
                        u"c.ocx: its registration server could not be started: Access is denied."},
        StepFailureCase{"mark_keeps_the_text", "SetEntryText", 1, kAll, 0,
                        {u"a.ocx", u"b.ocx\t Done", u"c.ocx\t Done"}, 3, kSuccess},
        StepFailureCase{"closing_message_title", "GetApplicationTitle", 0, kAll, 0, kAllDone, 3, std::nullopt},
        StepFailureCase{"closing_message", "ShowMessageBox", 0, kAll, 0, kAllDone, 3, std::nullopt},
        StepFailureCase{"close_still_ends", "UnloadWindow", 0, kAll, 0, kAllDone, 3, kSuccess}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RegistrationRun, ListWhoseCountCanNeverBeReadEndsAfterItsLastEntry) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    platform.Fail("GetEntryCount");
    EXPECT_EQ(Click(platform), 0);
    // Position 2 is tried once, found empty, and ends the walk.
    EXPECT_EQ(platform.CallCount("GetEntryCount"), 3);
    EXPECT_EQ(platform.CallCount("StartProgram"), 2);
}

TEST(RegistrationRun, ClickDuringARunStartsNoSecondRun) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    std::optional<int> nestedEnd;
    platform.beforeCall = [&](const std::string& operation) {
        if ((operation == "ProcessPendingMessages" || operation == "WaitForProgram") &&
            platform.CallCount(operation) == 1) {
            nestedEnd = Click(platform);
        }
    };
    EXPECT_EQ(Click(platform), 0);
    EXPECT_EQ(nestedEnd, std::nullopt);
    EXPECT_EQ(platform.startedPrograms.size(), 2u);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done", u"b.ocx\t Done"));
    EXPECT_EQ(platform.messageBoxes.size(), 1u);

    // Once the run is over, the button works again.
    for (auto& entry : platform.list) entry.ticked = false;
    platform.beforeCall = nullptr;
    EXPECT_EQ(Click(platform), std::nullopt);
    EXPECT_EQ(platform.messageBoxes.back().text, u"No OCX Components selected.");
}

TEST(RegistrationRun, FailedUnloadStillEndsWithTheOutcome) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.Fail("UnloadWindow");
    platform.Fail("CopyFileTo");
    EXPECT_EQ(Click(platform), 1);
}

}  // namespace
}  // namespace pelnor
