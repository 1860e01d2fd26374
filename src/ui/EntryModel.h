#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor {

// The rows a list's view shows: `count` of them from `top`, the last one
// perhaps only in part.
struct ShownRows {
    std::size_t top = 0;
    std::size_t count = 0;

    bool Holds(std::size_t index) const noexcept { return index >= top && index - top < count; }
};

// List1's entries: each one's text, tick and sort key, in list order, and
// which of them changed since the view last painted. The list control only
// draws what this holds; nothing here is ever read back from it.
//
// The entries of the fill come in any order and are sorted once, by their
// sort keys, when they are first asked for by index: that costs far less
// than putting each at its place as it comes. An entry added after that goes
// to its place at once. Texts and keys lie end to end in two buffers, each
// text followed by a NUL, so that an entry costs no allocation of its own.
class EntryModel {
public:
    // An entry of the fill, unticked; its place is settled with the others'.
    void Append(std::u16string_view text, std::string_view key);
    // An entry at its place, after every entry whose key is not greater, so
    // that entries that compare equal stay in the order they came; unticked.
    // Gives its index.
    std::size_t Insert(std::u16string_view text, std::string_view key);

    std::size_t Count() const noexcept { return entries_.size(); }
    bool Holds(std::int32_t index) const noexcept {
        return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
    }
    // The characters of all texts held, NULs included.
    std::size_t TextSize() const noexcept { return texts_.size(); }

    // By index in list order, which must be held.
    std::u16string_view TextAt(std::size_t index);
    // The same text, NUL-terminated.
    const char16_t* TextDataAt(std::size_t index);
    bool IsTicked(std::size_t index);
    std::size_t TickedCount() const noexcept { return ticked_; }

    // A change of either is noted for the view's next paint. A new text
    // keeps the entry's place, its tick and its sort key: the run marks each
    // entry once, and a mark never moves an entry. The old text stays behind
    // unused.
    void SetText(std::size_t index, std::u16string_view text);
    void SetTicked(std::size_t index, bool ticked);

    // Which rows are painted. A change to a shown entry needs a paint; the
    // changes that follow until that paint come with it, without another
    // request. A change out of sight needs none: the view draws the entry
    // from here when it scrolls into sight.
    //
    // The index of a shown entry changed since the last paint, when no paint
    // has been asked for since then; a paint counts as asked for from now on.
    std::int32_t PaintToAsk(ShownRows shown);
    // The shown entries changed since the last paint, in list order, to be
    // painted now; every change counts as painted from now on.
    std::vector<std::size_t> TakeRowsToPaint(ShownRows shown);

    void Clear() noexcept;

private:
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Entry {
        Span text;
        Span key;
        bool ticked;
        bool changed;
    };

    Span StoreText(std::u16string_view text);
    Span StoreKey(std::string_view key);
    // string_view compares bytes as unsigned char, as sort keys are meant to be.
    std::string_view KeyOf(const Entry& entry) const noexcept {
        return std::string_view(keys_).substr(entry.key.offset, entry.key.length);
    }
    Entry& At(std::size_t index);
    void NoteChange(std::size_t index);
    // Entries that compare equal stay in the order they came.
    void Sort();

    std::vector<Entry> entries_;
    std::u16string texts_;
    std::string keys_;
    std::size_t ticked_ = 0;
    bool sorted_ = true;
    // The entries changed since the last paint, each once.
    std::vector<std::size_t> changed_;
    bool paintAsked_ = false;
};

}  // namespace pelnor
