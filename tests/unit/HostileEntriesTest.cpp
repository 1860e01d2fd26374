// Entries that a run must contain: names that would reach another file, twin
// names, memory that runs out for one entry, a walk slower than the servers'
// bound, and a walk that must keep the window answering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "RunHelpers.h"

namespace pelnor {
namespace {

using ::testing::ElementsAre;
using testing::BuildPe;
using testing::Click;
using testing::FakePlatform;
using testing::GoodComponent;
using testing::kApp;
using testing::kSys;
using testing::Narrow;
using testing::Prepare;

std::string Shown(const FakePlatform& platform) {
    return platform.messageBoxes.empty() ? std::string() : Narrow(platform.messageBoxes.back().text);
}

// The closing warning for one failed entry of two.
std::string OneFailed(const std::string& name, const std::string& reason) {
    return "1 of 2 selected OCX Components could not be registered:\n" + name + ": " + reason;
}

// --- Names with characters Windows does not allow ------------------------------

struct NameCase {
    const char* what;
    Text name;
    std::string reason;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }
};

class ForbiddenName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ForbiddenName, FailsItsEntryWithNothingReadCopiedOrStarted) {
    const auto& c = GetParam();
    // What a run over good.ocx alone looks for, reads and copies.
    FakePlatform alone;
    Prepare(alone, {u"good.ocx"});
    EXPECT_EQ(Click(alone), 0);
    FakePlatform platform;
    Prepare(platform, {c.name, u"good.ocx"});
    // What a wildcard in the presence test would find, and where a path
    // climbing out of the system folder would lead.
    platform.AddFileBytes(kSys + u"other.ocx", GoodComponent());
    platform.AddFileBytes(u"C:\\name.ocx", GoodComponent());

    EXPECT_EQ(Click(platform), 1);

    EXPECT_EQ(Shown(platform), OneFailed(Narrow(c.name), c.reason));
    EXPECT_EQ(platform.list.entries[0].text, c.name + u"\t Failed");
    // good.ocx alone is looked for, read, copied and started.
    for (const char* operation : {"FirstMatchingFile", "ReadFileBytes", "CopyFileTo"}) {
        EXPECT_EQ(platform.CallCount(operation), alone.CallCount(operation)) << operation;
    }
    ASSERT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine, RegistrationCommandLine(kSys, u"good.ocx"));
    EXPECT_EQ(platform.FilesIn(kSys), (std::vector<Text>{kSys + u"kernel32.dll", kSys + u"ole32.dll",
                                                         kSys + u"other.ocx", kSys + u"good.ocx"}));
}

std::string Holds(const std::string& character) {
    return "its name holds \"" + character + "\", which Windows does not allow in a file name";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForbiddenName,
    ::testing::Values(NameCase{"climbs_out_with_backslashes", u"x\\..\\..\\..\\name.ocx", Holds("\\")},
                      NameCase{"slash", u"a/b.ocx", Holds("/")},
                      NameCase{"colon_of_a_stream", u"a.ocx:stream", Holds(":")},
                      NameCase{"star", u"*.ocx", Holds("*")},
                      NameCase{"question_mark", u"o?her.ocx", Holds("?")},
                      NameCase{"double_quote", u"a\".ocx", Holds("\"")},
                      NameCase{"less_than", u"a<.ocx", Holds("<")},
                      NameCase{"greater_than", u"a>.ocx", Holds(">")},
                      NameCase{"bar", u"a|b.ocx", Holds("|")},
                      NameCase{"control_character", u"a\tb.ocx",
                               "its name holds a control character, which Windows does not allow in a file name"}),
    [](const auto& info) { return std::string(info.param.what); });

// --- Names equal but for letter case ---------------------------------------------

struct TwinCase {
    const char* what;
    std::optional<std::uint32_t> firstExitCode;
    bool firstFileAfterwards;
    std::string message;
    friend void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.what; }
};

class TwinNames : public ::testing::TestWithParam<TwinCase> {};

TEST_P(TwinNames, TheSecondFailsNamingTheFirstAndGetsNothing) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"f.ocx", u"F.OCX"});
    platform.programExitCode = [&](const Text&) { return c.firstExitCode; };

    EXPECT_EQ(Click(platform), 1);

    EXPECT_EQ(Shown(platform), c.message);
    EXPECT_EQ(platform.CallCount("CopyFileTo"), 1);
    ASSERT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_EQ(platform.startedPrograms[0].commandLine, RegistrationCommandLine(kSys, u"f.ocx"));
    EXPECT_EQ(platform.HasFile(kSys + u"f.ocx"), c.firstFileAfterwards);
    EXPECT_EQ(platform.list.entries[1].text, u"F.OCX\t Failed");
}

const std::string kTwin = "F.OCX: differs from f.ocx only in letter case, and Windows takes the two for one file";

INSTANTIATE_TEST_SUITE_P(
    Cases, TwinNames,
    ::testing::Values(TwinCase{"first_registered", 0, true,
                               "1 of 2 selected OCX Components could not be registered:\n" + kTwin},
                      TwinCase{"first_failed_and_taken_back", 5, false,
                               "2 of 2 selected OCX Components could not be registered:\n"
                               "f.ocx: its DllRegisterServer reported a failure (exit code 5)\n" +
                                   kTwin}),
    [](const auto& info) { return std::string(info.param.what); });

// --- Memory that runs out for one entry ------------------------------------------

class OutOfMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(OutOfMemory, FailsThatEntryAndTheRunGoesOn) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    const std::string operation = GetParam();
    bool thrown = false;
    platform.beforeCall = [&](const std::string& called) {
        if (called != operation || thrown) return;
        thrown = true;
        throw std::bad_alloc();
    };

    EXPECT_EQ(Click(platform), 1);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(Shown(platform), OneFailed("a.ocx", "there was not enough memory to handle it"));
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Failed", u"b.ocx\t Done"));
    EXPECT_FALSE(platform.HasFile(kSys + u"a.ocx"));
    EXPECT_EQ(platform.FileBytes(kSys + u"b.ocx"), GoodComponent());
    ASSERT_FALSE(platform.startedPrograms.empty());
    EXPECT_EQ(platform.startedPrograms.back().commandLine, RegistrationCommandLine(kSys, u"b.ocx"));
}

INSTANTIATE_TEST_SUITE_P(Operations, OutOfMemory,
                         ::testing::Values("GetEntryText", "FirstMatchingFile", "ReadFileBytes", "CopyFileTo",
                                           "StartProgram"));

// --- A walk slower than the servers' bound -----------------------------------------

TEST(SlowWalk, AServerThatHasEndedIsNeverCalledHung) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"b.ocx"});
    // a.ocx's server ends after a second; b.ocx's check then takes longer
    // than a server may run.
    platform.programRunsForMs = [](const Text&) { return 1000u; };
    int reads = 0;
    platform.beforeCall = [&](const std::string& operation) {
        if (operation == "ReadFileBytes" && ++reads == 2) platform.clock += kServerTimeoutMs + 10000;
    };

    EXPECT_EQ(Click(platform), 0);

    EXPECT_EQ(Shown(platform), "All selected OCX Components were Registered successfuly. That's it ... closing!");
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"a.ocx\t Done", u"b.ocx\t Done"));
    EXPECT_EQ(platform.FileBytes(kSys + u"a.ocx"), GoodComponent());
}

// --- The window during the walk ----------------------------------------------------

TEST(WalkWithoutServers, AnswersTheWindowBeforeEachEntry) {
    FakePlatform platform;
    const std::vector<Text> names = {u"a.ocx", u"b.ocx", u"c.ocx", u"d.ocx"};
    Prepare(platform, names);
    // Every check fails: no server is ever waited for.
    for (const auto& name : names) platform.AddFile(kApp + u"OCX\\" + name, u"not a component");

    EXPECT_EQ(Click(platform), 1);

    EXPECT_EQ(platform.startedPrograms.size(), 0u);
    // The reads between two answers are one entry's: four entries, four
    // runs of reads, each after an answer.
    std::vector<int> readsAfterEachAnswer;
    for (const auto& call : platform.calls) {
        if (call == "AnswerMessages") readsAfterEachAnswer.push_back(0);
        if (call == "ReadFileBytes") {
            ASSERT_FALSE(readsAfterEachAnswer.empty()) << "a read before any answer";
            ++readsAfterEachAnswer.back();
        }
    }
    readsAfterEachAnswer.erase(std::remove(readsAfterEachAnswer.begin(), readsAfterEachAnswer.end(), 0),
                               readsAfterEachAnswer.end());
    EXPECT_EQ(readsAfterEachAnswer.size(), 4u);
}

}  // namespace
}  // namespace pelnor
