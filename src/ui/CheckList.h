#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/EntryList.h"
#include "platform/win32/ScreenScale.h"
#include "platform/win32/UniqueHandle.h"
#include "ui/EntryKeys.h"
#include "ui/PendingEntries.h"

namespace pelnor {

// List1: a LISTBOX that draws a check box in front of each entry and keeps
// its entries sorted by text, letter case ignored. The list does not sort
// itself; the entries of the fill, before the list is shown, are sorted once
// by their sort keys and appended in order, and a later one is put at its
// place. An entry's tick is its item data (0, which a new entry has: ticked;
// 1: not ticked), so that another process can read it with LB_GETITEMDATA. A
// click on a box or Space toggles the tick.
class CheckList final : public EntryList {
public:
    explicit CheckList(const win32::ScreenScale& scale) : scale_(scale) {}
    CheckList(const CheckList&) = delete;
    CheckList& operator=(const CheckList&) = delete;

    // The font the entries are drawn in; the row height follows it. Set
    // before the list is made, which asks for the row height at once.
    void SetFont(HFONT font);
    // Takes over the list just made, still empty: an owner-drawn LISTBOX with
    // fixed rows and strings. Until TakeInput its entries are kept aside and
    // the list operations work on them.
    void Attach(HWND list);
    // Puts the entries kept aside into the list, in order; from now on the
    // list repaints and takes the user's clicks and keys.
    void TakeInput();
    // Gives the list back its own window procedure, for a window that goes
    // without its handlers.
    void Release() noexcept;
    // The list is gone with its window.
    void Forget() noexcept {
        list_ = nullptr;
        pendingTexts_.clear();
    }
    HWND Handle() const noexcept { return list_; }
    // The height of one entry, in pixels; known once the font is set.
    int RowHeight() const noexcept { return itemHeight_; }

    // For the owner's WM_MEASUREITEM and WM_DRAWITEM of List1.
    void OnMeasureItem(MEASUREITEMSTRUCT& item) const;
    void OnDrawItem(const DRAWITEMSTRUCT& item) const;
    // For the owner's WM_CTLCOLORLISTBOX: the colours behind the entries.
    LRESULT OnCtlColor(HDC dc) const;

    void AddEntry(const Text& text) override;
    std::int16_t GetEntryCount() override;
    Text GetEntryText(std::int16_t index) override;
    void SetEntryText(std::int16_t index, const Text& text) override;
    bool IsEntryTicked(std::int16_t index) override;
    void SetEntryTicked(std::int16_t index, bool ticked) override;
    std::int16_t GetTickedCount() override;
    void ScrollEntryIntoView(std::int16_t index, std::int16_t keep) override;

private:
    static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND RequireList(const char* operation) const;
    bool IsTicked(int index) const;
    void SetTicked(int index, bool ticked);
    void ToggleTick(int index);
    // Repaints one entry, for a change that the list does not see itself,
    // once the list is shown.
    void RedrawEntry(int index) const;
    void EraseBelowEntries(HDC dc) const;
    void Insert(int index, const Text& text, DWORD invalidCode);
    // True while the entries are kept aside, once `index` is known to be one
    // of them; an index outside them fails as the list would.
    bool IsAside(std::int16_t index, const char* operation) const;
    void AppendAside();
    // Puts the texts given to a shown list since its last paint into it, all
    // under one hold of its painting.
    void PutPendingTexts();
    // The text given to the entry and not yet in the list, if any.
    Text* PendingTextAt(int index);
    int MeasureItemHeight() const;
    int CheckBoxSize() const;
    int CheckBoxRight(const RECT& item) const;
    // From an entry's left edge to its text, as drawn.
    int TextIndent() const;
    // Widens the list's horizontal extent to the entry's width as drawn, so
    // that the end of a long entry, its mark included, can be scrolled into
    // view.
    void FitExtentTo(std::u16string_view text);
    // The measuring DC and the font's widths; false when no DC can be had.
    bool PrepareMeasuring();
    // From an entry's left edge to where its width is counted from.
    int EntryWidthStart() const;
    // The larger of `known` and the entry's width as drawn, counted from
    // `start`; an entry that is surely no wider than `known` is not
    // measured. Needs PrepareMeasuring.
    int WidthBeyond(std::u16string_view text, int known, int start) const;
    void WidenExtentTo(int width);

    const win32::ScreenScale& scale_;
    HWND list_ = nullptr;
    WNDPROC defaultProc_ = nullptr;
    HFONT font_ = nullptr;
    // The row height for font_, measured once.
    int itemHeight_ = 0;
    // A DC of no window, for measuring entries without a round trip to the
    // window server; made when first needed.
    win32::UniqueMemoryDC measuringDc_;
    // The widths of font_'s ASCII characters and of its widest character:
    // their sum over an entry bounds its width, so that most entries need
    // no measuring.
    std::array<int, 128> asciiWidths_{};
    int maxCharWidth_ = 0;
    // The horizontal extent given to the list so far, in pixels.
    int extent_ = 0;
    // List1's order, kept here beside the list.
    EntryKeys entryKeys_;
    // The entries of the fill, until TakeInput puts them into the list.
    bool filling_ = false;
    PendingEntries aside_;
    std::string sortKeyBuffer_;
    // Texts given to a shown list and not yet in it: index and text, in the
    // order given; GetEntryText answers with them meanwhile.
    using PendingText = std::pair<int, Text>;
    std::vector<PendingText> pendingTexts_;
    bool putting_ = false;
};

}  // namespace pelnor
