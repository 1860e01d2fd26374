#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/EntryKeys.h"

namespace pelnor {

// The entries of a list that is being filled while it is hidden. They are
// kept here in the order they come and put in list order once, by a stable
// sort on their sort keys, when they are first asked for by index; the list
// then takes them in that order in one go, which costs far less than putting
// each at its place as it comes. Texts and keys lie end to end in two
// buffers, each text followed by a NUL, so that an entry costs no allocation
// of its own.
class PendingEntries {
public:
    void Add(std::u16string_view text, std::string_view key) {
        // Names that come in list order need no sort.
        if (sorted_ && !entries_.empty() && key < KeyOf(entries_.back())) sorted_ = false;
        entries_.push_back(Entry{StoreText(text), StoreKey(key), false});
    }

    std::size_t Count() const noexcept { return entries_.size(); }
    // The characters of all texts held, NULs included.
    std::size_t TextSize() const noexcept { return texts_.size(); }
    bool Holds(std::int32_t index) const noexcept {
        return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
    }

    // By index in list order, which must be held.
    std::u16string_view TextAt(std::size_t index) { return TextOf(Sorted().at(index)); }
    // The same text, NUL-terminated.
    const char16_t* TextDataAt(std::size_t index) { return texts_.data() + Sorted().at(index).text.offset; }
    bool IsTicked(std::size_t index) { return Sorted().at(index).ticked; }
    void SetTicked(std::size_t index, bool ticked) { Sorted().at(index).ticked = ticked; }
    // A new text stays at its index and keeps its tick. The old one stays
    // behind unused.
    void Replace(std::size_t index, std::u16string_view text, std::string_view key) {
        Entry& entry = Sorted().at(index);
        entry.text = StoreText(text);
        entry.key = StoreKey(key);
    }

    // The sort keys of all entries, in list order, as spans into the buffer
    // they were kept in, which goes with them. Until Clear the entries keep
    // their texts and ticks, but no keys.
    KeyBuffer TakeKeys() {
        KeyBuffer taken;
        taken.spans.reserve(entries_.size());
        for (const Entry& entry : Sorted()) taken.spans.push_back(entry.key);
        taken.bytes = std::move(keys_);
        keys_.clear();
        return taken;
    }

    std::size_t TickedCount() const noexcept {
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.ticked; }));
    }

    void Clear() noexcept {
        entries_.clear();
        texts_.clear();
        keys_.clear();
        sorted_ = true;
    }

private:
    using Span = KeySpan;
    struct Entry {
        Span text;
        Span key;
        bool ticked;
    };

    Span StoreText(std::u16string_view text) {
        const Span span{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
        texts_.append(text);
        texts_.push_back(u'\0');
        return span;
    }

    Span StoreKey(std::string_view key) {
        const Span span{static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size())};
        keys_.append(key);
        return span;
    }

    std::u16string_view TextOf(const Entry& entry) const noexcept {
        return std::u16string_view(texts_).substr(entry.text.offset, entry.text.length);
    }

    // string_view compares bytes as unsigned char, as sort keys are meant to be.
    std::string_view KeyOf(const Entry& entry) const noexcept {
        return std::string_view(keys_).substr(entry.key.offset, entry.key.length);
    }

    std::vector<Entry>& Sorted() {
        if (!sorted_) Sort();
        return entries_;
    }

    // Entries that compare equal stay in the order they came.
    void Sort();

    std::vector<Entry> entries_;
    std::u16string texts_;
    std::string keys_;
    bool sorted_ = true;
};

}  // namespace pelnor
