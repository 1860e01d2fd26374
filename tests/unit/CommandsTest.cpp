/*
 * Runs the click handlers for the home-page link and for Exit against a FakePlatform, which
 * records requests in place of carrying them out. The link tests read the recorded shell calls,
 * and one of them also the list and the message boxes. The exit test catches ProgramEnded, the
 * exception by which the fake stands in for the end of the process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "ui/Commands.h"

namespace pelnor {
namespace {

using testing::FakePlatform;
using testing::Narrow;
using testing::ProgramEnded;

const Text kAddress = u"https://www.example.com/pelnor/";

// Ticked and unticked entries are mixed, so a handler that sets or clears all ticks changes at
// least one of them.
void AddTickedEntries(FakePlatform& platform) {
    platform.list.entries = {{u"a.ocx", true}, {u"b.ocx", false}, {u"c.ocx", true}};
}

// --- The home-page link -----------------------------------------------------

TEST(lblHomepageClick, HandsTheAddressToTheSystemWithTheWindowAsOwner) {
    FakePlatform platform;

    lblHomepageClick(platform, 0x00C0FFEE, kAddress);

    ASSERT_EQ(platform.shellExecutes.size(), 1u);
    const auto& call = platform.shellExecutes[0];
    EXPECT_EQ(call.window, std::uintptr_t{0x00C0FFEE});
    EXPECT_EQ(call.operation, u"Open");
    EXPECT_EQ(call.file, kAddress);
    EXPECT_EQ(call.parameters, u"");
    EXPECT_EQ(call.directory, u"");
    EXPECT_EQ(call.showCommand, 1);  // SW_SHOWNORMAL
}

TEST(lblHomepageClick, EveryClickIsOneMoreRequest) {
    FakePlatform platform;
    for (int click = 1; click <= 3; ++click) {
        lblHomepageClick(platform, 0x1234, kAddress);
        // Counting after each click finds a dropped or doubled request at the click that caused
        // it.
        EXPECT_EQ(platform.CallCount("ShellExecuteA"), click);
    }
    for (const auto& call : platform.shellExecutes) EXPECT_EQ(call.file, kAddress);
}

// Whatever the system answers, the program shows nothing of its own and
// leaves the list as it was.
TEST(lblHomepageClick, IgnoresTheSystemsAnswer) {
    // ShellExecute reports success with a value above 32, so 42 stands for an opened page and the
    // four others for failures.
    const struct {
        const char* what;
        std::intptr_t result;
    } cases[] = {
        {"opened", 42},
        {"out of memory", 0},
        {"file not found", 2},
        {"no association", 31},
        {"access denied", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform platform;
        AddTickedEntries(platform);
        // A copy made before the click, since the handler works on the platform's own list.
        const auto listBefore = platform.list.entries;
        platform.shellExecuteResult = c.result;

        EXPECT_NO_THROW(lblHomepageClick(platform, 0x1234, kAddress));

        // Comparing the whole record, not searching it, also rules out a second recorded effect.
        EXPECT_EQ(platform.effects, std::vector<std::string>{"open " + Narrow(kAddress)});
        EXPECT_TRUE(platform.messageBoxes.empty());
        EXPECT_EQ(platform.EntryTexts(), (std::vector<Text>{u"a.ocx", u"b.ocx", u"c.ocx"}));
        for (std::size_t i = 0; i < listBefore.size(); ++i) EXPECT_EQ(platform.list.entries[i].ticked, listBefore[i].ticked);
    }
}

// --- Exit -------------------------------------------------------------------

TEST(Command2Click, EndsAtOnceWithStatusZeroWhateverTheTicks) {
    const struct {
        const char* what;
        std::vector<FakePlatform::Entry> list;
    } cases[] = {
        {"empty list", {}},
        {"some ticked", {{u"a.ocx", true}, {u"b.ocx", false}}},
        {"none ticked", {{u"a.ocx", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform platform;
        platform.list.entries = c.list;
        RunStage stage;
        try {
            Command2Click(stage, platform);
            // Reached only when nothing was thrown, in which case the status check below is
            // skipped.
            ADD_FAILURE() << "Command2Click returned";
        } catch (const ProgramEnded& ended) {
            EXPECT_EQ(ended.exitStatus, 0);
        }
        // No question, no unload step, nothing registered: the end is all it does.
        EXPECT_EQ(platform.effects, std::vector<std::string>{"end 0"});
    }
}

}  // namespace
}  // namespace pelnor
