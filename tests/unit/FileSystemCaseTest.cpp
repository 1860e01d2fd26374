#include <gtest/gtest.h>

#include "FileSystemCase.h"
#include "platform/FileMatch.h"

namespace pelnor {
namespace {

// Pairs of names that a file system takes for one, letter case ignored, and
// names that only look alike.
TEST(EqualIgnoringCase, FollowsTheFileSystemsLetterCase) {
    const struct {
        Text a;
        Text b;
        bool same;
    } cases[] = {
        {u"MSCOMCT2.OCX", u"mscomct2.ocx", true},
        {u"\u00C4rger.ocx", u"\u00E4RGER.OCX", true},           // Latin-1
        {u"\u03A9.ocx", u"\u03C9.ocx", true},                    // Greek
        {u"\u0416.ocx", u"\u0436.ocx", true},                    // Cyrillic
        {u"\u1EA0NH_x.ocx", u"\u1EA1nh_x.ocx", true},            // Latin Extended Additional
        {u"\u0102", u"\u0103", true},                            // a capital inside a run of pairs
        {u"\uFF21.ocx", u"\uFF41.ocx", true},                    // full-width
        {u"\u0531.ocx", u"\u0561.ocx", true},                    // Armenian
        {u"\u0178.ocx", u"\u00FF.ocx", true},                    // capital Y with diaeresis lies apart
        {u"\u01C4.ocx", u"\u01C6.ocx", true},                    // DZ with caron
        {u"\u01C5.ocx", u"\u01C6.ocx", true},                    // its title-case form
        {u"\u216B.ocx", u"\u217B.ocx", true},                    // Roman numeral twelve
        {u"\u24B6.ocx", u"\u24D0.ocx", true},                    // circled letters
        {u"a.ocx", u"\u00E1.ocx", false},                         // an accent makes another letter
        {u"\u00DF.ocx", u"SS.ocx", false},                        // no one-to-two mappings
        {u"\u4E2D.ocx", u"\u4E2E.ocx", false},                   // no case at all
        {u"a.ocx", u"a.ocx ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.same) << testing::PrintToString(c.a);
        EXPECT_EQ(EqualIgnoringCase(c.b, c.a), c.same) << testing::PrintToString(c.b);
        EXPECT_EQ(IsListedMatch(c.a, c.b, 0, 0, SameLetterIgnoringCase), c.same) << testing::PrintToString(c.a);
    }
}

}  // namespace
}  // namespace pelnor
