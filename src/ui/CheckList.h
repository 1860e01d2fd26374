#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/EntryList.h"
#include "platform/win32/ScreenScale.h"
#include "platform/win32/UniqueHandle.h"
#include "ui/EntryModel.h"

namespace pelnor {

// List1: the view of the entries' model, a LISTBOX that draws a check box in
// front of each entry and each entry's mark (the text after its tab) in one
// column behind the widest name. The entries, their order and their ticks
// live in the model; the list holds each entry's name as it was added, for
// its own search by typed letters, and answers what others ask of an entry
// (LB_GETTEXT, and its tick as LB_GETITEMDATA: 0 ticked, 1 not) from the
// model. A click on a box or Space toggles the tick. What changes is painted
// with the next paint, which draws the list whole in one go.
class CheckList final : public EntryList {
public:
    explicit CheckList(const win32::ScreenScale& scale) : scale_(scale) {}
    CheckList(const CheckList&) = delete;
    CheckList& operator=(const CheckList&) = delete;

    // The font the entries are drawn in; the row height follows it. Set
    // before the list is made, which asks for the row height at once.
    void SetFont(HFONT font);
    // Takes over the list just made, still empty: an owner-drawn LISTBOX with
    // fixed rows and strings. Until TakeInput the entries stay in the model
    // only.
    void Attach(HWND list);
    // Puts the model's entries into the list, in order; from now on the list
    // repaints and takes the user's clicks and keys.
    void TakeInput();
    // Gives the list back its own window procedure, for a window that goes
    // without its handlers.
    void Release() noexcept;
    // The list is gone with its window.
    void Forget() noexcept { list_ = nullptr; }
    HWND Handle() const noexcept { return list_; }
    // The height of one entry, in pixels; known once the font is set.
    int RowHeight() const noexcept { return itemHeight_; }

    // For the owner's WM_MEASUREITEM and WM_DRAWITEM of List1.
    void OnMeasureItem(MEASUREITEMSTRUCT& item) const;
    void OnDrawItem(const DRAWITEMSTRUCT& item);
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
    // The model's index for a list operation; an index it does not hold
    // fails as the list would.
    std::size_t Held(std::int16_t index, const char* operation) const;
    void ToggleTick(int index);
    // Once the list is shown, asks for a paint for a changed entry, when one
    // is needed.
    void AskPaint();
    ShownRows Shown() const;
    void InvalidateRow(std::size_t index) const;
    // Paints the list whole in a bitmap first and puts it on the screen in
    // one go, so that no frame shows it blank or half drawn.
    void Paint();
    bool PrepareBuffer(HDC like, int width, int height);
    bool FocusCuesHidden() const;
    int CheckBoxSize() const;
    int CheckBoxRight(const RECT& item) const;
    // From an entry's left edge to its text, as drawn.
    int TextIndent() const;
    // From an entry's text to its mark.
    int MarkGap() const;
    // Measures a text given to the list: the mark column moves behind a
    // wider name, and the horizontal extent widens to the entry's end.
    void Fit(std::u16string_view text);
    // The measuring DC and the font's widths; false when no DC can be had.
    bool PrepareMeasuring();
    // The larger of `known` and the width of `text` (without tabs) as drawn;
    // a text that is surely no wider than `known` is not measured. Needs
    // PrepareMeasuring.
    int WidthBeyond(std::u16string_view text, int known) const;
    void WidenExtent();

    const win32::ScreenScale& scale_;
    HWND list_ = nullptr;
    WNDPROC defaultProc_ = nullptr;
    HFONT font_ = nullptr;
    // The row height for font_, measured once.
    int itemHeight_ = 0;
    EntryModel entries_;
    bool filling_ = false;
    std::string sortKeyBuffer_;
    // A DC of no window, for measuring entries without a round trip to the
    // window server; made when first needed.
    win32::UniqueMemoryDC measuringDc_;
    // The widths of font_'s ASCII characters and of its widest character:
    // their sum over an entry bounds its width, so that most entries need
    // no measuring.
    std::array<int, 128> asciiWidths_{};
    int maxCharWidth_ = 0;
    // The widest name and the widest mark, in pixels; the marks' column
    // lies behind the widest name.
    int nameColumn_ = 0;
    int widestMark_ = 0;
    // The focus cue is hidden until the keyboard is used.
    bool hideFocus_ = false;
    // The horizontal extent given to the list so far, in pixels.
    int extent_ = 0;
    // Where a paint is drawn before it goes to the screen, kept from paint
    // to paint at the list's size. The DC goes first, and with it the
    // bitmap's selection.
    win32::UniqueBitmap bufferBitmap_;
    win32::UniqueMemoryDC buffer_;
    SIZE bufferSize_{};
};

}  // namespace pelnor
