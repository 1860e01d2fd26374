/*
 * Checks name matching without touching a file system: patterns, names and attribute bits go in as
 * plain values and a yes or no comes back. Listed passes IsListedMatch the letter comparison
 * declared for the fake's files, so the match tests depend on that comparison too. FoldCase is
 * called directly, from a table of its own, and so is FileNamePart. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "FileSystemCase.h"
#include "platform/FileMatch.h"

namespace pelnor {
namespace {

// Letter case compared as the fake's file system compares it.
bool Listed(const Text& pattern, const Text& name, std::uint32_t attributes, std::uint32_t attributeMask) {
    return IsListedMatch(pattern, name, attributes, attributeMask, SameLetterIgnoringCase);
}

// One entry offered to the pattern; `listed` is the answer wanted when the attribute mask is 0.
struct MatchCase {
    const char* what;
    Text pattern;
    Text name;
    std::uint32_t attributes;
    bool listed;
    // gtest finds this through argument-dependent lookup and prints the label; without it a
    // failure would show the struct's raw bytes.
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.what; }
};

class ListedMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ListedMatchTest, OnlyOrdinaryFilesWhoseLongNameMatches) {
    const auto& c = GetParam();
    EXPECT_EQ(Listed(c.pattern, c.name, c.attributes, 0), c.listed) << c.what;
}

// The labels hold blanks, which gtest does not allow in test names, so tests are named by
// position: case0, case1 and so on. A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListedMatchTest,
    ::testing::Values(MatchCase{"upper extension", u"*.OCX", u"A.OCX", 0, true},
                      MatchCase{"lower extension", u"*.OCX", u"b.ocx", 0, true},
                      MatchCase{"mixed extension", u"*.OCX", u"c.Ocx", 0, true},
                      MatchCase{"archive bit is ordinary", u"*.OCX", u"d.ocx", 0x20, true},
                      MatchCase{"long extension", u"*.OCX", u"tool.ocxy", 0, false},
                      MatchCase{"extension in the middle", u"*.OCX", u"tool.ocx.bak", 0, false},
                      MatchCase{"hidden", u"*.OCX", u"h.ocx", kAttributeHidden, false},
                      MatchCase{"system", u"*.OCX", u"s.ocx", kAttributeSystem, false},
                      MatchCase{"folder", u"*.OCX", u"x.OCX", kAttributeDirectory, false},
                      MatchCase{"blank in the name", u"*.OCX", u"my control.ocx", 0, true},
                      MatchCase{"Unicode name", u"*.OCX", u"\u00C4rger\u4E2D.OCX", 0, true},
                      MatchCase{"exact name, other case", u"MSCOMCT2.OCX", u"mscomct2.ocx", 0, true},
                      MatchCase{"exact name, longer file", u"a.ocx", u"a.ocxx", 0, false},
                      MatchCase{"exact Unicode name, other case", u"\u00E4.ocx", u"\u00C4.OCX", 0, true},
                      MatchCase{"question mark is one character", u"?.ocx", u"ab.ocx", 0, false},
                      MatchCase{"dot entry", u"*", u"..", kAttributeDirectory, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Each special attribute of an entry must be in the mask. Hidden alone passes a hidden mask, but
// hidden and system together do not, because the system bit is left uncovered.
TEST(ListedMatch, MaskAdmitsSpecialEntries) {
    EXPECT_TRUE(Listed(u"*.OCX", u"h.ocx", kAttributeHidden, kAttributeHidden));
    EXPECT_FALSE(Listed(u"*.OCX", u"h.ocx", kAttributeHidden | kAttributeSystem, kAttributeHidden));
}

// Equal `from` and `to` mean that the character must stay as it is. Such rows catch ranges drawn
// too wide: adding 0x20 would turn 0xD7 into 0xF7, and 0xDF into 0xFF.
struct FoldCase1 {
    const char* what;
    char16_t from;
    char16_t to;
};

// Each range of capitals at both ends, and the characters just beside them.
const FoldCase1 kFolds[] = {
    {"Latin A", u'A', u'a'},
    {"Latin Z", u'Z', u'z'},
    {"before A", u'@', u'@'},
    {"after Z", u'[', u'['},
    {"small a stays", u'a', u'a'},
    {"Latin-1 first capital", 0xC0, 0xE0},
    {"Latin-1 last capital", 0xDE, 0xFE},
    {"multiplication sign", 0xD7, 0xD7},
    {"sharp s has no capital here", 0xDF, 0xDF},
    {"Extended-A pair, capital", 0x100, 0x101},
    {"Extended-A pair, small stays", 0x101, 0x101},
    {"Extended-A odd pairs", 0x139, 0x13A},
    {"Extended-A after the odd pairs", 0x14A, 0x14B},
    {"Greek Alpha", 0x391, 0x3B1},
    {"Greek last capital", 0x3AB, 0x3CB},
    {"Greek gap", 0x3A2, 0x3A2},
    {"Greek small alpha stays", 0x3B1, 0x3B1},
    {"Cyrillic Ie with grave", 0x400, 0x450},
    {"Cyrillic Dzhe", 0x40F, 0x45F},
    {"Cyrillic A", 0x410, 0x430},
    {"Cyrillic Ya", 0x42F, 0x44F},
    {"Cyrillic small a stays", 0x430, 0x430},
    {"CJK has no case", 0x4E2D, 0x4E2D},
};

TEST(FoldCase, FoldsEachScriptsCapitals) {
    for (const FoldCase1& c : kFolds) {
        EXPECT_EQ(static_cast<int>(FoldCase(c.from)), static_cast<int>(c.to)) << c.what;
    }
}

// The capitals are in the pattern for Cyrillic and in the name for Greek, so both directions are
// covered. The last pair are neighbouring but different capitals.
TEST(ListedMatch, ExactNamesMatchAcrossLetterCaseInEveryScript) {
    EXPECT_TRUE(Listed(u"\u0416\u0423\u041A.OCX", u"\u0436\u0443\u043A.ocx", 0, 0));  // Cyrillic
    EXPECT_TRUE(Listed(u"\u03B1\u03C9.ocx", u"\u0391\u03A9.OCX", 0, 0));              // Greek
    EXPECT_FALSE(Listed(u"\u0416.ocx", u"\u0417.ocx", 0, 0));
}

// A path ending in a backslash gives an empty name, and text without a backslash comes back whole.
TEST(FileNamePart, TakesTextAfterLastBackslash) {
    EXPECT_EQ(FileNamePart(u"C:\\a\\b\\*.OCX"), u"*.OCX");
    EXPECT_EQ(FileNamePart(u"C:\\"), u"");
    EXPECT_EQ(FileNamePart(u"name.ocx"), u"name.ocx");
}

}  // namespace
}  // namespace pelnor
