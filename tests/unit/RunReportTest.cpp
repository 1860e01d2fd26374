/*
 * Checks the closing message of a registration run and the note about an older file already in
 * place. The cut cases build a RunSummary from a few numbers, give it to ClosingMessage with a
 * capacity in screen lines, and compare the split text with lines put together here. Both sides
 * keep one order: success or failures, then kept files, then the advice. Lines and Expected both
 * take their file names from Name, so input and expectation number the entries alike.
 * OlderVersionNote is tested apart from the message, with missing versions among its input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "registration/RunReport.h"

namespace pelnor {
namespace {

using testing::Narrow;

// These texts are repeated here and compared character by character, so a new wording in the
// message needs the same change here.
const std::string kSuccess = "All selected OCX Components were Registered successfuly. That's it ... closing!";
const std::string kAdvice =
    "Windows did not let Pelnor write to the system folder. Start Pelnor again with \"Run as administrator\".";
const std::string kKeptHeading = "Kept in the system folder, because a file of that name was already there:";

// "c1.ocx", "c2.ocx", ...
std::string Name(std::size_t i) {
    // Entries count from 0 but names from 1: index 0 gives "1", then "c1", then "c1.ocx".
    std::string name = std::to_string(i + 1);
    name.insert(0, 1, 'c');
    return name.append(".ocx");
}

std::vector<ReportLine> Lines(std::size_t count, const Text& text) {
    std::vector<ReportLine> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = Name(i);
        // The iterator pair widens the name one character at a time, which is enough because these
        // names are plain ASCII. The last field stays empty, so nothing stands between the name
        // and the colon in the message.
        lines.push_back(ReportLine{Text(name.begin(), name.end()), text, Text()});
    }
    return lines;
}

// Keeps empty lines, since the blank line before a paragraph is part of what is tested. A text
// without a newline gives one element, and one that ends in a newline gives an empty last element,
// so a stray newline at the end would show as a difference.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        // On the last line `end` is npos; the length is then far too large and substr cuts it at
        // the end of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The expected lines of one list: the first `shown` entries, then the count
// of the rest.
std::vector<std::string> Expected(std::size_t count, std::size_t shown, const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(Name(i) + ": " + text);
    // "…" narrowed
    if (shown < count) lines.push_back(std::string("? and ").append(std::to_string(count - shown)).append(" more."));
    return lines;
}

// One row of the cut table. PrintTo makes a failing case print its name where GoogleTest would
// otherwise dump the bytes of the struct.
struct CutCase {
    const char* what;
    std::size_t failures;
    std::size_t kept;
    bool advice;
    // Counted in screen lines, not in entries. With 23 lines, 3 are fixed and the remaining 20
    // hold 10 failures at two lines each; with 0 lines one failure is still named.
    std::int32_t capacity;
    // How many entries are expected by name. Both lists share a limit of 20: with 25 failures and
    // 5 kept files, 19 failures and 1 kept file are named, and the count lines say 6 and 4 more.
    std::size_t failuresShown;
    std::size_t keptShown;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }
};

class WarningCut : public ::testing::TestWithParam<CutCase> {};

// In the cases for 17 and 18 lines, 3 are fixed and 4 go to the kept paragraph, leaving 10 or 11,
// which is 5 entries either way. A kept paragraph counted one line too long would leave 9 of the
// 17 and so 4 entries; one line too short would leave 12 of the 18 and so 6.
TEST_P(WarningCut, ShowsWhatFitsAndCountsTheRest) {
    const auto& c = GetParam();
    RunSummary summary;
    // The extra 2 keeps the selected number above the failures, so the two numbers in the heading
    // can't be swapped unnoticed: 3 failures and no kept file must read "3 of 5".
    summary.selected = c.failures + c.kept + 2;
    summary.failures = Lines(c.failures, u"it failed");
    summary.keptOlder = Lines(c.kept, u"version 1.0.0.0 there, 2.0.0.0 delivered");
    summary.rightsAdvice = c.advice;

    std::vector<std::string> expected;
    // Kept files don't count as failures: a run that only kept older files still opens with the
    // success text.
    if (c.failures == 0) {
        expected.push_back(kSuccess);
    } else {
        expected.push_back(std::to_string(c.failures) + " of " + std::to_string(summary.selected) +
                           " selected OCX Components could not be registered:");
        for (auto& line : Expected(c.failures, c.failuresShown, "it failed")) expected.push_back(line);
    }
    if (c.kept > 0) {
        // The empty string stands for the blank line that sets the paragraph off from what comes
        // before it.
        expected.insert(expected.end(), {"", kKeptHeading});
        for (auto& line : Expected(c.kept, c.keptShown, "version 1.0.0.0 there, 2.0.0.0 delivered")) {
            expected.push_back(line);
        }
    }
    if (c.advice) expected.insert(expected.end(), {"", kAdvice});

    // Whole vectors are compared, so a missing, extra or misplaced line fails the case, not only a
    // wrong text.
    EXPECT_EQ(Split(Narrow(ClosingMessage(summary, c.capacity))), expected);
}

// A tall screen gives 60 lines; each component line counts two, for its wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarningCut,
    ::testing::Values(CutCase{"few_failures", 3, 0, false, 60, 3, 0},
                      CutCase{"twenty_failures_all_shown", 20, 0, false, 60, 20, 0},
                      CutCase{"one_past_the_limit", 21, 0, false, 60, 20, 0},
                      CutCase{"hundred_failures", 100, 0, false, 60, 20, 0},
                      CutCase{"small_screen", 100, 0, false, 23, 10, 0},
                      CutCase{"no_room_still_names_one", 100, 0, false, 0, 1, 0},
                      CutCase{"advice_stays_last", 30, 0, true, 60, 20, 0},
                      CutCase{"advice_takes_room_on_a_small_screen", 30, 0, true, 26, 10, 0},
                      CutCase{"success_with_kept_files", 0, 3, false, 60, 0, 3},
                      CutCase{"many_kept_files", 0, 25, false, 60, 0, 20},
                      CutCase{"failures_first_then_one_kept", 25, 5, false, 60, 19, 1},
                      // 2 + 1 fixed lines, 4 for the kept paragraph: room for
                      // 2 component lines of two lines each.
                      CutCase{"both_lists_cut_fit_the_capacity", 5, 1, false, 11, 1, 1},
                      // One line more or less for the kept paragraph changes
                      // what fits into 17 or 18 lines.
                      CutCase{"kept_paragraph_takes_its_lines_odd", 10, 1, false, 17, 4, 1},
                      CutCase{"kept_paragraph_takes_its_lines_even", 10, 1, false, 18, 4, 1},
                      CutCase{"both_lists_fit", 4, 2, true, 60, 4, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// Looks at the text before narrowing, which turns the ellipsis into "?" and so would hide a wrong
// character. The newline in the search pins it to the start of a line; 30 failures less 20 shown
// leave 10.
TEST(WarningCut, TheCountLineUsesTheEllipsisCharacter) {
    RunSummary summary;
    summary.selected = 30;
    summary.failures = Lines(30, u"it failed");
    const Text text = ClosingMessage(summary, 60);
    EXPECT_NE(text.find(u"\n\u2026 and 10 more."), Text::npos);
}

// The heading counts names, the list counts builds: three failure lines with the names a.ocx,
// a.ocx and b.ocx make "2 of 3". The third field is put directly after the name, so it brings its
// own leading space.
TEST(WarningCut, BothBuildsOfOneComponentAreOneComponentWithALineEach) {
    RunSummary summary;
    summary.selected = 3;
    summary.failures = {ReportLine{u"a.ocx", u"it failed", u" (32-bit build)"},
                        ReportLine{u"a.ocx", u"it failed too", u" (64-bit build)"},
                        ReportLine{u"b.ocx", u"it failed", u" (64-bit build)"}};
    EXPECT_EQ(Split(Narrow(ClosingMessage(summary, 60))),
              (std::vector<std::string>{"2 of 3 selected OCX Components could not be registered:",
                                        "a.ocx (32-bit build): it failed", "a.ocx (64-bit build): it failed too",
                                        "b.ocx (64-bit build): it failed"}));
}

struct VersionCase {
    const char* what;
    std::optional<FileVersion> there;
    std::optional<FileVersion> delivered;
    // Empty when no note is expected, which is the result for equal, newer and missing versions
    // alike.
    std::optional<std::string> note;
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.what; }
};

class OlderVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(OlderVersion, IsNotedOnlyWhenTheOneThereIsLower) {
    const auto note = OlderVersionNote(GetParam().there, GetParam().delivered);
    // The note is narrowed only if there is one. Comparing optionals lets a single check cover
    // both a wrong text and a note that should not be there.
    EXPECT_EQ(note ? std::optional<std::string>(Narrow(*note)) : std::nullopt, GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OlderVersion,
    ::testing::Values(
        VersionCase{"older_there", FileVersion{{1, 0, 0, 0}}, FileVersion{{2, 0, 0, 0}},
                    "version 1.0.0.0 there, 2.0.0.0 delivered"},
        VersionCase{"equal", FileVersion{{2, 0, 0, 0}}, FileVersion{{2, 0, 0, 0}}, std::nullopt},
        VersionCase{"newer_there", FileVersion{{3, 1, 0, 0}}, FileVersion{{2, 9, 9, 9}}, std::nullopt},
        VersionCase{"parts_compare_as_numbers", FileVersion{{1, 9, 0, 0}}, FileVersion{{1, 10, 0, 0}},
                    "version 1.9.0.0 there, 1.10.0.0 delivered"},
        VersionCase{"major_outweighs_the_rest", FileVersion{{2, 0, 0, 0}}, FileVersion{{1, 65535, 65535, 65535}},
                    std::nullopt},
        VersionCase{"revision_alone", FileVersion{{1, 0, 0, 1}}, FileVersion{{1, 0, 0, 2}},
                    "version 1.0.0.1 there, 1.0.0.2 delivered"},
        VersionCase{"none_there", std::nullopt, FileVersion{{2, 0, 0, 0}}, std::nullopt},
        VersionCase{"none_delivered", FileVersion{{1, 0, 0, 0}}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pelnor
