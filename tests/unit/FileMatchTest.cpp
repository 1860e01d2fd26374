#include <gtest/gtest.h>

#include "platform/FileMatch.h"

namespace pelnor {
namespace {

struct MatchCase {
    const char* what;
    Text pattern;
    Text name;
    std::uint32_t attributes;
    bool listed;
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.what; }
};

class ListedMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ListedMatchTest, OnlyOrdinaryFilesWhoseLongNameMatches) {
    const auto& c = GetParam();
    EXPECT_EQ(IsListedMatch(c.pattern, c.name, c.attributes, 0), c.listed) << c.what;
}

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

TEST(ListedMatch, MaskAdmitsSpecialEntries) {
    EXPECT_TRUE(IsListedMatch(u"*.OCX", u"h.ocx", kAttributeHidden, kAttributeHidden));
    EXPECT_FALSE(IsListedMatch(u"*.OCX", u"h.ocx", kAttributeHidden | kAttributeSystem, kAttributeHidden));
}

TEST(FileNamePart, TakesTextAfterLastBackslash) {
    EXPECT_EQ(FileNamePart(u"C:\\a\\b\\*.OCX"), u"*.OCX");
    EXPECT_EQ(FileNamePart(u"C:\\"), u"");
    EXPECT_EQ(FileNamePart(u"name.ocx"), u"name.ocx");
}

}  // namespace
}  // namespace pelnor
