/*
 * Checks the in-memory SilentList: entries are sorted on insertion by a key function given to the
 * list, later changes go by index, and an index outside the list throws PlatformError.
 */
#include "ui/SilentList.h"

#include <gtest/gtest.h>

#include "platform/FileMatch.h"

namespace pelnor {
namespace {

// Writes each folded character high byte first, so comparing the keys byte by byte gives the order
// of the 16-bit characters. Low byte first, U+0100 would come before "a". The returned view points
// into the caller's buffer and holds only until that buffer changes.
std::string_view FoldedKey(const Text& text, std::string& buffer) {
    buffer.clear();
    for (const char16_t c : FoldCase(text)) {
        buffer += static_cast<char>(c >> 8);
        buffer += static_cast<char>(c & 0xFF);
    }
    return buffer;
}

TEST(SilentList, KeepsList1sOrderTicksAndMarks) {
    SilentList list(FoldedKey);
    for (const char16_t* name : {u"b.ocx", u"C.ocx", u"A.ocx", u"a.OCX"}) list.AddEntry(name);
    ASSERT_EQ(list.GetEntryCount(), 4);
    // Sorted with letter case ignored; names that compare equal in the order they came.
    const Text sorted[] = {u"A.ocx", u"a.OCX", u"b.ocx", u"C.ocx"};
    for (std::int16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetEntryText(i), sorted[i]);
        EXPECT_FALSE(list.IsEntryTicked(i));
    }
    list.SetEntryTicked(0, true);
    list.SetEntryTicked(3, true);
    EXPECT_EQ(list.GetTickedCount(), 2);
    // A mark leaves the entry at its place with its tick.
    list.SetEntryText(0, u"A.ocx\t Failed");
    // Sorted again, the marked text would move behind "a.OCX", since it is the same name with more
    // after it. Index 0 must still find it, because callers keep using the index they had.
    EXPECT_EQ(list.GetEntryText(0), u"A.ocx\t Failed");
    EXPECT_TRUE(list.IsEntryTicked(0));
    EXPECT_EQ(list.GetEntryText(1), u"a.OCX");
}

TEST(SilentList, AnIndexItDoesNotHoldFailsAsList1s) {
    SilentList list(FoldedKey);
    list.AddEntry(u"a.ocx");
    // With one entry only index 0 is valid. The three values lie just below it, just above it and
    // at the top of the 16-bit range.
    for (const std::int16_t index : {std::int16_t(-1), std::int16_t(1), std::int16_t(32767)}) {
        EXPECT_THROW(list.GetEntryText(index), PlatformError) << index;
        EXPECT_THROW(list.SetEntryText(index, u"x"), PlatformError) << index;
        EXPECT_THROW(list.IsEntryTicked(index), PlatformError) << index;
        EXPECT_THROW(list.SetEntryTicked(index, true), PlatformError) << index;
        EXPECT_THROW(list.ScrollEntryIntoView(0, index), PlatformError) << index;
    }
    // The valid index shows that the throws above come from the index and not from scrolling as
    // such.
    EXPECT_NO_THROW(list.ScrollEntryIntoView(0, 0));
}

}  // namespace
}  // namespace pelnor
