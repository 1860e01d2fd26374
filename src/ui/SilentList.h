#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/EntryList.h"
#include "ui/EntryModel.h"

namespace pelnor {

// List1 for a run without a window: the same entries in the same order, by
// the same sort keys, with nothing to draw.
class SilentList final : public EntryList {
public:
    // Makes `text`'s sort key in `buffer`, as List1 does.
    using SortKeyOf = std::string_view (*)(const Text& text, std::string& buffer);
    explicit SilentList(SortKeyOf sortKey) : sortKey_(sortKey) {}

    void AddEntry(const Text& text) override { entries_.Append(text, sortKey_(text, buffer_)); }
    std::int16_t GetEntryCount() override { return static_cast<std::int16_t>(entries_.Count()); }
    Text GetEntryText(std::int16_t index) override { return Text(entries_.TextAt(Held(index, "GetEntryText"))); }
    void SetEntryText(std::int16_t index, const Text& text) override {
        entries_.SetText(Held(index, "SetEntryText"), text);
    }
    bool IsEntryTicked(std::int16_t index) override { return entries_.IsTicked(Held(index, "IsEntryTicked")); }
    void SetEntryTicked(std::int16_t index, bool ticked) override {
        entries_.SetTicked(Held(index, "SetEntryTicked"), ticked);
    }
    std::int16_t GetTickedCount() override { return static_cast<std::int16_t>(entries_.TickedCount()); }
    void ScrollEntryIntoView(std::int16_t index, std::int16_t keep) override {
        Held(index, "ScrollEntryIntoView");
        Held(keep, "ScrollEntryIntoView");
    }

private:
    std::size_t Held(std::int16_t index, const char* operation) const {
        // Windows' ERROR_INVALID_INDEX, as List1 fails.
        constexpr std::uint32_t kInvalidIndex = 1413;
        if (!entries_.Holds(index)) throw PlatformError(operation, kInvalidIndex);
        return static_cast<std::size_t>(index);
    }

    SortKeyOf sortKey_;
    std::string buffer_;
    EntryModel entries_;
};

}  // namespace pelnor
