#include "ui/PendingEntries.h"

#include <algorithm>
#include <cstring>

namespace pelnor {

void PendingEntries::Sort() {
    // What is sorted is each key's span with the entry's index: smaller than
    // an entry, and all that a comparison needs. The entries are then put in
    // that order once.
    struct Place {
        Span key;
        std::uint32_t index;
    };
    std::vector<Place> order;
    order.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        order.push_back(Place{entries_[i].key, static_cast<std::uint32_t>(i)});
    }
    // Bytes compared as unsigned char, as sort keys are meant to be; the
    // spans lie inside the buffer, so nothing checks them again.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keys_.data());
    std::stable_sort(order.begin(), order.end(), [bytes](const Place& a, const Place& b) {
        const std::uint32_t common = std::min(a.key.length, b.key.length);
        const int order = std::memcmp(bytes + a.key.offset, bytes + b.key.offset, common);
        return order < 0 || (order == 0 && a.key.length < b.key.length);
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (const Place& place : order) sorted.push_back(entries_[place.index]);
    entries_.swap(sorted);
    sorted_ = true;
}

}  // namespace pelnor
