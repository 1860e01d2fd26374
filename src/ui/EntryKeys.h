#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor {

// Sort keys that lie end to end in one buffer, each found by its span.
struct KeySpan {
    std::uint32_t offset;
    std::uint32_t length;
};
struct KeyBuffer {
    std::string bytes;
    std::vector<KeySpan> spans;
};

// The sort key of every entry of List1, in list order. The list keeps no
// order of its own: a sort key is a byte string that compares as its text
// does with letter case ignored, so finding an entry's place costs a few
// byte compares instead of a locale-aware string compare at every step.
// The keys lie end to end in one buffer, so that an insertion moves only a
// small record for each later entry.
class EntryKeys {
public:
    // Where an entry with this key belongs: after every key not greater than
    // it, so that entries that compare equal stay in the order they came.
    std::size_t PlaceOf(std::string_view key) const {
        // string_view compares bytes as unsigned char, as sort keys are meant to be.
        const auto place = std::upper_bound(spans_.begin(), spans_.end(), key,
                                            [this](std::string_view wanted, const Span& span) {
                                                return wanted < KeyOf(span);
                                            });
        return static_cast<std::size_t>(std::distance(spans_.begin(), place));
    }

    // Every entry's key at once, in list order, in place of those held:
    // the buffer is taken over as it is, without a copy of a key.
    void Assign(KeyBuffer keys) {
        bytes_ = std::move(keys.bytes);
        spans_ = std::move(keys.spans);
    }

    void Insert(std::size_t index, std::string_view key) {
        const Span span = Append(key);
        spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(index), span);
    }

    // A changed text gets its new key at the same index, never a new place.
    // The old bytes stay behind unused: an entry's text changes once at most,
    // when the registration run marks it.
    void Replace(std::size_t index, std::string_view key) { spans_.at(index) = Append(key); }

    void Clear() noexcept {
        bytes_.clear();
        spans_.clear();
    }

private:
    using Span = KeySpan;

    std::string_view KeyOf(const Span& span) const noexcept {
        return std::string_view(bytes_).substr(span.offset, span.length);
    }

    Span Append(std::string_view key) {
        const Span span{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(key.size())};
        bytes_.append(key);
        return span;
    }

    std::string bytes_;
    std::vector<Span> spans_;
};

}  // namespace pelnor
