/*
 * Checks the arithmetic that picks a list's top index so that a given entry becomes visible. Two
 * tables feed the two overloads of TopIndexShowing: one looks at a single entry, the other also
 * takes an entry to keep in sight. Each row holds the arguments and the top index expected back.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/EntryView.h"

namespace pelnor {
namespace {

struct ViewCase {
    const char* what;
    // The view covers top to top + rows - 1. An entry below it lands on the last row, at index -
    // rows + 1: for 149 with 13 rows that is 137. Zero rows count as one.
    int index, top, rows;
    int wantedTop;
    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.what; }
};

const ViewCase kViewCases[] = {
    {"first entry of a fresh list", 0, 0, 10, 0},
    {"last row in view: nothing moves", 9, 0, 10, 0},
    {"one below the view: it becomes the last row", 10, 0, 10, 1},
    {"far below: the entry becomes the last row", 149, 0, 13, 137},
    {"top row in view: nothing moves", 20, 20, 5, 20},
    {"inside a scrolled view: nothing moves", 22, 20, 5, 20},
    {"just above the view: it becomes the top row", 19, 20, 5, 19},
    {"far above: it becomes the top row", 3, 60, 13, 3},
    {"a list of one row", 5, 4, 1, 5},
    {"a list lower than one row shows its top entry", 7, 2, 0, 7},
    {"and keeps it when it is that entry", 7, 7, 0, 7},
};

class EntryView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(EntryView, MovesOnlyWhenTheEntryIsOutOfSight) {
    const ViewCase& c = GetParam();
    EXPECT_EQ(TopIndexShowing(c.index, c.top, c.rows), c.wantedTop);
}

INSTANTIATE_TEST_SUITE_P(Views, EntryView, ::testing::ValuesIn(kViewCases));

struct KeepCase {
    const char* what;
    // When index lies below the view, the top moves to keep if both then fit: 22 with 17 kept
    // gives 17, showing 17 to 26. Entry 30 does not fit there, so it gets 30 - 10 + 1 = 21. An
    // entry above that would push keep out leaves the top alone.
    int index, keep, top, rows;
    int wantedTop;
    friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.what; }
};

const KeepCase kKeepCases[] = {
    {"alone, it goes as far down as it can: to the top row", 15, 15, 0, 10, 15},
    {"alone and in view: no move", 15, 15, 10, 10, 10},
    {"an entry above, with the kept one still in sight after", 8, 14, 10, 10, 8},
    {"an entry above, too far from the kept one: no move", 8, 20, 11, 10, 11},
    {"an entry in sight moves nothing", 12, 20, 11, 10, 11},
    {"an entry below that brings the kept one along, to the top row", 22, 17, 10, 10, 17},
    {"an entry below too far from the kept one: it alone, at the last row", 30, 17, 10, 10, 21},
    {"a one-row list keeps its entry", 0, 4, 4, 1, 4},
};

class EntryViewKeeping : public ::testing::TestWithParam<KeepCase> {};

TEST_P(EntryViewKeeping, NeverHidesTheKeptEntry) {
    const KeepCase& c = GetParam();
    EXPECT_EQ(TopIndexShowing(c.index, c.keep, c.top, c.rows), c.wantedTop);
}

INSTANTIATE_TEST_SUITE_P(Views, EntryViewKeeping, ::testing::ValuesIn(kKeepCases));

}  // namespace
}  // namespace pelnor
