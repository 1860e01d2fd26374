#include <gtest/gtest.h>

#include "ui/AccessibleName.h"

namespace pelnor {
namespace {

TEST(AccessibleName, TheMarkIsReadAfterOneBlank) {
    const struct {
        Text text;
        Text name;
    } cases[] = {
        {u"a.ocx", u"a.ocx"},
        {u"a.ocx\t Done", u"a.ocx Done"},
        {u"b c.ocx\t Failed", u"b c.ocx Failed"},
        // A tab that sets nothing apart is a blank.
        {u"odd\tname.ocx", u"odd name.ocx"},
        {u"end\t", u"end "},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessibleName(c.text), c.name);
}

}  // namespace
}  // namespace pelnor
