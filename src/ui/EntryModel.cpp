#include "ui/EntryModel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pelnor {

void EntryModel::Append(std::u16string_view text, std::string_view key) {
    // Names that come in list order need no sort.
    if (sorted_ && !entries_.empty() && key < KeyOf(entries_.back())) sorted_ = false;
    entries_.push_back(Entry{StoreText(text), StoreKey(key), false, false});
}

std::size_t EntryModel::Insert(std::u16string_view text, std::string_view key) {
    if (!sorted_) Sort();
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), key,
                                        [this](std::string_view wanted, const Entry& entry) {
                                            return wanted < KeyOf(entry);
                                        });
    const auto index = static_cast<std::size_t>(std::distance(entries_.begin(), place));
    entries_.insert(place, Entry{StoreText(text), StoreKey(key), false, false});
    // The changes still to be painted move with their entries.
    for (std::size_t& changed : changed_) {
        if (changed >= index) ++changed;
    }
    return index;
}

std::u16string_view EntryModel::TextAt(std::size_t index) {
    const Span text = At(index).text;
    return std::u16string_view(texts_).substr(text.offset, text.length);
}

const char16_t* EntryModel::TextDataAt(std::size_t index) {
    return texts_.data() + At(index).text.offset;
}

bool EntryModel::IsTicked(std::size_t index) {
    return At(index).ticked;
}

void EntryModel::SetText(std::size_t index, std::u16string_view text) {
    At(index).text = StoreText(text);
    NoteChange(index);
}

void EntryModel::SetTicked(std::size_t index, bool ticked) {
    Entry& entry = At(index);
    if (entry.ticked == ticked) return;
    entry.ticked = ticked;
    ticked_ = ticked ? ticked_ + 1 : ticked_ - 1;
    NoteChange(index);
}

std::int32_t EntryModel::PaintToAsk(ShownRows shown) {
    if (paintAsked_) return -1;
    if (!sorted_) Sort();
    const auto found = std::find_if(changed_.begin(), changed_.end(),
                                    [shown](std::size_t index) { return shown.Holds(index); });
    if (found == changed_.end()) return -1;
    paintAsked_ = true;
    return static_cast<std::int32_t>(*found);
}

std::vector<std::size_t> EntryModel::TakeRowsToPaint(ShownRows shown) {
    if (!sorted_) Sort();
    std::vector<std::size_t> rows;
    for (const std::size_t index : changed_) {
        entries_[index].changed = false;
        if (shown.Holds(index)) rows.push_back(index);
    }
    changed_.clear();
    paintAsked_ = false;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void EntryModel::Clear() noexcept {
    entries_.clear();
    texts_.clear();
    keys_.clear();
    ticked_ = 0;
    sorted_ = true;
    changed_.clear();
    paintAsked_ = false;
}

EntryModel::Span EntryModel::StoreText(std::u16string_view text) {
    const Span span{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
    texts_.append(text);
    texts_.push_back(u'\0');
    return span;
}

EntryModel::Span EntryModel::StoreKey(std::string_view key) {
    const Span span{static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size())};
    keys_.append(key);
    return span;
}

EntryModel::Entry& EntryModel::At(std::size_t index) {
    if (!sorted_) Sort();
    return entries_.at(index);
}

void EntryModel::NoteChange(std::size_t index) {
    Entry& entry = entries_[index];
    if (entry.changed) return;
    entry.changed = true;
    changed_.push_back(index);
}

void EntryModel::Sort() {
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
    // The changes noted so far follow their entries.
    changed_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].changed) changed_.push_back(i);
    }
}

}  // namespace pelnor
