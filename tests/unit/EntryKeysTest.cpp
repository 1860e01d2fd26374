/*
 * Checks where EntryKeys places sort keys as entries arrive one at a time. The tests drive it
 * through Fill, which keeps labels in its own list beside the keys, so the final label order shows
 * the places that were given. A parameterized suite covers ordering; two separate tests cover
 * replacing a key and clearing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/EntryKeys.h"

namespace pelnor {
namespace {

using ::testing::ElementsAreArray;

struct Arrival {
    std::string label;
    std::string key;
};

// Fills a list the way List1 is filled: each entry goes where PlaceOf says.
std::vector<std::string> Fill(EntryKeys& keys, const std::vector<Arrival>& arrivals) {
    std::vector<std::string> labels;
    for (const Arrival& arrival : arrivals) {
        // The place is asked for before the key goes in, and label and key use the same index, so
        // the two lists stay in step. With "b first", "a", "b second", "c", "b third" the places
        // are 0, 0, 2, 3, 3.
        const std::size_t place = keys.PlaceOf(arrival.key);
        labels.insert(labels.begin() + static_cast<std::ptrdiff_t>(place), arrival.label);
        keys.Insert(place, arrival.key);
    }
    return labels;
}

struct OrderCase {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<std::string> expected;
    // GoogleTest finds this by argument-dependent lookup and prints the description for a failing
    // case instead of its raw bytes.
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }
};

class EntryKeysOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EntryKeysOrder, PutsEachEntryAtItsPlace) {
    EntryKeys keys;
    EXPECT_THAT(Fill(keys, GetParam().arrivals), ElementsAreArray(GetParam().expected));
}

// The key with a NUL inside needs its explicit length, since a plain literal would end at the NUL.
// Test names come from the index because GoogleTest accepts no spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryKeysOrder,
    ::testing::Values(
        OrderCase{"arrival order is not list order",
                  {{"c", "c"}, {"a", "a"}, {"d", "d"}, {"b", "b"}},
                  {"a", "b", "c", "d"}},
        OrderCase{"equal keys keep the order they came in",
                  {{"b first", "b"}, {"a", "a"}, {"b second", "b"}, {"c", "c"}, {"b third", "b"}},
                  {"a", "b first", "b second", "b third", "c"}},
        OrderCase{"a key that is a prefix of another goes first",
                  {{"abc", "abc"}, {"ab", "ab"}, {"abcd", "abcd"}},
                  {"ab", "abc", "abcd"}},
        // Sort keys are bytes, compared unsigned: a signed compare would put
        // 0x80 and up before ASCII.
        OrderCase{"bytes from 0x80 up sort after ASCII",
                  {{"high", "\x80"}, {"top", "\xFF"}, {"low", "\x7F"}, {"nul inside", std::string("\x7F\0\x01", 3)}},
                  {"low", "nul inside", "high", "top"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(EntryKeys, AReplacedKeyStaysAtItsIndexAndPlacesLaterEntries) {
    EntryKeys keys;
    Fill(keys, {{"a", "a"}, {"m", "m"}, {"z", "z"}});
    // "m" becomes "y": it keeps index 1, and the next entry is placed by "y".
    keys.Replace(1, "y");
    // The keys are now "a", "y", "z": "n" falls before "y", while an equal "y" goes after it.
    EXPECT_EQ(keys.PlaceOf("n"), 1u);
    EXPECT_EQ(keys.PlaceOf("y"), 2u);
    EXPECT_EQ(keys.PlaceOf("yz"), 2u);
    EXPECT_THROW(keys.Replace(3, "q"), std::out_of_range);
}

TEST(EntryKeys, ClearStartsAnEmptyList) {
    EntryKeys keys;
    Fill(keys, {{"b", "b"}, {"c", "c"}});
    keys.Clear();
    // Leftover "b" and "c" would put "z" at 2.
    EXPECT_EQ(keys.PlaceOf("z"), 0u);
    EXPECT_THAT(Fill(keys, {{"a", "a"}}), ElementsAreArray({"a"}));
}

}  // namespace
}  // namespace pelnor
