#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "RunHelpers.h"
#include "platform/FileMatch.h"
#include "registration/Diagnosis.h"
#include "ui/Commands.h"

namespace pelnor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::FakePlatform;
using testing::Narrow;
using testing::GoodComponent;
using testing::Click;
using testing::kApp;
using testing::kSys;
using testing::Prepare;
using testing::ProgramEnded;

// Compared as a whole with the box's text, so wording, spelling and dots must match the program's
// string exactly. It has no line break, which lets the end-request tests use it as a first line.
const Text kSuccess = u"All selected OCX Components were Registered successfuly. That's it ... closing!";
// Expected after a blank line at the end of the report when a copy was refused with "Access is
// denied."; a server start refused with the same words gets no such advice.
constexpr const char* kRightsAdvice =
    "Windows did not let Pelnor write to the system folder. Start Pelnor again with \"Run as administrator\".";

// The component's name holds a blank. Without quotes around its path the server would see two
// arguments, "...\my" and "control.ocx", and would look for the wrong file.
TEST(CommandLine, QuotesBothFullPaths) {
    EXPECT_EQ(RegistrationCommandLine(kSys, u"my control.ocx"),
              u"\"C:\\WINDOWS\\system32\\regsvr32.exe\" /s \"C:\\WINDOWS\\system32\\my control.ocx\"");
}

TEST(RegistrationRun, HandlesEachTickedEntryInOrderAndSkipsUnticked) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx"});
    platform.list.entries[1].ticked = false;

    EXPECT_EQ(Click(platform), 0);

    // b.ocx is neither read, copied, started nor marked; each ticked name is
    // read from the list once.
    EXPECT_THAT(platform.effects,
                ElementsAre("copy a.ocx", "start " + Narrow(RegistrationCommandLine(kSys, u"a.ocx")),
                            "copy c.ocx", "mark 0 a.ocx\t Done",
                            "start " + Narrow(RegistrationCommandLine(kSys, u"c.ocx")), "mark 2 c.ocx\t Done",
                            "message " + Narrow(kSuccess), "unload", "end 0"));
    EXPECT_EQ(platform.CallCount("GetEntryText"), 2);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done", u"b.ocx", u"c.ocx\t Done"));
    EXPECT_FALSE(platform.HasFile(kSys + u"b.ocx"));
    ASSERT_EQ(platform.startedPrograms.size(), 2u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine, RegistrationCommandLine(kSys, u"a.ocx"));
    EXPECT_EQ(platform.startedPrograms[0].showState, 2);
    EXPECT_EQ(platform.startedPrograms[1].commandLine, RegistrationCommandLine(kSys, u"c.ocx"));
}

// The walk reaches the entries, the files, the servers and the system only:
// nothing of a window's shell, so that it can run without one.
TEST(RegistrationRun, WalkAloneGivesTheSummaryAndTouchesNoShell) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    platform.programExitCode = [](const Text& line) {
        return std::optional<std::uint32_t>(line.find(u"b.ocx") != Text::npos ? 4 : 0);
    };

    const RunSummary summary = RegisterTickedEntries(testing::SeamsOf(platform), kApp, kSys);

    EXPECT_EQ(summary.selected, 2u);
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].name, u"b.ocx");
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done", u"b.ocx\t Failed"));
    for (const char* shell : {"ShowMessageBox", "GetMessageLineCapacity", "ProcessPendingMessages", "ShowWaitPointer",
                              "UnloadWindow", "EndProgram", "GetApplicationTitle"}) {
        EXPECT_EQ(platform.CallCount(shell), 0) << shell;
    }
}

// A name with a blank has to survive the copy as well as the command line, so the test checks the
// bytes under the target name and not merely that a file exists.
TEST(RegistrationRun, CopiesFromTheOcxSubfolderUnderTheSameName) {
    FakePlatform platform;
    Prepare(platform, {u"my control.ocx"});
    EXPECT_EQ(Click(platform), 0);
    EXPECT_EQ(platform.FileBytes(kSys + u"my control.ocx"), GoodComponent());
    ASSERT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine,
              u"\"C:\\WINDOWS\\system32\\regsvr32.exe\" /s \"C:\\WINDOWS\\system32\\my control.ocx\"");
}

// The files of a folder other than the DLLs that Prepare puts there.
std::vector<Text> ComponentsIn(const FakePlatform& platform, const Text& folder) {
    std::vector<Text> files;
    for (const Text& path : platform.FilesIn(folder)) {
        const Text name = FileNamePart(path);
        // The two DLL names are matched exactly as stored. What is kept is the full path, so
        // expected values are written as kSys plus a name.
        if (name != u"kernel32.dll" && name != u"ole32.dll") files.push_back(path);
    }
    return files;
}

// What already lies in the system folder under the entry's name, or under a
// name like it, and whether the run takes it for the component.
struct PresenceCase {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique there and consist of letters, digits and underscores, as GoogleTest demands.
    const char* what;
    // The name in the list, which is also the name the delivered file would be copied to.
    Text entry;
    Text present;  // the system folder's file, by its stored name
    std::uint32_t attributes;
    bool counted;  // present: registered as it is, nothing copied
    // GoogleTest finds this function by argument type and prints the case by its label; without it
    // a failure would show the struct as raw bytes.
    friend void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.what; }
};

class Presence : public ::testing::TestWithParam<PresenceCase> {};

// Puts one file into the system folder beforehand and lets the number of copies tell whether the
// run accepted it as the component. In both outcomes one server is started, and its command line
// carries the entry's spelling even where the stored name differs, as with a.ocx and A.OCX.
TEST_P(Presence, DecidesTheCopy) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {c.entry});
    // The content differs from GoodComponent, so an overwritten file could not go unnoticed in the
    // last check of this test.
    platform.AddFile(kSys + c.present, u"older version", c.attributes);

    const auto status = Click(platform);

    ASSERT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine, RegistrationCommandLine(kSys, c.entry));
    if (c.counted) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(platform.CallCount("CopyFileTo"), 0);
        EXPECT_THAT(platform.EntryTexts(), ElementsAre(c.entry + u"\t Done"));
        // One file under its stored name: a second one in the entry's spelling would mean that the
        // two names were not taken as equal.
        EXPECT_THAT(ComponentsIn(platform, kSys), ElementsAre(kSys + c.present));
    } else {
        EXPECT_EQ(platform.CallCount("CopyFileTo"), 1);
        EXPECT_EQ(platform.FileBytes(kSys + c.entry), GoodComponent());
    }
    // Holds for both branches: a file that counts is left as it is, and one that does not count
    // belongs to something else and must survive the copy beside it.
    EXPECT_EQ(platform.FileContent(kSys + c.present), u"older version");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Presence,
    ::testing::Values(
        PresenceCase{"same_name", u"a.ocx", u"a.ocx", 0, true},
        PresenceCase{"other_case", u"a.ocx", u"A.OCX", 0, true},
        PresenceCase{"hidden", u"a.ocx", u"a.ocx", kAttributeHidden, true},
        PresenceCase{"system", u"a.ocx", u"a.ocx", kAttributeSystem, true},
        PresenceCase{"hidden_system_read_only", u"a.ocx", u"A.ocx", kAttributeHidden | kAttributeSystem | 0x01, true},
        PresenceCase{"latin_dot_below", u"\u1EA0NH_x.ocx", u"\u1EA1nh_x.ocx", 0, true},
        PresenceCase{"full_width", u"\uFF21.ocx", u"\uFF41.ocx", 0, true},
        PresenceCase{"armenian", u"\u0531.ocx", u"\u0561.ocx", 0, true},
        PresenceCase{"y_diaeresis", u"\u0178.ocx", u"\u00FF.ocx", 0, true},
        PresenceCase{"dz_digraph", u"\u01C4.ocx", u"\u01C6.ocx", 0, true},
        PresenceCase{"roman_numeral", u"\u216B.ocx", u"\u217B.ocx", kAttributeHidden, true},
        PresenceCase{"accent_is_another_letter", u"a.ocx", u"\u00E1.ocx", 0, false},
        PresenceCase{"short_alias_of_another_file", u"TOOL~1.OCX", u"tool.ocxy", 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

// A folder is not accepted as a present component, so the copy is tried once. It then fails
// because the name is taken, and the run reports this instead of claiming success.
TEST(RegistrationRun, FolderOfTheNameIsNoComponent) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.AddFolder(kSys + u"a.ocx");
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(platform.CallCount("CopyFileTo"), 1);
    EXPECT_THAT(Narrow(platform.messageBoxes.at(0).text),
                HasSubstr("a.ocx: the copy into the system folder failed: Cannot create a file"));
}

TEST(RegistrationRun, NothingTickedWarnsAndLeavesTheWindowAsItWas) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    for (auto& entry : platform.list.entries) entry.ticked = false;

    EXPECT_EQ(Click(platform), std::nullopt);

    EXPECT_THAT(platform.effects, ElementsAre("message No OCX Components selected."));
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].style, 48u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx", u"b.ocx"));
    EXPECT_TRUE(platform.startedPrograms.empty());
    EXPECT_FALSE(platform.windowUnloaded);

    platform.list.entries[1].ticked = true;  // a later click with a tick runs normally
    EXPECT_EQ(Click(platform), 0);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx", u"b.ocx\t Done"));
}

TEST(RegistrationRun, SuccessMessageWhenEveryEntryIsRegistered) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    EXPECT_EQ(Click(platform), 0);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].text, kSuccess);
    // The success message goes with style 64, the two warnings, nothing ticked and failed entries,
    // with 48.
    EXPECT_EQ(platform.messageBoxes[0].style, 64u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    EXPECT_TRUE(platform.windowUnloaded);
}

// Each reason why an entry fails, and the words that reach the report.
struct ReasonCase {
    const char* what;
    // Called after Prepare and before Click. It must make bad.ocx fail and leave good.ocx able to
    // succeed, as the test expects one failure of two.
    std::function<void(FakePlatform&)> arrange;
    // All the text that follows "bad.ocx: " up to the end of the box, which is why copy_denied has
    // to include the blank line and the advice.
    std::string reason;
    friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.what; }
};

class FailureReason : public ::testing::TestWithParam<ReasonCase> {};

// The failing entry stands first on purpose: good.ocx behind it must still be registered, so a run
// that stopped at the first failure would not pass.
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

// Builds an arrange function for the table: the server whose command line names bad.ocx ends with
// the given code, any other with 0.
auto ExitCodeFor(std::uint32_t code) {
    // The code is captured by value at both levels, because the inner function stays in the
    // platform and is called during Click, long after this function's parameter is gone.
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
                   "OCX\\bad.ocx was not found"},
        ReasonCase{"copy_denied", [](FakePlatform& p) { p.Fail("CopyFileTo", 1); },
                   "the copy into the system folder failed: Access is denied.\n\n" + std::string(kRightsAdvice)},
        ReasonCase{"copy_error_without_text", [](FakePlatform& p) { p.Fail("CopyFileTo", 1, 112, u""); },
                   "the copy into the system folder failed: error 112"},
        ReasonCase{"server_not_started",
                   [](FakePlatform& p) { p.Fail("StartProgram", 1, 2, u"The system cannot find the file specified."); },
                   "its registration server could not be started: The system cannot find the file specified."},
        ReasonCase{"server_not_started_reported_by_the_wait",
                   [](FakePlatform& p) {
                       p.startFailsInTheWait = true;
                       p.Fail("StartProgram", 1, 2, u"The system cannot find the file specified.");
                   },
                   "its registration server could not be started: The system cannot find the file specified."},
        ReasonCase{"not_loadable", ExitCodeFor(3), "the file could not be loaded (exit code 3)"},
        ReasonCase{"no_entry_point", ExitCodeFor(4), "the file has no DllRegisterServer entry point (exit code 4)"},
        ReasonCase{"register_failed", ExitCodeFor(5), "its DllRegisterServer reported a failure (exit code 5)"},
        ReasonCase{"unknown_code", ExitCodeFor(7), "the registration server failed (exit code 7)"},
        ReasonCase{"crashed", ExitCodeFor(0xC0000005u), "the registration server crashed (exception 0xC0000005)"},
        ReasonCase{"timed_out",
                   [](FakePlatform& p) {
                       p.programExitCode = [](const Text& line) {
                           return line.find(u"bad.ocx") != Text::npos ? std::nullopt
                                                                      : std::optional<std::uint32_t>(0);
                       };
                   },
                   "its registration server did not end within 120 seconds and is still running; its copy stays "
                   "in the system folder, as the server may still be using it"}),
    [](const auto& info) { return std::string(info.param.what); });

struct ExitCodeCase {
    std::uint32_t code;
    std::string words;
};

// Codes from 0xC0000000 upwards are described as a crash and shown in hex, lower ones as a plain
// exit code in decimal. The table holds both sides of that border, 0xBFFFFFFF and 0xC0000000.
// 0x80000003 has to read 2147483651, so the code must stay unsigned on its way into the text.
TEST(ServerExitCode, CodesOfAnUnhandledExceptionAreACrash) {
    const ExitCodeCase cases[] = {
        {3, "the file could not be loaded (exit code 3)"},
        {0x7FFFFFFFu, "the registration server failed (exit code 2147483647)"},
        // A warning status, not an exception that ended the process.
        {0x80000003u, "the registration server failed (exit code 2147483651)"},
        {0xBFFFFFFFu, "the registration server failed (exit code 3221225471)"},
        {0xC0000000u, "the registration server crashed (exception 0xC0000000)"},
        {0xC0000005u, "the registration server crashed (exception 0xC0000005)"},
        {0xC00000FDu, "the registration server crashed (exception 0xC00000FD)"},
        {0xC0000409u, "the registration server crashed (exception 0xC0000409)"},
        {0xFFFFFFFFu, "the registration server crashed (exception 0xFFFFFFFF)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(DescribeServerExitCode(c.code)), c.words) << c.code;
}

// A server's exit code of 0 does not outweigh the earlier failure of the copy: the entry is marked
// Failed, counted, and the program ends with 1.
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

TEST(RegistrationRun, WarningCountsFailedAgainstTicked) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx", u"d.ocx", u"e.ocx"});
    platform.list.entries[4].ticked = false;
    platform.RemoveFile(kApp + u"OCX\\a.ocx");
    platform.programExitCode = [](const Text& line) {
        return std::optional<std::uint32_t>(line.find(u"c.ocx") != Text::npos ? 5 : 0);
    };
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              "2 of 4 selected OCX Components could not be registered:\n"
              "a.ocx: OCX\\a.ocx was not found\n"
              "c.ocx: its DllRegisterServer reported a failure (exit code 5)");
}

// Names "c0.ocx", "c1.ocx", ... in list order.
std::vector<Text> NumberedNames(int count) {
    std::vector<Text> names;
    for (int i = 0; i < count; ++i) {
        Text name = u"c.ocx";
        // The letter goes in behind the c: index 0 gives "ca.ocx" and index 19 "ct.ocx". Counts up
        // to 26 stay within the alphabet; the tables here need at most 20.
        name.insert(1, 1, static_cast<char16_t>(u'a' + i));
        names.push_back(name);
    }
    return names;
}

// The entry among `names` that a server's command line is for; -1 for none.
int EntryOf(const std::vector<Text>& names, const Text& commandLine) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Plain substring search in which the first hit wins. The names must therefore be distinct
        // and none may be contained in another, which holds for names of equal length.
        if (commandLine.find(names[i]) != Text::npos) return static_cast<int>(i);
    }
    return -1;
}

// The cap is the processor count held between 4 and 16: 3 gives 4, 5 stays 5, 17 gives 16. A count
// of 0 is lifted to 4 as well, so a run can always start a server.
TEST(RunningServerCap, FollowsTheProcessorsWithinItsBounds) {
    const struct {
        std::uint32_t processors;
        std::size_t cap;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {5, 5}, {12, 12}, {16, 16}, {17, 16}, {256, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(RunningServerCap(c.processors), c.cap) << c.processors << " processors";
    }
}

struct CapCase {
    const char* what;
    std::uint32_t processors;
    int entries;
    // The smaller of the number of entries and the cap.
    std::size_t expectedPeak;
    friend void PrintTo(const CapCase& c, std::ostream* os) { *os << c.what; }
};

class ServerCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(ServerCap, NeverRunsMoreThanTheCapAndWaitsForAll) {
    const CapCase& c = GetParam();
    FakePlatform platform;
    platform.logicalProcessors = c.processors;
    Prepare(platform, NumberedNames(c.entries));
    platform.programRunsForMs = [](const Text&) { return 1000u; };

    EXPECT_EQ(Click(platform), 0);

    EXPECT_EQ(platform.maxRunningPrograms, c.expectedPeak);
    EXPECT_EQ(platform.CallCount("StartProgram"), c.entries);
    EXPECT_EQ(static_cast<int>(platform.endedPrograms.size()), c.entries);
    // No wait is longer than the bound.
    for (auto timeout : platform.waitTimeouts) EXPECT_LE(timeout, kServerTimeoutMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerCap,
                         ::testing::Values(CapCase{"fewer_than_cap", 4, 3, 3},
                                           CapCase{"at_cap", 4, 4, 4},
                                           CapCase{"long_list_two_processors", 2, 20, 4},
                                           CapCase{"long_list_follows_processors", 6, 20, 6},
                                           CapCase{"long_list_many_processors", 64, 20, 16}),
                         [](const auto& info) { return std::string(info.param.what); });

// Starts that fail only in the wait hold their place among the running
// servers until the wait reports them; none may be lost or block the run.
TEST(ServerCap, StartsThatFailInTheWaitAreEachReportedAndFreeTheirPlace) {
    FakePlatform platform;
    platform.logicalProcessors = 4;
    Prepare(platform, NumberedNames(10));
    platform.startFailsInTheWait = true;
    platform.Fail("StartProgram", 0, 1450, u"Insufficient system resources exist to complete the requested service.");

    EXPECT_EQ(Click(platform), 1);

    EXPECT_EQ(platform.CallCount("StartProgram"), 10);
    EXPECT_TRUE(platform.startedPrograms.empty());
    for (const auto& entry : platform.list.entries) EXPECT_THAT(Narrow(entry.text), EndsWith("\t Failed"));
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    const std::string shown = Narrow(platform.messageBoxes[0].text);
    EXPECT_THAT(shown, StartsWith("10 of 10 selected OCX Components could not be registered:\n"));
    EXPECT_THAT(shown, HasSubstr("its registration server could not be started: Insufficient system resources"));
}

// Servers that end in any order: each gets its mark when it ends, and each
// is bounded from its own start, wherever it stands in the list.
struct DeadlineCase {
    const char* what;
    std::vector<std::optional<std::uint32_t>> runsForMs;  // per entry; nothing: never ends
    // Given to Click as its second argument in place of the usual bound, so that a case can work
    // with a short one such as 5000.
    std::uint32_t boundMs;
    std::vector<int> markOrder;   // entries, in the order their marks are made
    std::vector<bool> done;       // per entry
    // Shows whether servers ran side by side: two that both reach a bound of 120000 take 120000
    // together, not 240000.
    std::uint64_t runTakesMs;     // on the platform's clock
    friend void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.what; }
};

class Deadlines : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(Deadlines, MarkEachServerWhenItEnds) {
    const auto& c = GetParam();
    FakePlatform platform;
    const auto names = NumberedNames(static_cast<int>(c.runsForMs.size()));
    Prepare(platform, names);
    const auto runsFor = [&](const Text& line) {
        const int entry = EntryOf(names, line);
        return entry < 0 ? std::optional<std::uint32_t>() : c.runsForMs[static_cast<std::size_t>(entry)];
    };
    platform.programRunsForMs = [&](const Text& line) { return runsFor(line).value_or(0); };
    platform.programExitCode = [&](const Text& line) {
        return runsFor(line) ? std::optional<std::uint32_t>(0) : std::nullopt;
    };
    const std::uint64_t start = platform.clock;

    EXPECT_EQ(Click(platform, c.boundMs), c.done == std::vector<bool>(c.done.size(), true) ? 0 : 1);

    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(platform.list.entries[i].text, names[i] + (c.done[i] ? u"\t Done" : u"\t Failed")) << i;
    }
    EXPECT_EQ(platform.clock - start, c.runTakesMs);
    std::vector<int> ended;
    for (const auto& line : platform.endedPrograms) ended.push_back(EntryOf(names, line));
    std::vector<int> expectedEnded;
    for (int entry : c.markOrder) {
        if (c.done[static_cast<std::size_t>(entry)]) expectedEnded.push_back(entry);
    }
    EXPECT_EQ(ended, expectedEnded);
    std::vector<int> marks;
    for (const auto& effect : platform.effects) {
        if (effect.rfind("mark ", 0) == 0) marks.push_back(std::stoi(effect.substr(5)));
    }
    EXPECT_EQ(marks, c.markOrder);
}

using Ms = std::optional<std::uint32_t>;
// A server without a running time; runsFor passes this on as a missing exit code.
const Ms kHung = std::nullopt;

// Four places are in use at a time here. In the last case entry 1 ends at 10 and frees its place,
// the fifth server starts then and ends at 10 + 60000 = 60010, after the three that end at 50000.
// In the case before it the hung four fail at 120000 and the fifth takes another 100000, which
// makes 220000. A server that ends exactly at its bound still counts as done.
INSTANTIATE_TEST_SUITE_P(
    Cases, Deadlines,
    ::testing::Values(
        DeadlineCase{"two_slow_servers_both_fail", {Ms(150000), Ms(150000)}, 120000, {0, 1}, {false, false}, 120000},
        DeadlineCase{"quick_server_behind_a_slow_one", {Ms(100000), Ms(1000)}, 120000, {1, 0}, {true, true}, 100000},
        DeadlineCase{"servers_end_in_reverse_order", {Ms(30), Ms(20), Ms(10)}, 120000, {2, 1, 0}, {true, true, true},
                     30},
        DeadlineCase{"end_at_the_deadline_is_in_time", {Ms(5000), Ms(5001)}, 5000, {0, 1}, {true, false}, 5000},
        DeadlineCase{"hung_servers_take_one_bound_together", {kHung, kHung, kHung, kHung}, 120000, {0, 1, 2, 3},
                     {false, false, false, false}, 120000},
        // The fifth starts when the hung four have failed; its bound runs
        // from its own start.
        DeadlineCase{"later_server_keeps_its_whole_bound", {kHung, kHung, kHung, kHung, Ms(100000)}, 120000,
                     {0, 1, 2, 3, 4}, {false, false, false, false, true}, 220000},
        DeadlineCase{"slot_of_the_first_to_end_is_reused", {Ms(50000), Ms(10), Ms(50000), Ms(50000), Ms(60000)},
                     120000, {1, 0, 2, 3, 4}, {true, true, true, true, true}, 60010}),
    [](const auto& info) { return std::string(info.param.what); });

// When waiting itself fails, nothing more can be learned about the servers. The run must then
// settle each of the two entries as failed and finish, rather than wait again without end.
TEST(RegistrationRun, FailedWaitFailsEveryServerItFollowed) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    platform.programRunsForMs = [](const Text&) { return 1000u; };
    platform.Fail("WaitForFirstProgram", 0, 6, u"The handle is invalid.");
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
              "2 of 2 selected OCX Components could not be registered:\n"
              "a.ocx: its registration server could not be followed: The handle is invalid. Its copy stays in the "
              "system folder, as the server may still be using it.\n"
              "b.ocx: its registration server could not be followed: The handle is invalid. Its copy stays in the "
              "system folder, as the server may still be using it.");
}

// Input and output that fail fail their entry, with the reason, and the run
// goes on with the next step.
struct StepFailureCase {
    const char* what;
    std::string operation;
    int onCall;  // 0: every call
    std::vector<Text> finalTexts;
    int started;
    Text message;
    friend void PrintTo(const StepFailureCase& c, std::ostream* os) { *os << c.what; }
};

class InputOutputFailure : public ::testing::TestWithParam<StepFailureCase> {};

TEST_P(InputOutputFailure, FailsOnlyItsEntry) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx"});
    platform.Fail(c.operation, c.onCall);

    const bool failed = c.message != kSuccess;
    EXPECT_EQ(Click(platform), failed ? 1 : 0);

    EXPECT_THAT(platform.EntryTexts(), ElementsAreArray(c.finalTexts));
    EXPECT_EQ(static_cast<int>(platform.startedPrograms.size()), c.started);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(Narrow(platform.messageBoxes[0].text), Narrow(c.message));
    EXPECT_EQ(platform.messageBoxes[0].style, failed ? kIconExclamation : kIconInformation);
}

const std::vector<Text> kAllDone = {u"a.ocx\t Done", u"b.ocx\t Done", u"c.ocx\t Done"};

INSTANTIATE_TEST_SUITE_P(
    Table, InputOutputFailure,
    ::testing::Values(
        StepFailureCase{"presence_test_tries_the_copy", "FirstMatchingFile", 1, kAllDone, 3, kSuccess},
        StepFailureCase{"copy_still_starts_the_server", "CopyFileTo", 2,
                        {u"a.ocx\t Done", u"b.ocx\t Failed", u"c.ocx\t Done"}, 3,
                        u"1 of 3 selected OCX Components could not be registered:\n"
                        u"b.ocx: the copy into the system folder failed: Access is denied.\n\n"
                        u"Windows did not let Pelnor write to the system folder. Start Pelnor again with "
                        u"\"Run as administrator\"."},
        StepFailureCase{"launch_still_marks", "StartProgram", 0,
                        {u"a.ocx\t Failed", u"b.ocx\t Failed", u"c.ocx\t Failed"}, 0,
                        u"3 of 3 selected OCX Components could not be registered:\n"
                        u"a.ocx: its registration server could not be started: Access is denied.\n"
                        u"b.ocx: its registration server could not be started: Access is denied.\n"
                        u"c.ocx: its registration server could not be started: Access is denied."}),
    [](const auto& info) { return std::string(info.param.what); });

// An operation on the program's own list or window that fails is a broken
// invariant: the failure goes on to the failure report, which ends the tool,
// and nothing the user did not tick is registered on the way.
struct InvariantCase {
    const char* what;
    std::string operation;
    int onCall;
    bool anyTicked;
    int started;  // servers started before it
    friend void PrintTo(const InvariantCase& c, std::ostream* os) { *os << c.what; }
};

class BrokenInvariant : public ::testing::TestWithParam<InvariantCase> {};

TEST_P(BrokenInvariant, EndsTheRunAndRegistersNothingUnticked) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx"});
    platform.list.entries[1].ticked = false;
    if (!c.anyTicked) platform.list.entries[0].ticked = platform.list.entries[2].ticked = false;
    platform.Fail(c.operation, c.onCall);

    try {
        Click(platform);
        ADD_FAILURE() << "the run went on after " << c.operation << " failed";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Operation(), c.operation);
    }

    EXPECT_EQ(static_cast<int>(platform.startedPrograms.size()), c.started);
    for (const auto& started : platform.startedPrograms) {
        EXPECT_EQ(started.commandLine.find(u"b.ocx"), Text::npos) << "the unticked entry was registered";
    }
    EXPECT_FALSE(platform.HasFile(kSys + u"b.ocx"));
    EXPECT_EQ(platform.CallCount("EndProgram"), 0) << "the run ended as if nothing had happened";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenInvariant,
    ::testing::Values(
        InvariantCase{"yield", "ProcessPendingMessages", 1, true, 0},
        InvariantCase{"ticked_count", "GetTickedCount", 1, true, 0},
        InvariantCase{"nothing_ticked_warning", "ShowMessageBox", 1, false, 0},
        InvariantCase{"wait_pointer", "ShowWaitPointer", 1, true, 0},
        InvariantCase{"entry_count", "GetEntryCount", 1, true, 0},
        // The unticked entry's tick cannot be read: it must not count as ticked.
        InvariantCase{"tick_of_the_unticked_entry", "IsEntryTicked", 2, true, 1},
        InvariantCase{"entry_text", "GetEntryText", 2, true, 1},
        InvariantCase{"scroll", "ScrollEntryIntoView", 1, true, 0},
        InvariantCase{"mark", "SetEntryText", 1, true, 1},
        InvariantCase{"closing_message_title", "GetApplicationTitle", 1, true, 2},
        InvariantCase{"closing_message", "ShowMessageBox", 1, true, 2},
        InvariantCase{"unload", "UnloadWindow", 1, true, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// --- What the window shows while the run works ------------------------------

struct FollowCase {
    // A sentence, shown by PrintTo when a case fails, and not used as a test name.
    const char* what;
    int entries;
    // Height of the view in rows: with top t the entries from t to t + visibleRows - 1 are in
    // sight.
    int visibleRows;
    std::set<int> unticked;
    // Every top the view moves to, in order.
    std::vector<int> tops;
    // Marks that come in while showing them would hide the entry in hand.
    std::vector<int> markedOutOfSight;
    // Entries whose servers outlast all the others.
    std::set<int> slow = {};
    friend void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.what; }
};

// Both ends are included: Steps(12, 144, 12) gives 12, 24 and so on up to 144. The step must be
// positive, or the loop would not end; a first value above the last gives an empty list.
std::vector<int> Steps(int first, int last, int step) {
    std::vector<int> values;
    for (int v = first; v <= last; v += step) values.push_back(v);
    return values;
}

// A mark comes once a look finds its server ended, at the latest four
// entries after its own (here the servers end at once, so the next look finds
// it). When the entry in hand leaves the view, the view moves down to the
// oldest entry still waiting for its mark: so the marks are in sight, and
// the view moves only every few entries.
const FollowCase kFollowCases[] = {
    {"a list that shows every entry never moves", 8, 10, {}, {}, {}},
    {"150 entries, 13 rows: a move every thirteen entries, to the last", 150, 13, {}, Steps(12, 144, 12), {}},
    {"unticked entries at the end: the last ticked one stays in view", 30, 10, {25, 26, 27, 28, 29},
     {9, 18}, {}},
    {"a run of unticked entries is jumped over", 30, 10,
     {12, 13, 14, 15, 16, 17, 18, 19}, {9, 11, 20}, {}},
    {"a one-row list shows the entry in hand, whose mark comes with the next one", 6, 1, {}, {1, 2, 3, 4, 5},
     {0, 1, 2, 3, 4}},
    // Its mark comes after the walk: bringing it into sight would leave the
    // servers still running, and at the end the last entry, out of it.
    {"a slow server far behind the last entry", 30, 10, {}, Steps(5, 20, 1), {5}, {5}},
    {"a slow server near the last entry", 30, 10, {}, {9, 18, 25}, {}, {25}},
};

// Binds the test below to FollowCase; it needs no set-up of its own, as each case builds its
// platform in the test body.
class ListFollowsTheRun : public ::testing::TestWithParam<FollowCase> {};

TEST_P(ListFollowsTheRun, ShowsEachEntryInHandAndMovesOnlyWhenItMust) {
    const FollowCase& c = GetParam();
    FakePlatform platform;
    std::vector<Text> names;
    for (int i = 0; i < c.entries; ++i) {
        Text name = u"cAa.ocx";  // in list order: cAa, cAb, ... cBa, ...
        name[1] = static_cast<char16_t>(u'A' + i / 26);
        name[2] = static_cast<char16_t>(u'a' + i % 26);
        names.push_back(name);
    }
    Prepare(platform, names);
    for (const int i : c.unticked) platform.list.entries[static_cast<std::size_t>(i)].ticked = false;
    platform.list.visibleRows = c.visibleRows;
    platform.programRunsForMs = [&](const Text& line) { return c.slow.count(EntryOf(names, line)) ? 60000u : 0u; };
    // The view as each server is started and each entry is marked. The k-th
    // server started is that of the k-th ticked entry.
    std::vector<int> ticked;
    for (int i = 0; i < c.entries; ++i) {
        if (c.unticked.count(i) == 0) ticked.push_back(i);
    }
    std::vector<int> startedOutOfSight;
    std::vector<int> markedAt;
    platform.beforeCall = [&](const std::string& operation) {
        if (operation == "StartProgram") {
            const int index = ticked.at(platform.startedPrograms.size());
            if (!platform.list.InView(index)) startedOutOfSight.push_back(index);
        }
        if (operation == "SetEntryText") markedAt.push_back(platform.list.topIndex);
    };

    EXPECT_EQ(Click(platform), 0);

    EXPECT_EQ(platform.list.scrolledTops, c.tops);
    EXPECT_THAT(startedOutOfSight, ElementsAre()) << "servers started for entries out of sight";
    ASSERT_EQ(markedAt.size(), platform.list.textsSet.size());
    std::vector<int> markedOutOfSight;
    for (std::size_t k = 0; k < markedAt.size(); ++k) {
        const int index = platform.list.textsSet[k];
        if (index < markedAt[k] || index >= markedAt[k] + c.visibleRows) markedOutOfSight.push_back(index);
    }
    EXPECT_EQ(markedOutOfSight, c.markedOutOfSight);
    EXPECT_TRUE(platform.list.InView(ticked.back())) << "the last entry is out of sight at the end";
}

// No name function is passed, as the descriptions contain blanks and punctuation that GoogleTest
// does not accept in test names. The cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(Views, ListFollowsTheRun, ::testing::ValuesIn(kFollowCases));

// Runs once with all copies working and once with the second copy failing, because the normal
// pointer has to come back on both ways to the closing message.
TEST(RegistrationRun, WaitPointerWhileTheEntriesAreHandledOnly) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "with failures" : "all registered");
        FakePlatform platform;
        Prepare(platform, {u"a.ocx", u"b.ocx", u"c.ocx", u"d.ocx", u"e.ocx"});
        if (failing) platform.Fail("CopyFileTo", 2);
        std::map<std::string, std::set<bool>> pointerAt;
        // Collects the pointer states seen by each operation. A set that holds just true says two
        // things: the operation was called, since otherwise the set would be empty, and the wait
        // pointer was up on each call.
        platform.beforeCall = [&](const std::string& operation) {
            pointerAt[operation].insert(platform.waitPointerShown);
        };
        Click(platform);
        for (const char* working : {"FirstMatchingFile", "CopyFileTo", "StartProgram", "WaitForFirstProgram",
                                    "SetEntryText", "ScrollEntryIntoView"}) {
            EXPECT_EQ(pointerAt[working], std::set<bool>{true}) << working;
        }
        EXPECT_EQ(pointerAt["ShowMessageBox"], std::set<bool>{false}) << "the outcome under the wait pointer";
        EXPECT_FALSE(platform.waitPointerShown);
        // One call to show the wait pointer and one to take it back; the entries in between do not
        // touch it.
        EXPECT_EQ(platform.CallCount("ShowWaitPointer"), 2);
    }
}

TEST(RegistrationRun, NothingTickedShowsNoWaitPointer) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    platform.list.entries[0].ticked = false;
    EXPECT_EQ(Click(platform), std::nullopt);
    EXPECT_EQ(platform.CallCount("ShowWaitPointer"), 0);
    EXPECT_EQ(platform.CallCount("ScrollEntryIntoView"), 0);
}

TEST(RegistrationRun, ClickDuringARunStartsNoSecondRun) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    RunStage stage;
    std::optional<int> nestedEnd;
    platform.beforeCall = [&](const std::string& operation) {
        if ((operation == "ProcessPendingMessages" || operation == "WaitForFirstProgram") &&
            platform.CallCount(operation) == 1) {
            nestedEnd = Click(platform, kServerTimeoutMs, &stage);
        }
    };
    EXPECT_EQ(Click(platform, kServerTimeoutMs, &stage), 0);
    EXPECT_EQ(nestedEnd, std::nullopt);
    EXPECT_EQ(platform.startedPrograms.size(), 2u);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done", u"b.ocx\t Done"));
    EXPECT_EQ(platform.messageBoxes.size(), 1u);

    // Once the run is over, the button works again.
    for (auto& entry : platform.list.entries) entry.ticked = false;
    platform.beforeCall = nullptr;
    EXPECT_EQ(Click(platform, kServerTimeoutMs, &stage), std::nullopt);
    EXPECT_EQ(platform.messageBoxes.back().text, u"No OCX Components selected.");
}

// A close of the window or a click on "Exit" while a Click of Command1 is
// under way.
enum class Request { Exit, Close };

struct EndRequestCase {
    const char* what;
    Request request;
    std::string during;  // the operation during whose first call it comes
    bool ticked;         // false: nothing ticked, the warning is shown
    // Used for a.ocx alone; b.ocx gets 0. With 5 the run therefore ends as "1 of 2" and with
    // status 1.
    std::uint32_t exitCodeOfA;
    // Without a value for "Exit", as that button does not ask whether the window may close.
    std::optional<bool> mayClose;  // what the close request was told
    // Not optional: after such a request the program ends in each case, even when nothing was
    // ticked and the handler would otherwise have returned to the window.
    int exitStatus;
    int started;
    std::optional<std::string> report;  // the first line of the box that closes the run
    friend void PrintTo(const EndRequestCase& c, std::ostream* os) { *os << c.what; }
};

class EndRequestDuringRun : public ::testing::TestWithParam<EndRequestCase> {};

TEST_P(EndRequestDuringRun, WaitsForTheRunsEnd) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    for (auto& entry : platform.list.entries) entry.ticked = c.ticked;
    platform.programRunsForMs = [](const Text&) { return 1000u; };
    platform.programExitCode = [&](const Text& line) {
        return std::optional<std::uint32_t>(line.find(u"a.ocx") != Text::npos ? c.exitCodeOfA : 0);
    };
    RunStage stage;
    std::optional<bool> mayClose;
    platform.beforeCall = [&](const std::string& operation) {
        if (operation != c.during || platform.CallCount(operation) != 1) return;
        if (c.request == Request::Exit) {
            Command2Click(stage, platform);
        } else {
            mayClose = FormQueryClose(stage);
        }
    };

    EXPECT_EQ(Click(platform, kServerTimeoutMs, &stage), c.exitStatus);

    EXPECT_EQ(mayClose, c.mayClose);
    EXPECT_EQ(static_cast<int>(platform.startedPrograms.size()), c.started);
    if (c.report) {
        ASSERT_EQ(platform.messageBoxes.size(), c.ticked ? 1u : 2u);
        const Text& shown = platform.messageBoxes.back().text;
        EXPECT_EQ(Narrow(shown.substr(0, shown.find(u'\n'))), *c.report);
    } else {
        EXPECT_EQ(platform.messageBoxes.size(), c.ticked ? 0u : 1u);
    }
    // "Exit" in the first yield ends the program at once, before the window
    // is unloaded; every other end closes the window first.
    const bool exitAtOnce = c.request == Request::Exit && c.during == "ProcessPendingMessages";
    EXPECT_EQ(platform.windowUnloaded, !exitAtOnce);
    // Once the program has ended no Click is under way any more.
    EXPECT_EQ(stage.Current(), RunStage::Step::None);
    EXPECT_TRUE(FormQueryClose(stage));
}

// Built from kSuccess while the program starts up. Objects of one source file are initialised from
// top to bottom, so this must stay below it.
const std::string kAllRegisteredLine = Narrow(kSuccess);
const std::string kOneFailedLine = "1 of 2 selected OCX Components could not be registered:";

// A request in the first yield leaves both entries untouched: no server, no box, status 0. One
// that comes later does not shorten the run: even an "Exit" during the first copy still lets both
// servers start and the failure of a.ocx be reported. When the report is already open no second
// one follows, and after the warning the program ends with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndRequestDuringRun,
    ::testing::Values(
        // Nothing has been done yet: the program ends before the first entry.
        EndRequestCase{"exit_in_the_first_yield", Request::Exit, "ProcessPendingMessages", true, 0, std::nullopt, 0, 0,
                       std::nullopt},
        EndRequestCase{"close_in_the_first_yield", Request::Close, "ProcessPendingMessages", true, 0, false, 0, 0,
                       std::nullopt},
        EndRequestCase{"exit_while_a_server_fails", Request::Exit, "WaitForFirstProgram", true, 5, std::nullopt, 1, 2,
                       kOneFailedLine},
        EndRequestCase{"close_while_a_server_fails", Request::Close, "WaitForFirstProgram", true, 5, false, 1, 2,
                       kOneFailedLine},
        EndRequestCase{"close_while_servers_succeed", Request::Close, "WaitForFirstProgram", true, 0, false, 0, 2,
                       kAllRegisteredLine},
        EndRequestCase{"exit_during_a_copy", Request::Exit, "CopyFileTo", true, 5, std::nullopt, 1, 2,
                       kOneFailedLine},
        EndRequestCase{"close_while_the_report_is_open", Request::Close, "ShowMessageBox", true, 5, false, 1, 2,
                       kOneFailedLine},
        EndRequestCase{"exit_while_the_warning_is_open", Request::Exit, "ShowMessageBox", false, 0, std::nullopt, 0,
                       0, std::nullopt},
        EndRequestCase{"close_while_the_warning_is_open", Request::Close, "ShowMessageBox", false, 0, false, 0, 0,
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(EndRequest, OutsideARunEndsAtOnce) {
    FakePlatform platform;
    RunStage stage;
    EXPECT_TRUE(FormQueryClose(stage));
    try {
        Command2Click(stage, platform);
        FAIL() << "Exit did not end the program";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.exitStatus, 0);
    }
}

// A copy that stops short leaves nothing in the system folder: neither the
// component's name nor a temporary file.
struct CopyCutCase {
    const char* what;
    // Called while the content is being written, with the component's final path. It may be null,
    // for a copy that goes through undisturbed.
    std::function<void(FakePlatform&, const Text& destination)> duringCopy;
    // Full paths, without the DLLs that ComponentsIn leaves out.
    std::vector<Text> systemFolder;  // afterwards
    std::string reason;              // empty: registered
    friend void PrintTo(const CopyCutCase& c, std::ostream* os) { *os << c.what; }
};

class CopyCutShort : public ::testing::TestWithParam<CopyCutCase> {};

// Looks into the system folder twice, in the middle of the copy and after the run. A partly
// written file must not carry the component's name, because a later run would take it as present
// and register it without copying.
TEST_P(CopyCutShort, LeavesNoTemporaryFile) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    std::vector<Text> duringTheCopy;
    platform.duringCopy = [&](const Text& destination) {
        // Taken before the case does its part, which may throw or add a file of its own.
        duringTheCopy = ComponentsIn(platform, kSys);
        // The check is needed because calling an empty std::function throws.
        if (c.duringCopy) c.duringCopy(platform, destination);
    };

    const auto status = Click(platform);

    // While the content is written it lies under another name only.
    ASSERT_EQ(duringTheCopy.size(), 1u);
    // The one file present at this moment is the temporary one; the component's own name is not in
    // use yet.
    EXPECT_NE(duringTheCopy[0], kSys + u"a.ocx");
    EXPECT_THAT(ComponentsIn(platform, kSys), ElementsAreArray(c.systemFolder));
    if (c.reason.empty()) {
        EXPECT_EQ(status, 0);
    } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(Narrow(platform.messageBoxes.at(0).text),
                  "1 of 1 selected OCX Components could not be registered:\na.ocx: " + c.reason);
    }
}

// In disk_full the hook throws in place of the write, and the folder must be empty afterwards. In
// name_taken_meanwhile a file appears under the final name while the content is still being
// written. The copy must then fail rather than replace it, so the a.ocx that remains is the one
// the hook added and the temporary file is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyCutShort,
    ::testing::Values(
        CopyCutCase{"whole_copy", nullptr, {kSys + u"a.ocx"}, ""},
        CopyCutCase{"disk_full",
                    [](FakePlatform&, const Text&) {
                        throw PlatformError("WriteFile", 112, u"There is not enough space on the disk.");
                    },
                    {},
                    "the copy into the system folder failed: There is not enough space on the disk."},
        CopyCutCase{"name_taken_meanwhile",
                    [](FakePlatform& p, const Text& destination) { p.AddFile(destination, u"another program's"); },
                    {kSys + u"a.ocx"},
                    "the copy into the system folder failed: Cannot create a file when that file already exists."}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pelnor
