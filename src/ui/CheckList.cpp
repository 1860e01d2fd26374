#include "ui/CheckList.h"

#include <windowsx.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/EntryView.h"
#include "platform/win32/SortKey.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"
#include "ui/Failure.h"
#include "ui/PaintColour.h"

namespace pelnor {

namespace {

using win32::AsWide;
using win32::SortKey;
using win32::ThrowError;

// What another program reads as an entry's item data.
constexpr LRESULT kTickedData = 0;
constexpr LRESULT kUntickedData = 1;

// Sizes of the check box drawn in front of each entry, in pixels at 96 DPI.
constexpr int kCheckBoxSize96 = 13;
constexpr int kCheckBoxMargin96 = 2;
constexpr int kTextGap96 = 4;
// Between the widest name and the marks' column.
constexpr int kMarkGap96 = 16;

// An entry's name, and its mark: what follows its first tab.
std::pair<std::u16string_view, std::u16string_view> NameAndMark(std::u16string_view text) {
    const std::size_t tab = text.find(u'\t');
    if (tab == std::u16string_view::npos) return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}


}  // namespace

// --- Set-up ---------------------------------------------------------------

void CheckList::SetFont(HFONT font) {
    font_ = font;
    // Measured once: each measurement takes a screen DC from the window server.
    TEXTMETRICW metrics{};
    if (const win32::UniqueWindowDC screen(nullptr); screen) {
        const win32::ScopedSelection selected(screen.Get(), font_);
        ::GetTextMetricsW(screen.Get(), &metrics);
    }
    const int margin = ::MulDiv(kCheckBoxMargin96, scale_.DpiY(), 96);
    itemHeight_ = std::max(static_cast<int>(metrics.tmHeight), CheckBoxSize()) + margin;
}

void CheckList::Attach(HWND list) {
    list_ = list;
    entries_.Clear();
    nameColumn_ = 0;
    widestMark_ = 0;
    extent_ = 0;
    filling_ = true;
    // The list draws its entries itself; the font is set so that it can be
    // asked for, and the rows follow it.
    ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ::SendMessageW(list_, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight_, 0));
    // The list is filled before it is shown. Without redraw it neither asks
    // for a repaint nor recomputes its scroll bar for each entry; TakeInput
    // turns it back on.
    ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
}

void CheckList::TakeInput() {
    if (filling_) {
        filling_ = false;
        const std::size_t count = entries_.Count();
        // Room for them all at once; otherwise the list grows its table again
        // and again.
        ::SendMessageW(list_, LB_INITSTORAGE, count, static_cast<LPARAM>(entries_.TextSize() * sizeof(wchar_t)));
        // One change of the extent for them all, not one each time an entry
        // is the widest so far.
        const bool measuring = PrepareMeasuring();
        for (std::size_t place = 0; place < count; ++place) {
            // The list is empty at first and does not sort: each goes to its end.
            const LRESULT index = ::SendMessageW(
                list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(reinterpret_cast<const wchar_t*>(entries_.TextDataAt(place))));
            if (index == LB_ERRSPACE) ThrowError("LB_ADDSTRING", ERROR_NOT_ENOUGH_MEMORY);
            if (index == LB_ERR) ThrowError("LB_ADDSTRING", ERROR_INVALID_PARAMETER);
            if (measuring) {
                const auto [name, mark] = NameAndMark(entries_.TextAt(place));
                nameColumn_ = WidthBeyond(name, nameColumn_);
                if (!mark.empty()) widestMark_ = WidthBeyond(mark, widestMark_);
            }
        }
        WidenExtent();
        // The list is drawn whole when it is first shown.
        entries_.TakeRowsToPaint(ShownRows{});
    }
    // Subclassed only now: until then every message of the fill would pass
    // through one more window procedure.
    ::SetWindowLongPtrW(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    defaultProc_ =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
}

void CheckList::Release() noexcept {
    accessible_.Disconnect();
    if (list_ == nullptr || defaultProc_ == nullptr) return;
    ::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defaultProc_));
    defaultProc_ = nullptr;
}

// --- The list's messages ------------------------------------------------------

LRESULT CALLBACK CheckList::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CheckList*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
    return Guarded(::GetParent(list), [&] { return self->HandleMessage(message, wParam, lParam); });
}

LRESULT CheckList::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The list selects the entry first; a click on its box also
            // toggles it, a double click twice.
            const LRESULT result = ::CallWindowProcW(defaultProc_, list_, message, wParam, lParam);
            const LRESULT hit = ::SendMessageW(list_, LB_ITEMFROMPOINT, 0, lParam);
            if (HIWORD(hit) == 0) {
                const int index = LOWORD(hit);
                RECT item{};
                if (::SendMessageW(list_, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
                    GET_X_LPARAM(lParam) < CheckBoxRight(item)) {
                    ToggleTick(index);
                }
            }
            return result;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                const LRESULT caret = ::SendMessageW(list_, LB_GETCARETINDEX, 0, 0);
                if (caret != LB_ERR && entries_.Holds(static_cast<std::int32_t>(caret))) {
                    ToggleTick(static_cast<int>(caret));
                }
                return 0;
            }
            break;
        case WM_CHAR:
            // Otherwise the list would look for an entry starting with a blank.
            if (wParam == L' ') return 0;
            break;
        case WM_ERASEBKGND:
            return TRUE;  // the paint covers every pixel
        case WM_PAINT:
            if (wParam != 0) break;  // a paint into a DC of the sender's
            Paint();
            return 0;
        case WM_UPDATEUISTATE: {
            // The focus cue comes or goes with the keyboard's use. The state
            // is kept here as well: Wine keeps none for the list.
            const WORD action = LOWORD(wParam);
            if ((HIWORD(wParam) & UISF_HIDEFOCUS) != 0 && (action == UIS_SET || action == UIS_CLEAR)) {
                const bool hide = action == UIS_SET;
                if (hide != hideFocus_) {
                    hideFocus_ = hide;
                    ::InvalidateRect(list_, nullptr, FALSE);
                }
            }
            break;
        }
        case WM_QUERYUISTATE: {
            const LRESULT state = ::CallWindowProcW(defaultProc_, list_, message, wParam, lParam);
            return hideFocus_ ? (state | UISF_HIDEFOCUS) : (state & ~static_cast<LRESULT>(UISF_HIDEFOCUS));
        }
        // What others ask of an entry, answered from the model.
        case LB_GETTEXTLEN:
            if (!entries_.Holds(static_cast<std::int32_t>(wParam))) return LB_ERR;
            return static_cast<LRESULT>(entries_.TextAt(wParam).size());
        case LB_GETTEXT: {
            if (!entries_.Holds(static_cast<std::int32_t>(wParam)) || lParam == 0) return LB_ERR;
            const std::u16string_view text = entries_.TextAt(wParam);
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            std::copy(text.begin(), text.end(), buffer);
            buffer[text.size()] = u'\0';
            return static_cast<LRESULT>(text.size());
        }
        case LB_GETITEMDATA:
            if (!entries_.Holds(static_cast<std::int32_t>(wParam))) return LB_ERR;
            return entries_.IsTicked(wParam) ? kTickedData : kUntickedData;
        case WM_GETOBJECT:
            if (const LRESULT answer = accessible_.OnGetObject(list_, wParam, lParam, accessibleEntries_)) {
                return answer;
            }
            break;
        case WM_DESTROY:
            accessible_.Disconnect();
            break;
        default:
            break;
    }
    return ::CallWindowProcW(defaultProc_, list_, message, wParam, lParam);
}

void CheckList::ToggleTick(int index) {
    const auto at = static_cast<std::size_t>(index);
    entries_.SetTicked(at, !entries_.IsTicked(at));
    AskPaint();
    ListAccessibility::NotifyTickChanged(list_, index);
}

// --- Painting -------------------------------------------------------------------

ShownRows CheckList::Shown() const {
    RECT client{};
    const LRESULT top = ::SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
    if (top < 0 || itemHeight_ <= 0 || !::GetClientRect(list_, &client)) return ShownRows{};
    // The last row may show only in part.
    const auto rows = static_cast<std::size_t>((client.bottom + itemHeight_ - 1) / itemHeight_);
    return ShownRows{static_cast<std::size_t>(top), rows};
}

void CheckList::AskPaint() {
    // A hidden list is drawn whole when it is shown.
    if (filling_ || !::IsWindowVisible(list_)) return;
    const std::int32_t row = entries_.PaintToAsk(Shown());
    if (row >= 0) InvalidateRow(static_cast<std::size_t>(row));
}

void CheckList::InvalidateRow(std::size_t index) const {
    RECT item{};
    if (::SendMessageW(list_, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) == LB_ERR) return;
    ::InvalidateRect(list_, &item, FALSE);
}

bool CheckList::PrepareBuffer(HDC like, int width, int height) {
    if (buffer_ && bufferSize_.cx >= width && bufferSize_.cy >= height) return true;
    if (!buffer_) buffer_.Reset(::CreateCompatibleDC(like));
    if (!buffer_) return false;
    win32::UniqueBitmap bitmap(::CreateCompatibleBitmap(like, width, height));
    if (!bitmap) return false;
    ::SelectObject(buffer_.Get(), bitmap.Get());
    bufferBitmap_ = std::move(bitmap);
    bufferSize_ = SIZE{width, height};
    return true;
}

void CheckList::Paint() {
    // The rows changed since the last paint are painted with it.
    for (const std::size_t row : entries_.TakeRowsToPaint(Shown())) InvalidateRow(row);
    const win32::ScopedPaint paint(list_);
    RECT client{};
    if (paint.Get() == nullptr || !::GetClientRect(list_, &client) || client.right <= 0 || client.bottom <= 0) return;
    const RECT& area = paint.Area();
    if (!PrepareBuffer(paint.Get(), client.right, client.bottom)) {
        // Without a bitmap the list paints straight onto the screen.
        ::CallWindowProcW(defaultProc_, list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(paint.Get()), PRF_CLIENT);
        return;
    }
    HDC buffer = buffer_.Get();
    // Below the last entry, and where no entry reaches.
    ::SetWindowOrgEx(buffer, 0, 0, nullptr);
    ::SetBkColor(buffer, ColourOf(paints_.listBack));
    ::ExtTextOutW(buffer, 0, 0, ETO_OPAQUE, &client, L"", 0, nullptr);
    // The list draws each entry it shows, through its owner, into the bitmap.
    ::CallWindowProcW(defaultProc_, list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer), PRF_CLIENT);
    // The list moves the origin by its horizontal scroll.
    ::SetWindowOrgEx(buffer, 0, 0, nullptr);
    ::BitBlt(paint.Get(), area.left, area.top, area.right - area.left, area.bottom - area.top, buffer, area.left,
             area.top, SRCCOPY);
}

bool CheckList::FocusCuesHidden() const {
    return hideFocus_;
}

// --- The platform's list operations -------------------------------------------

HWND CheckList::RequireList(const char* operation) const {
    if (list_ == nullptr) ThrowError(operation, ERROR_INVALID_WINDOW_HANDLE);
    return list_;
}

std::size_t CheckList::Held(std::int16_t index, const char* operation) const {
    RequireList(operation);
    if (!entries_.Holds(index)) ThrowError(operation, ERROR_INVALID_INDEX);
    return static_cast<std::size_t>(index);
}

void CheckList::AddEntry(const Text& text) {
    RequireList("LB_INSERTSTRING");
    const std::string_view key = SortKey(text, sortKeyBuffer_);
    if (filling_) {
        entries_.Append(text, key);
        return;
    }
    const std::size_t place = entries_.Insert(text, key);
    // LB_INSERTSTRING puts the entry at the index given, without sorting, and
    // repaints the list from there down.
    const LRESULT inserted =
        ::SendMessageW(list_, LB_INSERTSTRING, place, reinterpret_cast<LPARAM>(AsWide(text)));
    if (inserted == LB_ERRSPACE) ThrowError("LB_INSERTSTRING", ERROR_NOT_ENOUGH_MEMORY);
    if (inserted == LB_ERR) ThrowError("LB_INSERTSTRING", ERROR_INVALID_PARAMETER);
    Fit(text);
}

std::int16_t CheckList::GetEntryCount() {
    RequireList("LB_GETCOUNT");
    return static_cast<std::int16_t>(entries_.Count());
}

Text CheckList::GetEntryText(std::int16_t index) {
    return Text(entries_.TextAt(Held(index, "LB_GETTEXT")));
}

void CheckList::SetEntryText(std::int16_t index, const Text& text) {
    entries_.SetText(Held(index, "LB_SETTEXT"), text);
    if (!filling_) Fit(text);
    AskPaint();
    if (!filling_) ListAccessibility::NotifyNameChanged(list_, index);
}

bool CheckList::IsEntryTicked(std::int16_t index) {
    return entries_.IsTicked(Held(index, "LB_GETITEMDATA"));
}

void CheckList::SetEntryTicked(std::int16_t index, bool ticked) {
    entries_.SetTicked(Held(index, "LB_SETITEMDATA"), ticked);
    AskPaint();
}

std::int16_t CheckList::GetTickedCount() {
    RequireList("LB_GETITEMDATA");
    return static_cast<std::int16_t>(entries_.TickedCount());
}

void CheckList::ScrollEntryIntoView(std::int16_t index, std::int16_t keep) {
    HWND list = RequireList("LB_SETTOPINDEX");
    if (!entries_.Holds(index)) ThrowError("LB_SETTOPINDEX", ERROR_INVALID_INDEX);
    RECT client{};
    if (!::GetClientRect(list, &client)) win32::ThrowLastError("GetClientRect");
    const auto top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const int rows = itemHeight_ > 0 ? static_cast<int>(client.bottom - client.top) / itemHeight_ : 1;
    const int wanted = TopIndexShowing(index, keep, top, rows);
    if (wanted == top) return;
    // The list moves what it shows on the screen, then redraws its scroll bar,
    // and asks for the rows that come into sight, which are painted at once.
    // Under Wine each of these steps would reach the screen on its own, but
    // the window's drawing goes out no sooner than 50 ms after the thread
    // was last idle: idle for a moment first, the steps go out together at
    // the next wait. Holding the list's painting instead, with either switch
    // of WM_SETREDRAW, made Wine show the whole list blank.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
    if (::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(wanted), 0) == LB_ERR) {
        ThrowError("LB_SETTOPINDEX", ERROR_INVALID_INDEX);
    }
    ::UpdateWindow(list);
}

// --- Measuring and drawing --------------------------------------------------

int CheckList::CheckBoxSize() const {
    return ::MulDiv(kCheckBoxSize96, scale_.DpiY(), 96);
}

int CheckList::CheckBoxRight(const RECT& item) const {
    return item.left + ::MulDiv(kCheckBoxMargin96, scale_.DpiX(), 96) + CheckBoxSize();
}

int CheckList::TextIndent() const {
    const int dpiX = scale_.DpiX();
    return ::MulDiv(kCheckBoxMargin96, dpiX, 96) + CheckBoxSize() + 2 * (::MulDiv(kTextGap96, dpiX, 96) / 2);
}

int CheckList::MarkGap() const {
    return ::MulDiv(kMarkGap96, scale_.DpiX(), 96);
}

void CheckList::Fit(std::u16string_view text) {
    if (!PrepareMeasuring()) return;  // the list then keeps the extent it has
    const auto [name, mark] = NameAndMark(text);
    const int column = WidthBeyond(name, nameColumn_);
    if (!mark.empty()) widestMark_ = WidthBeyond(mark, widestMark_);
    if (column != nameColumn_) {
        nameColumn_ = column;
        // Every mark moves to the new column.
        if (!filling_) ::InvalidateRect(list_, nullptr, FALSE);
    }
    WidenExtent();
}

bool CheckList::PrepareMeasuring() {
    if (measuringDc_) return true;
    measuringDc_.Reset(::CreateCompatibleDC(nullptr));
    if (!measuringDc_) return false;
    TEXTMETRICW metrics{};
    const win32::ScopedSelection font(measuringDc_.Get(), font_);
    ::GetTextMetricsW(measuringDc_.Get(), &metrics);
    ::GetCharWidth32W(measuringDc_.Get(), 0, 127, asciiWidths_.data());
    maxCharWidth_ = std::max(1, static_cast<int>(metrics.tmMaxCharWidth));
    return true;
}

int CheckList::WidthBeyond(std::u16string_view text, int known) const {
    long long bound = 0;
    bool plain = true;  // ASCII without a tab: the sum is the width as drawn
    for (const char16_t c : text) {
        // A tab reaches at most eight characters further.
        if (c == u'\t') bound += 8LL * maxCharWidth_;
        bound += c < 0x80 ? asciiWidths_[c] : maxCharWidth_;
        plain = plain && c < 0x80 && c != u'\t';
    }
    if (bound <= known) return known;
    if (plain) return static_cast<int>(bound);

    RECT measured{0, 0, 0, 0};
    const win32::ScopedSelection font(measuringDc_.Get(), font_);
    // As OnDrawItem draws it.
    ::DrawTextW(measuringDc_.Get(), reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &measured,
                DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
    return std::max(known, static_cast<int>(measured.right - measured.left));
}

void CheckList::WidenExtent() {
    const int textStart = TextIndent() + ::MulDiv(kTextGap96, scale_.DpiX(), 96);
    const int width = textStart + nameColumn_ + (widestMark_ > 0 ? MarkGap() + widestMark_ : 0);
    if (width <= extent_) return;
    if (extent_ == 0) {
        // The list gives its horizontal scroll bar the range before it has
        // ever given it a page. Under Wine the bar is then shown, and hidden
        // again once the list redraws, each time with a round of frame
        // changes. Given its page (the list's width) here, the bar is shown
        // only when the entries are wider, as the list itself would end.
        RECT client{};
        if (::GetClientRect(list_, &client)) {
            SCROLLINFO bar{};
            bar.cbSize = sizeof(bar);
            bar.fMask = SIF_RANGE | SIF_PAGE;
            bar.nMax = width - 1;
            bar.nPage = static_cast<UINT>(client.right);
            ::SetScrollInfo(list_, SB_HORZ, &bar, FALSE);
        }
    }
    extent_ = width;
    ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent_), 0);
}

void CheckList::OnMeasureItem(MEASUREITEMSTRUCT& item) const {
    // Sent while the list is being created, before it has its font.
    item.itemHeight = static_cast<UINT>(itemHeight_);
}

void CheckList::OnDrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT whole = item.rcItem;
    const bool focus = (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0 &&
                       !FocusCuesHidden();
    if (item.itemID == static_cast<UINT>(-1) || !entries_.Holds(static_cast<std::int32_t>(item.itemID))) {
        // An empty list that has the focus.
        if (focus) ::DrawFocusRect(dc, &whole);
        return;
    }

    const std::size_t index = item.itemID;
    const auto [name, mark] = NameAndMark(entries_.TextAt(index));
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const int dpiX = scale_.DpiX();
    const int boxSize = CheckBoxSize();
    RECT box{};
    box.left = whole.left + ::MulDiv(kCheckBoxMargin96, dpiX, 96);
    box.top = whole.top + (whole.bottom - whole.top - boxSize) / 2;
    box.right = box.left + boxSize;
    box.bottom = box.top + boxSize;
    RECT textArea = whole;
    textArea.left = box.right + ::MulDiv(kTextGap96, dpiX, 96) / 2;

    const COLORREF back = ColourOf(paints_.listBack);
    // ExtTextOut with ETO_OPAQUE fills a rectangle without making a brush.
    ::SetBkColor(dc, back);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &whole, L"", 0, nullptr);
    ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (entries_.IsTicked(index) ? DFCS_CHECKED : 0));

    ::SetBkColor(dc, selected ? ColourOf(paints_.selectedBack) : back);
    ::SetTextColor(dc, ColourOf(selected ? paints_.selectedText : paints_.listText));
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &textArea, L"", 0, nullptr);
    RECT textRect = textArea;
    textRect.left += ::MulDiv(kTextGap96, dpiX, 96) / 2;
    {
        const win32::ScopedSelection font(dc, font_);
        constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS;
        ::DrawTextW(dc, reinterpret_cast<const wchar_t*>(name.data()), static_cast<int>(name.size()), &textRect, kFormat);
        if (!mark.empty()) {
            RECT markRect = textRect;
            markRect.left += nameColumn_ + MarkGap();
            ::DrawTextW(dc, reinterpret_cast<const wchar_t*>(mark.data()), static_cast<int>(mark.size()), &markRect,
                        kFormat);
        }
    }
    if (focus) ::DrawFocusRect(dc, &textArea);
}

LRESULT CheckList::OnCtlColor(HDC dc) const {
    ::SetBkColor(dc, ColourOf(paints_.listBack));
    ::SetTextColor(dc, ColourOf(paints_.listText));
    // The design's own background is white.
    return reinterpret_cast<LRESULT>(paints_.listBack.isSystem
                                         ? ::GetSysColorBrush(static_cast<int>(paints_.listBack.system))
                                         : ::GetStockObject(WHITE_BRUSH));
}

// --- What the accessible object reads and asks -------------------------------

int CheckList::Accessible::AccessibleCount() noexcept {
    return static_cast<int>(list_.entries_.Count());
}

Text CheckList::Accessible::AccessibleText(int index) {
    return list_.GetEntryText(static_cast<std::int16_t>(index));
}

bool CheckList::Accessible::AccessibleTicked(int index) noexcept {
    // Answered from the model, as for other programs.
    return ::SendMessageW(list_.list_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0) == kTickedData;
}

void CheckList::Accessible::AccessibleToggle(int index) {
    list_.ToggleTick(index);
}

bool CheckList::Accessible::TakesInput() noexcept {
    return ::IsWindowEnabled(list_.list_) && ::IsWindowEnabled(::GetAncestor(list_.list_, GA_ROOT));
}

bool CheckList::Accessible::AccessibleItemRect(int index, RECT& rect) noexcept {
    return ::SendMessageW(list_.list_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) !=
           LB_ERR;
}

int CheckList::Accessible::CaretIndex() noexcept {
    const LRESULT caret = ::SendMessageW(list_.list_, LB_GETCARETINDEX, 0, 0);
    return caret == LB_ERR || caret >= ::SendMessageW(list_.list_, LB_GETCOUNT, 0, 0) ? -1 : static_cast<int>(caret);
}

int CheckList::Accessible::SelectedIndex() noexcept {
    const LRESULT selected = ::SendMessageW(list_.list_, LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

bool CheckList::Accessible::SelectIndex(int index) noexcept {
    return ::SendMessageW(list_.list_, LB_SETCURSEL, static_cast<WPARAM>(index), 0) != LB_ERR;
}

}  // namespace pelnor
