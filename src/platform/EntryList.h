#pragma once

#include <cstdint>

#include "platform/PlatformError.h"

namespace pelnor {

// List1's entries: kept sorted by text, letter case ignored. Indexes and
// counts are 16-bit signed, so the list holds at most 32,767 entries; an
// index the list does not hold throws PlatformError. The list is the program's
// own: a failure here is a broken invariant, which callers let through.
class EntryList {
public:
    virtual ~EntryList() = default;

    virtual void AddEntry(const Text& text) = 0;
    virtual std::int16_t GetEntryCount() = 0;
    virtual Text GetEntryText(std::int16_t index) = 0;
    virtual void SetEntryText(std::int16_t index, const Text& text) = 0;
    virtual bool IsEntryTicked(std::int16_t index) = 0;
    virtual void SetEntryTicked(std::int16_t index, bool ticked) = 0;
    virtual std::int16_t GetTickedCount() = 0;
    // Scrolls the list so that the entry at `index` is in full view, and the
    // one at `keep` (which may be the same) too where both fit, the view then
    // as far down as they allow; where they do not, the later of the two is
    // shown. A view that shows `index` already stays as it is.
    virtual void ScrollEntryIntoView(std::int16_t index, std::int16_t keep) = 0;
};

}  // namespace pelnor
