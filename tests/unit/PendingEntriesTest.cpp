#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "FakePlatform.h"
#include "ui/EntryKeys.h"
#include "ui/PendingEntries.h"

namespace pelnor {
namespace {

using testing::Narrow;

// Keys made the way a sort key behaves: the text with letter case folded, so
// that "b" and "B" compare equal. Bytes above 0x7F must compare as unsigned.
std::string KeyOf(std::u16string_view text) {
    std::string key;
    for (char16_t c : text) key += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    return key;
}

std::vector<std::string> Texts(PendingEntries& entries) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < entries.Count(); ++i) texts.push_back(Narrow(Text(entries.TextAt(i))));
    return texts;
}

void AddAll(PendingEntries& entries, const std::vector<Text>& texts) {
    for (const Text& text : texts) entries.Add(text, KeyOf(text));
}

TEST(PendingEntries, ComeOutInKeyOrderWithEqualKeysInTheOrderTheyCame) {
    const struct {
        const char* what;
        std::vector<Text> added;
        std::vector<std::string> listed;
    } cases[] = {
        {"in order already", {u"a", u"b", u"c"}, {"a", "b", "c"}},
        {"reversed", {u"c", u"b", u"a"}, {"a", "b", "c"}},
        {"letter case ignored", {u"beta", u"Alpha", u"GAMMA"}, {"Alpha", "beta", "GAMMA"}},
        {"equal keys keep their order", {u"b", u"B", u"a", u"b2", u"B"}, {"a", "b", "B", "B", "b2"}},
        {"a prefix first", {u"ab", u"a", u"abc"}, {"a", "ab", "abc"}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        PendingEntries entries;
        AddAll(entries, c.added);
        EXPECT_EQ(Texts(entries), c.listed) << c.what;
    }
}

TEST(PendingEntries, KeysAreComparedAsUnsignedBytes) {
    PendingEntries entries;
    entries.Add(u"high", std::string("\xC0", 1));
    entries.Add(u"low", std::string("\x41", 1));
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"low", "high"}));
}

TEST(PendingEntries, TicksAndNewTextsFollowTheirEntryThroughTheSort) {
    PendingEntries entries;
    AddAll(entries, {u"c", u"a"});
    entries.SetTicked(1, true);  // "c", once sorted
    entries.Add(u"b", KeyOf(u"b"));

    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(entries.IsTicked(0));
    EXPECT_FALSE(entries.IsTicked(1));
    EXPECT_TRUE(entries.IsTicked(2));
    EXPECT_EQ(entries.TickedCount(), 1u);

    // A new text keeps the index and the tick, even where its key would
    // sort elsewhere.
    entries.Replace(2, u"aa\t Done", KeyOf(u"aa\t Done"));
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"a", "b", "aa\t Done"}));
    EXPECT_TRUE(entries.IsTicked(2));
    const KeyBuffer keys = entries.TakeKeys();
    const KeySpan key = keys.spans.at(2);
    EXPECT_EQ(std::string_view(keys.bytes).substr(key.offset, key.length), KeyOf(u"aa\t Done"));
}

TEST(PendingEntries, TextDataIsEachTextEndingInNul) {
    PendingEntries entries;
    AddAll(entries, {u"second.ocx", u"first.ocx"});
    EXPECT_EQ(Text(entries.TextDataAt(0)), u"first.ocx");
    EXPECT_EQ(Text(entries.TextDataAt(1)), u"second.ocx");
}

TEST(PendingEntries, HoldsOnlyItsIndexesAndClearsWhole) {
    PendingEntries entries;
    AddAll(entries, {u"a", u"b"});
    EXPECT_TRUE(entries.Holds(0));
    EXPECT_TRUE(entries.Holds(1));
    EXPECT_FALSE(entries.Holds(2));
    EXPECT_FALSE(entries.Holds(-1));

    entries.SetTicked(0, true);
    entries.Clear();
    EXPECT_EQ(entries.Count(), 0u);
    EXPECT_EQ(entries.TickedCount(), 0u);
    EXPECT_FALSE(entries.Holds(0));
    AddAll(entries, {u"z", u"y"});
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"y", "z"}));
}

// The list's keys after the fill are the fill's, handed over in list order
// with the buffer they lie in, and later entries are placed by them.
std::vector<std::size_t> PlacesAfterHandOver(PendingEntries& entries, const std::vector<std::string>& wanted) {
    EntryKeys keys;
    keys.Assign(entries.TakeKeys());
    std::vector<std::size_t> places;
    for (const std::string& key : wanted) places.push_back(keys.PlaceOf(key));
    return places;
}

TEST(PendingEntries, HandOverTheirKeysInListOrder) {
    PendingEntries arrived;
    AddAll(arrived, {u"m", u"c", u"x", u"a"});
    // The list is a, c, m, x.
    EXPECT_EQ(PlacesAfterHandOver(arrived, {"0", "b", "c", "d", "n", "y"}),
              (std::vector<std::size_t>{0, 1, 2, 2, 3, 4}));

    // A replaced text's key lies at the buffer's end, and counts at its index.
    PendingEntries replaced;
    AddAll(replaced, {u"m", u"c", u"x", u"a"});
    replaced.Replace(1, u"d", KeyOf(u"d"));  // "c", once sorted: a, d, m, x
    EXPECT_EQ(PlacesAfterHandOver(replaced, {"c", "d", "e"}), (std::vector<std::size_t>{1, 2, 2}));
}

TEST(PendingEntries, HandedOverKeysTakeLaterReplacements) {
    PendingEntries entries;
    AddAll(entries, {u"x", u"a", u"m"});
    EntryKeys keys;
    keys.Assign(entries.TakeKeys());
    // A key replaced afterwards goes to the end of the same buffer.
    keys.Replace(2, "z");
    EXPECT_EQ(keys.PlaceOf("y"), 2u);
    EXPECT_EQ(keys.PlaceOf("zz"), 3u);
    EXPECT_EQ(keys.PlaceOf("b"), 1u);
}

}  // namespace
}  // namespace pelnor
