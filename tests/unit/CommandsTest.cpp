/*
 * Runs the form's resize, home-page and exit commands against a FakePlatform and checks what they
 * asked of it. A test sets the fake's window, list or hook fields, calls a command, then reads the
 * recorded calls, control bounds, shell requests or effects. The fields must be set first because
 * the commands work from them while they run. A fresh fake for each test or table case keeps
 * records from adding up between them.
 */
#include <gtest/gtest.h>

#include <cmath>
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

// Mixes ticked and unticked entries, so a command that set or cleared every tick would change at
// least one of them.
void AddTickedEntries(FakePlatform& platform) {
    platform.list = {{u"a.ocx", true}, {u"b.ocx", false}, {u"c.ocx", true}};
}

// --- The resize layout, run through the platform ----------------------------

std::string Describe(const Bounds& b) {
    // Comparing bounds as text makes a failure print all four numbers together. The whole numbers
    // used here are exact in a float, so rounding cannot upset the match.
    return std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.width) + ", " +
           std::to_string(b.height);
}

TEST(FormResize, PlacesEveryControlForTheOuterSize) {
    FakePlatform platform;
    platform.windowWidth = 9000;
    platform.windowHeight = 6000;

    FormResize(platform, false);

    // At 9000 by 6000 the list takes 9000 - 350 = 8650 by 6000 - 1500 = 4500. The buttons then sit
    // at 50 + 4500 + 100 = 4650 and the link row at 50 + 4500 + 700 = 5250.
    EXPECT_EQ(Describe(platform.controls[Control::List1]), Describe({50, 50, 8650, 4500}));
    EXPECT_EQ(Describe(platform.controls[Control::Command1]), Describe({6750, 4650, 1935, 375}));
    EXPECT_EQ(Describe(platform.controls[Control::Command2]), Describe({60, 4650, 1935, 375}));
    EXPECT_EQ(Describe(platform.controls[Control::lblHomepage]), Describe({400, 5250, 2775, 255}));
    EXPECT_EQ(Describe(platform.controls[Control::ImgHomepage]), Describe({120, 5250, 240, 240}));
    // The list is sized first and read back before anything follows it.
    const std::vector<std::string> expected{"GetWindowWidth",   "GetWindowHeight",  "SetControlBounds",
                                            "GetControlBounds", "SetControlBounds", "SetControlBounds",
                                            "SetControlBounds", "SetControlBounds"};
    EXPECT_EQ(platform.calls, expected);
}

// A list box that snaps its height to whole rows reports less than it was
// given; the buttons, the label and the globe follow the reported height.
TEST(FormResize, ControlsBelowFollowTheHeightTheListTook) {
    FakePlatform platform;
    platform.windowWidth = 9000;
    platform.windowHeight = 6000;
    constexpr float kRow = 195;
    // The hook shrinks the stored list height just before it is read back, so a layout that reused
    // the height it asked for would misplace the lower controls. Here 4500 / 195 is about 23.08,
    // floored to 23 rows.
    platform.beforeCall = [&](const std::string& operation) {
        if (operation != "GetControlBounds") return;
        Bounds& list = platform.controls[Control::List1];
        list.height = std::floor(list.height / kRow) * kRow;
    };

    FormResize(platform, false);

    // 23 rows make 4485, which puts the buttons at 4635 and the link row at 5235.
    const float listHeight = 23 * kRow;  // 4500 asked for
    EXPECT_EQ(platform.controls[Control::List1].height, listHeight);
    EXPECT_EQ(platform.controls[Control::Command1].top, 50 + listHeight + 100);
    EXPECT_EQ(platform.controls[Control::Command2].top, 50 + listHeight + 100);
    EXPECT_EQ(platform.controls[Control::lblHomepage].top, 50 + listHeight + 700);
    EXPECT_EQ(platform.controls[Control::ImgHomepage].top, 50 + listHeight + 700);
}

TEST(FormResize, LeavesTheControlsAloneWhenMinimisedOrTooSmall) {
    // The minimised case has a roomy size, so the flag alone must stop the layout. The other case
    // has the flag clear and is one unit short of 1500.
    const struct {
        const char* what;
        float width, height;
        bool minimised;
    } cases[] = {
        {"minimised", 9000, 6000, true},
        {"lower than 1500", 9000, 1499, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform platform;
        platform.windowWidth = c.width;
        platform.windowHeight = c.height;

        FormResize(platform, c.minimised);

        EXPECT_EQ(platform.CallCount("SetControlBounds"), 0);
        EXPECT_TRUE(platform.controls.empty());
    }
}

// --- The home-page link -----------------------------------------------------

TEST(lblHomepageClick, HandsTheAddressToTheSystemWithTheWindowAsOwner) {
    FakePlatform platform;
    // A distinctive non-zero handle, so an owner passed as zero would fail the check below.
    platform.windowHandle = 0x00C0FFEE;

    lblHomepageClick(platform, kAddress);

    // ASSERT rather than EXPECT, because indexing an empty vector on the next line would be
    // undefined behaviour.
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
        lblHomepageClick(platform, kAddress);
        // Checked after each click, so a dropped or doubled request shows up at the click that
        // caused it.
        EXPECT_EQ(platform.CallCount("ShellExecuteA"), click);
    }
    for (const auto& call : platform.shellExecutes) EXPECT_EQ(call.file, kAddress);
}

// Whatever the system answers, the program shows nothing of its own and
// leaves the list as it was.
TEST(lblHomepageClick, IgnoresTheSystemsAnswer) {
    // ShellExecute reports success with a value above 32, so 42 is the one success here and the
    // rest are failures.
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
        const auto listBefore = platform.list;
        platform.shellExecuteResult = c.result;

        EXPECT_NO_THROW(lblHomepageClick(platform, kAddress));

        // Comparing the whole list means any second effect fails the case, not just a missing
        // open.
        EXPECT_EQ(platform.effects, std::vector<std::string>{"open " + Narrow(kAddress)});
        EXPECT_TRUE(platform.messageBoxes.empty());
        EXPECT_EQ(platform.EntryTexts(), (std::vector<Text>{u"a.ocx", u"b.ocx", u"c.ocx"}));
        for (std::size_t i = 0; i < listBefore.size(); ++i) EXPECT_EQ(platform.list[i].ticked, listBefore[i].ticked);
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
        platform.list = c.list;
        // The end of the program arrives as a ProgramEnded exception, so control must leave
        // through the catch. ADD_FAILURE is reached only if the command returns to its caller.
        try {
            Command2Click(platform);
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
