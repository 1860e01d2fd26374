/*
 * Checks the window layout as pure arithmetic in twips, with no window open. ListBoundsFor turns
 * an outer window size into the list's bounds, or into nothing when the size is not laid out, and
 * FollowerBoundsFor places the other four controls from the list's bounds alone. The two steps are
 * tested together and apart, because a real list may settle on other bounds than those requested.
 * MinimumWindowSize is then checked by feeding its result through the same two steps, and the last
 * tests cover the conversions between twips and pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

#include "ui/Layout.h"
#include "platform/Twips.h"

namespace pelnor {
namespace {

// Bounds as text, so that a failure shows the four numbers; %.9g keeps every
// float exact.
std::string Describe(const Bounds& b) {
    // Four numbers of at most 15 characters each, such as -1.23456789e-38, with their separators
    // and the final zero fit easily into 100.
    char text[100];
    std::snprintf(text, sizeof text, "%.9g, %.9g, %.9g, %.9g", b.left, b.top, b.width, b.height);
    return text;
}

const char* NameOf(Control control) {
    switch (control) {
        case Control::List1: return "List1";
        case Control::Command1: return "Command1";
        case Control::Command2: return "Command2";
        case Control::lblHomepage: return "lblHomepage";
        case Control::ImgHomepage: return "ImgHomepage";
    }
    // The switch has no default, so a compiler can warn when an enumerator lacks a case; a value
    // that matches no case ends here.
    return "?";
}

// Wanted bounds in the order in which FollowerBoundsFor returns its placements; ExpectFollowers
// checks that order too.
struct Expected {
    Bounds command1, command2, lblHomepage, imgHomepage;
};

// Compares by position, control first and then bounds. The bounds are compared as text, so there
// is no tolerance: the numbers must be exactly equal.
void ExpectFollowers(const FollowerPlacements& actual, const Expected& expected) {
    const Placement wanted[] = {
        {Control::Command1, expected.command1},
        {Control::Command2, expected.command2},
        {Control::lblHomepage, expected.lblHomepage},
        {Control::ImgHomepage, expected.imgHomepage},
    };
    // Guards the indexing of `wanted` below. A failed ASSERT leaves only this function, so the
    // calling test still goes on.
    ASSERT_EQ(actual.size(), std::size(wanted));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(NameOf(actual[i].control), NameOf(wanted[i].control)) << "placement " << i;
        EXPECT_EQ(Describe(actual[i].bounds), Describe(wanted[i].bounds)) << NameOf(wanted[i].control);
    }
}

// --- The whole layout with a list that takes the size it is given ----------

struct SizeCase {
    const char* what;
    float width, height;
    Bounds list;
    Expected followers;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }
};

// The list gets the outer size less 350 and 1500 twips. With its left edge at 50, Register OCX
// starts at the list's width less 1900; the buttons lie 100 below the list's bottom and the
// homepage controls 700 below. For 9000 x 6000 the list is 8650 x 4500, which gives 8650 - 1900 =
// 6750, 50 + 4500 + 100 = 4650 and 50 + 4500 + 700 = 5250.
const SizeCase kSizeCases[] = {
    {"the design client size plus a 210 x 345 frame", 7350, 4770, {50, 50, 7000, 3270},
     {{5100, 3420, 1935, 375}, {60, 3420, 1935, 375}, {400, 4020, 2775, 255}, {120, 4020, 240, 240}}},
    {"enlarged to 9000 x 6000", 9000, 6000, {50, 50, 8650, 4500},
     {{6750, 4650, 1935, 375}, {60, 4650, 1935, 375}, {400, 5250, 2775, 255}, {120, 5250, 240, 240}}},
    {"shrunk to 4000 x 3000", 4000, 3000, {50, 50, 3650, 1500},
     {{1750, 1650, 1935, 375}, {60, 1650, 1935, 375}, {400, 2250, 2775, 255}, {120, 2250, 240, 240}}},
    {"exactly 350 wide: no list width, Register OCX left of the client area", 350, 4770, {50, 50, 0, 3270},
     {{-1900, 3420, 1935, 375}, {60, 3420, 1935, 375}, {400, 4020, 2775, 255}, {120, 4020, 240, 240}}},
    {"exactly 1500 high: no list height", 7350, 1500, {50, 50, 7000, 0},
     {{5100, 150, 1935, 375}, {60, 150, 1935, 375}, {400, 750, 2775, 255}, {120, 750, 240, 240}}},
    {"the smallest size laid out, 350 x 1500", 350, 1500, {50, 50, 0, 0},
     {{-1900, 150, 1935, 375}, {60, 150, 1935, 375}, {400, 750, 2775, 255}, {120, 750, 240, 240}}},
    {"a fraction of a twip, from an odd DPI", 7350.5f, 4770.25f, {50, 50, 7000.5f, 3270.25f},
     {{5100.5f, 3420.25f, 1935, 375}, {60, 3420.25f, 1935, 375}, {400, 4020.25f, 2775, 255},
      {120, 4020.25f, 240, 240}}},
};

class LayoutAtSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LayoutAtSize, PlacesEveryControl) {
    const SizeCase& c = GetParam();
    const auto list = ListBoundsFor({c.width, c.height, false});
    // Must stop the test here, since the lines below dereference the optional.
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(Describe(*list), Describe(c.list));
    ExpectFollowers(FollowerBoundsFor(*list), c.followers);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutAtSize, ::testing::ValuesIn(kSizeCases));

// --- Sizes that are not laid out ---------------------------------------------

struct SkipCase {
    const char* what;
    WindowSize window;
    friend void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.what; }
};

// The limits are 350 wide and 1500 high, compared without rounding, so 349.5 is still too narrow.
// Every ordering comparison with NaN is false, so a guard that only asked whether the width is
// below 350 would let NaN through. In the last two rows the size is large enough and the minimised
// flag alone decides.
const SkipCase kSkipCases[] = {
    {"one twip too narrow", {349, 4770, false}},
    {"half a twip too narrow", {349.5f, 4770, false}},
    {"one twip too low", {7350, 1499, false}},
    {"both too small, as a minimised window reports", {2400, 420, false}},
    {"no size at all", {0, 0, false}},
    {"negative", {-100, -100, false}},
    {"not a number", {std::numeric_limits<float>::quiet_NaN(), 4770, false}},
    {"minimised, though its size would be laid out", {9000, 6000, true}},
    {"minimised at the design size", {7350, 4770, true}},
};

class LayoutSkipped : public ::testing::TestWithParam<SkipCase> {};

TEST_P(LayoutSkipped, GivesNoListBounds) {
    EXPECT_FALSE(ListBoundsFor(GetParam().window).has_value());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutSkipped, ::testing::ValuesIn(kSkipCases));

// --- The controls follow the list's reported bounds, not the requested ones --

struct ReportedCase {
    const char* what;
    // Bounds as the list gives them back after being sized; ListBoundsFor plays no part in these
    // cases.
    Bounds reported;
    Expected followers;
    friend void PrintTo(const ReportedCase& c, std::ostream* os) { *os << c.what; }
};

// 9000 x 6000 at 96 DPI asks for 8650 x 4500, that is 576.67 x 300 pixels; a
// list of 16-pixel rows becomes 577 x 288 pixels = 8655 x 4320 twips.
// 4000 x 3000 at 144 DPI asks for 365 x 150 pixels; 24-pixel rows give 144.
const ReportedCase kReportedCases[] = {
    {"height snapped down to whole rows, width to whole pixels, at 96 DPI", {50, 50, 8655, 4320},
     {{6755, 4470, 1935, 375}, {60, 4470, 1935, 375}, {400, 5070, 2775, 255}, {120, 5070, 240, 240}}},
    {"height snapped down to whole rows at 144 DPI", {50, 50, 3650, 1440},
     {{1750, 1590, 1935, 375}, {60, 1590, 1935, 375}, {400, 2190, 2775, 255}, {120, 2190, 240, 240}}},
    {"the list reports a different top", {50, 65, 7000, 3270},
     {{5100, 3435, 1935, 375}, {60, 3435, 1935, 375}, {400, 4035, 2775, 255}, {120, 4035, 240, 240}}},
    {"a list that kept a height larger than asked for", {50, 50, 7000, 3300},
     {{5100, 3450, 1935, 375}, {60, 3450, 1935, 375}, {400, 4050, 2775, 255}, {120, 4050, 240, 240}}},
};

class LayoutFollowsList : public ::testing::TestWithParam<ReportedCase> {};

// Using the requested height instead would leave a gap or an overlap. For a list that settled at
// 4320 rather than 4500 the buttons belong at 50 + 4320 + 100 = 4470, not at 4650.
TEST_P(LayoutFollowsList, PlacesTheOtherControls) {
    ExpectFollowers(FollowerBoundsFor(GetParam().reported), GetParam().followers);
}

INSTANTIATE_TEST_SUITE_P(Rounding, LayoutFollowsList, ::testing::ValuesIn(kReportedCases));

// --- What each direction of a resize moves -----------------------------------

TEST(LayoutDirections, HeightMovesNothingSidewaysAndWidthNothingUpOrDown) {
    const float sizes[] = {350, 1500, 4000, 7350, 9000, 20000};
    // Dereferences the optional unchecked, so both arguments must be of a size that is laid out.
    const auto lay = [](float width, float height) { return FollowerBoundsFor(*ListBoundsFor({width, height, false})); };
    const auto base = lay(7350, 4770);
    for (const float size : sizes) {
        // The sizes serve as widths and heights alike. 350 is a valid width but too low as a
        // height, so it is raised to the smallest height that is laid out.
        const auto otherHeight = lay(7350, std::max(size, kLayoutMinHeight));
        const auto otherWidth = lay(size, 4770);
        for (std::size_t i = 0; i < base.size(); ++i) {
            SCOPED_TRACE(std::string(NameOf(base[i].control)) + " at " + std::to_string(size));
            EXPECT_EQ(otherHeight[i].bounds.left, base[i].bounds.left);
            EXPECT_EQ(otherWidth[i].bounds.top, base[i].bounds.top);
            // Only the list changes size.
            EXPECT_EQ(otherHeight[i].bounds.width, base[i].bounds.width);
            EXPECT_EQ(otherWidth[i].bounds.height, base[i].bounds.height);
            // Command1 is left out because it follows the list's right edge.
            if (base[i].control != Control::Command1) {
                EXPECT_EQ(otherWidth[i].bounds.left, base[i].bounds.left) << "only Register OCX moves sideways";
            }
        }
    }
}

// --- The smallest window size ----------------------------------------------

bool Overlap(const Bounds& a, const Bounds& b) {
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one
    // ending at 1995 and one starting at 1995 are apart.
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

struct MinimumCase {
    const char* what;
    // In twips, as the layout is: 17 pixels at 96 DPI are 17 * 15 = 255, and two edges of 2 pixels
    // are 60.
    float rowHeight, listBorder;
    // The frame that the outer size holds around the client area.
    float frameWidth, frameHeight;
    friend void PrintTo(const MinimumCase& c, std::ostream* os) { *os << c.what; }
};

// Rows and borders as List1 measures them; frames as the systems draw them.
const MinimumCase kMinimumCases[] = {
    {"96 DPI: 17-pixel rows, 2-pixel edges, the design frame", 255, 60, 210, 345},
    {"144 DPI: 25-pixel rows, 3-pixel edges, a thicker frame", 250, 40, 240, 450},
    {"120 DPI with a large font", 360, 48, 216, 396},
    {"rows not measured yet", 0, 0, 210, 345},
};

class MinimumSize : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(MinimumSize, KeepsEveryControlApartAndInsideTheWindow) {
    // The frame is not passed to MinimumWindowSize, so its result must leave room for every frame
    // in the table. In the layouts above the list's right edge lies 300 twips inside the outer
    // width and the homepage label's bottom 495 inside the outer height; the frames here take up
    // at most 240 and 450.
    const MinimumCase& c = GetParam();
    const WindowSize smallest = MinimumWindowSize(c.rowHeight, c.listBorder);
    EXPECT_FALSE(smallest.minimised);
    const auto list = ListBoundsFor(smallest);
    ASSERT_TRUE(list.has_value()) << "the smallest size is not laid out";
    // Zero row height and border, as before the list is measured, must give a list of no height
    // that is still laid out.
    EXPECT_EQ(list->height, c.listBorder + kMinimumListRows * c.rowHeight) << "the list shows its rows";

    // One place for the list and four for the followers. std::copy checks no bounds, so another
    // follower needs a larger array.
    Placement all[5] = {{Control::List1, *list}};
    const auto followers = FollowerBoundsFor(*list);
    std::copy(followers.begin(), followers.end(), all + 1);
    // The origin is 0, 0, so the client's width and height also serve as its right and bottom
    // edges below.
    const Bounds client{0, 0, smallest.width - c.frameWidth, smallest.height - c.frameHeight};
    for (std::size_t i = 0; i < std::size(all); ++i) {
        const Bounds& b = all[i].bounds;
        SCOPED_TRACE(NameOf(all[i].control) + std::string(": ") + Describe(b));
        EXPECT_GE(b.left, client.left);
        EXPECT_GE(b.top, client.top);
        EXPECT_LE(b.left + b.width, client.width) << "beyond the right edge";
        EXPECT_LE(b.top + b.height, client.height) << "below the bottom edge";
        // Overlap is symmetric, so starting at i + 1 tests each pair once and never a control
        // against itself.
        for (std::size_t j = i + 1; j < std::size(all); ++j) {
            EXPECT_FALSE(Overlap(b, all[j].bounds)) << "overlaps " << NameOf(all[j].control);
        }
    }
    // Followers are taken by position: 0 is Register OCX and 1 is Exit.
    const Bounds& exit = followers[1].bounds;
    EXPECT_EQ(followers[0].bounds.left - (exit.left + exit.width), kMinimumButtonGap)
        << "Register OCX is no closer to Exit than Exit to the edge";
}

INSTANTIATE_TEST_SUITE_P(Systems, MinimumSize, ::testing::ValuesIn(kMinimumCases));

// gtest puts the instantiation's prefix before the parameterised suite, Systems/MinimumSize, so
// this plain test can use the bare name.
TEST(MinimumSize, IsTheNarrowestAtWhichTheButtonsKeepTheirGap) {
    // At an outer width w Register OCX starts at w - 2250 and Exit ends at 60 + 1935 = 1995, so
    // the gap is w - 4245 and shrinks by one twip with each twip of width.
    const WindowSize smallest = MinimumWindowSize(255, 60);
    // A twip narrower, and Register OCX comes closer to Exit than the gap.
    const auto narrower = FollowerBoundsFor(*ListBoundsFor({smallest.width - 1, smallest.height, false}));
    EXPECT_LT(narrower[0].bounds.left - (narrower[1].bounds.left + narrower[1].bounds.width), kMinimumButtonGap);
    // The list's rows, not the buttons, set the height: without rows the
    // layout's own smallest height remains.
    EXPECT_EQ(MinimumWindowSize(0, 0).height, kLayoutMinHeight);
    // Row height and border must not influence the width, which depends on the buttons alone.
    EXPECT_EQ(MinimumWindowSize(255, 60).width, MinimumWindowSize(500, 90).width);
}

// --- Twips and pixels ----------------------------------------------------------

struct TwipsCase {
    // One line of input and result, shared by the tests of both roundings; `pixels` is the result
    // of whichever function the test calls.
    float twips;
    int dpi;
    int pixels;
    friend void PrintTo(const TwipsCase& c, std::ostream* os) {
        *os << c.twips << " twips at " << c.dpi << " DPI";
    }
};

// An inch has 1440 twips, so a pixel is 15 twips at 96 DPI and 10 at 144. 4425 twips at 144 DPI
// are 442.5 pixels and give 443; -1900 at 96 DPI are -126.67 and give -127.
const TwipsCase kTwipsCases[] = {
    {7140, 96, 476}, {4425, 96, 295}, {15, 96, 1}, {0, 96, 0},
    {7.4f, 96, 0}, {7.5f, 96, 1},  // half a pixel rounds up
    {-1900, 96, -127}, {-7.5f, 96, -1},  // and away from zero below it
    {7140, 144, 714}, {4425, 144, 443}, {10, 144, 1}, {4.9f, 144, 0}, {5, 144, 1}, {-1900, 144, -190},
};

class TwipsToPixelsAt : public ::testing::TestWithParam<TwipsCase> {};

TEST_P(TwipsToPixelsAt, RoundsToTheNearestPixel) {
    EXPECT_EQ(TwipsToPixels(GetParam().twips, GetParam().dpi), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(Dpi, TwipsToPixelsAt, ::testing::ValuesIn(kTwipsCases));

// The window's smallest size: any fraction of a pixel takes a whole one.
TEST(PixelsHolding, RoundsUpToWholePixels) {
    // Exact multiples must not grow: 7140 twips at 96 DPI stay 476 pixels, while 15.5 twips
    // already need 2. Rounding to the nearest pixel could give a window slightly below the
    // smallest size.
    const TwipsCase cases[] = {
        {15, 96, 1}, {15.5f, 96, 2}, {0.1f, 96, 1}, {0, 96, 0}, {7140, 96, 476}, {10, 144, 1}, {10.5f, 144, 2},
    };
    for (const TwipsCase& c : cases) {
        // Here `testing` means gtest's namespace. A header that declares pelnor::testing, as
        // FakePlatform.h does, would hide it and make this need a leading ::.
        EXPECT_EQ(PixelsHolding(c.twips, c.dpi), c.pixels) << testing::PrintToString(c);
    }
}

// These resolutions divide 1440 evenly, so the results are whole twips and can be compared
// exactly.
TEST(PixelsToTwips, GivesTheTwipsOfAPixelAtEachDpi) {
    EXPECT_EQ(PixelsToTwips(1, 96), 15.0f);
    EXPECT_EQ(PixelsToTwips(476, 96), 7140.0f);
    EXPECT_EQ(PixelsToTwips(1, 144), 10.0f);
    EXPECT_EQ(PixelsToTwips(714, 144), 7140.0f);
    EXPECT_EQ(PixelsToTwips(-190, 144), -1900.0f);
    EXPECT_EQ(PixelsToTwips(1, 120), 12.0f);
}

// At 110 DPI a pixel is 13.09 twips and at 168 DPI 8.57, so the way back depends on rounding to
// the nearest pixel; cutting off the fraction could lose one.
TEST(PixelsToTwips, ComesBackToTheSamePixelAtAnyDpi) {
    for (const int dpi : {96, 110, 120, 144, 168, 192}) {
        for (int pixels = -2000; pixels <= 4000; ++pixels) {
            // ASSERT rather than EXPECT, so that a wrong conversion stops at its first pixel
            // instead of reporting thousands.
            ASSERT_EQ(TwipsToPixels(PixelsToTwips(pixels, dpi), dpi), pixels) << "at " << dpi << " DPI";
        }
    }
}

}  // namespace
}  // namespace pelnor
