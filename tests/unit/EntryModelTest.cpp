#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FakePlatform.h"
#include "ui/EntryModel.h"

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

std::vector<std::string> Texts(EntryModel& entries) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < entries.Count(); ++i) texts.push_back(Narrow(Text(entries.TextAt(i))));
    return texts;
}

void AppendAll(EntryModel& entries, const std::vector<Text>& texts) {
    for (const Text& text : texts) entries.Append(text, KeyOf(text));
}

TEST(EntryModel, TheFillComesOutInKeyOrderWithEqualKeysInTheOrderTheyCame) {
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
        EntryModel entries;
        AppendAll(entries, c.added);
        EXPECT_EQ(Texts(entries), c.listed) << c.what;
    }
}

TEST(EntryModel, ManyEqualKeysKeepTheOrderTheyCameIn) {
    // Far more equal keys than a sort handles by plain insertion, among
    // smaller and greater ones, so that an unstable sort would swap some.
    EntryModel entries;
    std::vector<std::string> equal;
    for (int i = 0; i < 60; ++i) {
        const std::string label = "same" + std::to_string(i);
        const std::string other = (i % 3 == 0 ? "a" : "z") + std::to_string(i);
        entries.Append(Text(other.begin(), other.end()), other);
        entries.Append(Text(label.begin(), label.end()), "m");
        equal.push_back(label);
    }
    std::vector<std::string> listed;
    for (const std::string& text : Texts(entries)) {
        if (text.rfind("same", 0) == 0) listed.push_back(text);
    }
    EXPECT_EQ(listed, equal);
}

TEST(EntryModel, KeysAreComparedAsUnsignedBytes) {
    EntryModel entries;
    entries.Append(u"high", std::string("\xC0", 1));
    entries.Append(u"low", std::string("\x41", 1));
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"low", "high"}));
    EXPECT_EQ(entries.Insert(u"middle", std::string("\x80", 1)), 1u);
}

TEST(EntryModel, ALaterEntryGoesToItsPlaceUntickedAndTicksStayWithTheirEntries) {
    EntryModel entries;
    AppendAll(entries, {u"m", u"c", u"x"});
    entries.SetTicked(1, true);  // "m", once sorted
    // Each row: the text inserted and the index it gets.
    const struct {
        const char16_t* text;
        std::size_t index;
    } inserted[] = {{u"a", 0}, {u"M", 3}, {u"zz", 5}, {u"d", 2}};
    for (const auto& row : inserted) {
        EXPECT_EQ(entries.Insert(row.text, KeyOf(row.text)), row.index) << Narrow(row.text);
    }
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"a", "c", "d", "m", "M", "x", "zz"}));
    std::vector<bool> ticks;
    for (std::size_t i = 0; i < entries.Count(); ++i) ticks.push_back(entries.IsTicked(i));
    EXPECT_EQ(ticks, (std::vector<bool>{false, false, false, true, false, false, false}));
    EXPECT_EQ(entries.TickedCount(), 1u);
}

TEST(EntryModel, ANewTextKeepsItsEntrysPlaceTickAndKey) {
    EntryModel entries;
    AppendAll(entries, {u"c", u"a", u"e"});
    entries.SetTicked(0, true);
    entries.SetText(0, u"z\t Done");  // "a", once sorted
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"z\t Done", "c", "e"}));
    EXPECT_TRUE(entries.IsTicked(0));
    // Places are still found by the name it was added with.
    EXPECT_EQ(entries.Insert(u"b", KeyOf(u"b")), 1u);
    EXPECT_EQ(Text(entries.TextDataAt(0)), u"z\t Done");  // NUL-terminated
}

TEST(EntryModel, TheTickedCountFollowsEachChange) {
    EntryModel entries;
    AppendAll(entries, {u"a", u"b", u"c"});
    for (const std::size_t index : {0u, 2u, 2u}) entries.SetTicked(index, true);
    EXPECT_EQ(entries.TickedCount(), 2u);
    entries.SetTicked(0, false);
    entries.SetTicked(0, false);
    EXPECT_EQ(entries.TickedCount(), 1u);
    entries.Clear();
    EXPECT_EQ(entries.TickedCount(), 0u);
    EXPECT_EQ(entries.Count(), 0u);
    EXPECT_FALSE(entries.Holds(0));
}

// --- Which rows are painted ---------------------------------------------------

// One step of a view's life: an entry's text or tick changes, or a paint.
struct Step {
    enum Kind { Text, Tick, Paint } kind;
    std::size_t index;     // the entry changed
    ShownRows shown;       // what the view shows at this step
    std::int32_t asked;    // for a change: the row a paint is asked for, or -1
    std::vector<std::size_t> painted;  // for a paint: the rows it paints
};

struct PaintCase {
    const char* what;
    std::vector<Step> steps;
};

const ShownRows kTopTen{0, 10};
const ShownRows kFromTwenty{20, 5};

const PaintCase kPaintCases[] = {
    {"a shown change asks for a paint, which paints it",
     {{Step::Text, 3, kTopTen, 3, {}}, {Step::Paint, 0, kTopTen, -1, {3}}}},
    {"later changes come with the paint asked for, each row once",
     {{Step::Text, 5, kTopTen, 5, {}},
      {Step::Text, 2, kTopTen, -1, {}},
      {Step::Tick, 5, kTopTen, -1, {}},
      {Step::Paint, 0, kTopTen, -1, {2, 5}}}},
    {"a change out of sight needs no paint",
     {{Step::Text, 15, kTopTen, -1, {}}, {Step::Paint, 0, kTopTen, -1, {}}}},
    {"after a change out of sight, a shown one still asks",
     {{Step::Text, 15, kTopTen, -1, {}}, {Step::Text, 9, kTopTen, 9, {}}, {Step::Paint, 0, kTopTen, -1, {9}}}},
    {"the row shown in part at the bottom counts as shown",
     {{Step::Text, 24, kFromTwenty, 24, {}}, {Step::Text, 25, kFromTwenty, -1, {}},
      {Step::Paint, 0, kFromTwenty, -1, {24}}}},
    {"a paint asks for nothing more: the next change asks again",
     {{Step::Text, 1, kTopTen, 1, {}}, {Step::Paint, 0, kTopTen, -1, {1}}, {Step::Paint, 0, kTopTen, -1, {}},
      {Step::Text, 1, kTopTen, 1, {}}}},
    {"a change scrolled into sight before the paint is painted",
     {{Step::Text, 21, kTopTen, -1, {}}, {Step::Text, 3, kTopTen, 3, {}}, {Step::Paint, 0, kFromTwenty, -1, {21}}}},
};

class RowsPainted : public ::testing::TestWithParam<PaintCase> {};

TEST_P(RowsPainted, FollowTheChangesSinceTheLastPaint) {
    EntryModel entries;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "e" + std::to_string(100 + i);
        entries.Append(Text(name.begin(), name.end()), name);
    }
    // What the fill changed is drawn whole when the list is first shown.
    entries.TakeRowsToPaint(ShownRows{});
    int number = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(number++);
        switch (step.kind) {
            case Step::Text:
                entries.SetText(step.index, u"marked");
                EXPECT_EQ(entries.PaintToAsk(step.shown), step.asked);
                break;
            case Step::Tick:
                entries.SetTicked(step.index, !entries.IsTicked(step.index));
                EXPECT_EQ(entries.PaintToAsk(step.shown), step.asked);
                break;
            case Step::Paint:
                EXPECT_EQ(entries.TakeRowsToPaint(step.shown), step.painted);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowsPainted, ::testing::ValuesIn(kPaintCases));

TEST(EntryModel, AnUnchangedTickIsNoChange) {
    EntryModel entries;
    AppendAll(entries, {u"a", u"b"});
    entries.TakeRowsToPaint(ShownRows{});
    entries.SetTicked(1, false);
    EXPECT_EQ(entries.PaintToAsk(kTopTen), -1);
    EXPECT_EQ(entries.TakeRowsToPaint(kTopTen), std::vector<std::size_t>{});
}

TEST(EntryModel, ChangesToBePaintedMoveWithTheirEntries) {
    EntryModel entries;
    AppendAll(entries, {u"c", u"a", u"e"});
    // Noted before the fill is sorted: "c" ends up at 1.
    entries.TakeRowsToPaint(ShownRows{});
    entries.Append(u"d", KeyOf(u"d"));
    entries.SetText(1, u"c\t Done");  // sorts first: a, c, d, e
    entries.SetText(3, u"e\t Done");
    // An entry inserted before them moves them down one.
    EXPECT_EQ(entries.Insert(u"b", KeyOf(u"b")), 1u);
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"a", "b", "c\t Done", "d", "e\t Done"}));
    EXPECT_EQ(entries.TakeRowsToPaint(kTopTen), (std::vector<std::size_t>{2, 4}));
}

TEST(EntryModel, ChangesNotedDuringTheFillFollowTheSort) {
    EntryModel entries;
    AppendAll(entries, {u"c", u"a"});
    entries.SetTicked(1, true);  // "c"
    entries.Append(u"b", KeyOf(u"b"));
    EXPECT_EQ(entries.TakeRowsToPaint(kTopTen), std::vector<std::size_t>{2});
    EXPECT_TRUE(entries.IsTicked(2));
}

}  // namespace
}  // namespace pelnor
