#include "ui/CheckList.h"

#include <windowsx.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/EntryView.h"
#include "platform/win32/SortKey.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"
#include "ui/Failure.h"

namespace pelnor {

namespace {

using win32::AsWide;
using win32::SortKey;
using win32::ThrowError;

// A new entry's item data is 0, so the fill needs no message to tick it.
constexpr LRESULT kTickedData = 0;
constexpr LRESULT kUntickedData = 1;

constexpr COLORREF kList1Back = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kList1Text = RGB(0x00, 0x00, 0x00);

// Sizes of the check box drawn in front of each entry, in pixels at 96 DPI.
constexpr int kCheckBoxSize96 = 13;
constexpr int kCheckBoxMargin96 = 2;
constexpr int kTextGap96 = 4;

// Holds a shown List1's painting while it is changed. Otherwise an entry
// replaced repaints every entry from there down and redraws the themed
// scroll bar in full, for the deletion and again for the insertion, though
// neither the count nor any other entry changes; and a scroll redraws the
// scroll bar at once, apart from the paint of the entries. The window's own
// switch is used (the default WM_SETREDRAW, which hides the window from
// painting), not the list's: the list, switched on again, redraws the whole
// scroll bar once more. Afterwards `repaint` asks for the repaint of what
// changed, or the whole list, frame and all, is repainted if it has
// scrolled; either comes with the next paint.
template <typename Repaint>
class RedrawPause {
public:
    RedrawPause(HWND list, Repaint repaint)
        : list_(list), repaint_(repaint), paused_(::IsWindowVisible(list) != FALSE),
          top_(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)) {
        if (!paused_) return;
        // The switch drops what is waiting to be painted. It is kept and
        // asked for again, rather than painted now: under Wine a paint costs
        // about as much for one entry as for the whole list.
        win32::UniqueRegion waiting(::CreateRectRgn(0, 0, 0, 0));
        if (!waiting) {
            ::UpdateWindow(list_);  // nowhere to keep it
        } else if (::GetUpdateRgn(list_, waiting.Get(), FALSE) != NULLREGION) {
            waiting_ = std::move(waiting);
        }
        ::DefWindowProcW(list_, WM_SETREDRAW, FALSE, 0);
    }
    RedrawPause(const RedrawPause&) = delete;
    RedrawPause& operator=(const RedrawPause&) = delete;
    ~RedrawPause() {
        if (!paused_) return;
        ::DefWindowProcW(list_, WM_SETREDRAW, TRUE, 0);
        if (::SendMessageW(list_, LB_GETTOPINDEX, 0, 0) != top_) {
            ::RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
            return;
        }
        if (waiting_) ::InvalidateRgn(list_, waiting_.Get(), TRUE);
        repaint_();
    }

private:
    HWND list_;
    Repaint repaint_;
    bool paused_;
    LRESULT top_;
    win32::UniqueRegion waiting_;
};

}  // namespace

// --- Set-up ---------------------------------------------------------------

void CheckList::SetFont(HFONT font) {
    font_ = font;
    // Measured once: each measurement takes a screen DC from the window server.
    itemHeight_ = MeasureItemHeight();
}

void CheckList::Attach(HWND list) {
    list_ = list;
    entryKeys_.Clear();
    extent_ = 0;
    aside_.Clear();
    pendingTexts_.clear();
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
        AppendAside();
    }
    // Subclassed only now: until then every message of the fill would pass
    // through one more window procedure.
    ::SetWindowLongPtrW(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    defaultProc_ =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
}

void CheckList::Release() noexcept {
    pendingTexts_.clear();
    if (list_ == nullptr || defaultProc_ == nullptr) return;
    ::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defaultProc_));
    defaultProc_ = nullptr;
}

// --- The user's clicks and keys ---------------------------------------------

LRESULT CALLBACK CheckList::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CheckList*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
    return Guarded(::GetParent(list), [&] { return self->HandleMessage(message, wParam, lParam); });
}

LRESULT CheckList::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // What the list paints, and what another thread or program reads from it,
    // holds every text given.
    if (!pendingTexts_.empty() && (message == WM_PAINT || message == WM_PRINTCLIENT || ::InSendMessage())) {
        PutPendingTexts();
    }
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
                if (caret != LB_ERR && caret < ::SendMessageW(list_, LB_GETCOUNT, 0, 0)) {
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
            EraseBelowEntries(reinterpret_cast<HDC>(wParam));
            return TRUE;
        default:
            break;
    }
    return ::CallWindowProcW(defaultProc_, list_, message, wParam, lParam);
}

void CheckList::EraseBelowEntries(HDC dc) const {
    // Each entry paints the whole of its row, so only the space below the
    // last one is erased. Under Wine the screen may be updated between the
    // erase and the paint, and rows erased first would show a blank list.
    RECT below{};
    if (!::GetClientRect(list_, &below)) return;
    const LRESULT count = ::SendMessageW(list_, LB_GETCOUNT, 0, 0);
    const LRESULT top = ::SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
    if (count > 0 && top >= 0 && top < count && itemHeight_ > 0) {
        below.top = static_cast<LONG>(count - top) * itemHeight_;
        if (below.top >= below.bottom) return;
    }
    ::SetBkColor(dc, kList1Back);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &below, L"", 0, nullptr);
}

// --- Ticks ------------------------------------------------------------------

bool CheckList::IsTicked(int index) const {
    const LRESULT data = ::SendMessageW(list_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR) ThrowError("LB_GETITEMDATA", ERROR_INVALID_INDEX);
    return data == kTickedData;
}

void CheckList::SetTicked(int index, bool ticked) {
    if (::SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(index), ticked ? kTickedData : kUntickedData) ==
        LB_ERR) {
        ThrowError("LB_SETITEMDATA", ERROR_INVALID_INDEX);
    }
    RedrawEntry(index);
}

void CheckList::ToggleTick(int index) {
    SetTicked(index, !IsTicked(index));
}

void CheckList::RedrawEntry(int index) const {
    // A hidden list is drawn whole when it is shown; asking the window server
    // to repaint entry after entry while it is filled costs far more.
    if (!::IsWindowVisible(list_)) return;
    RECT item{};
    if (::SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == LB_ERR) return;
    // An entry scrolled out of sight needs nothing.
    RECT client{};
    RECT shown{};
    if (::GetClientRect(list_, &client) && ::IntersectRect(&shown, &item, &client)) ::InvalidateRect(list_, &shown, FALSE);
}

// --- The platform's list operations -------------------------------------------

HWND CheckList::RequireList(const char* operation) const {
    if (list_ == nullptr) ThrowError(operation, ERROR_INVALID_WINDOW_HANDLE);
    return list_;
}

void CheckList::Insert(int index, const Text& text, DWORD invalidCode) {
    // LB_INSERTSTRING puts the entry at the index given, without sorting.
    const LRESULT inserted =
        ::SendMessageW(list_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(AsWide(text)));
    if (inserted == LB_ERRSPACE) ThrowError("LB_INSERTSTRING", ERROR_NOT_ENOUGH_MEMORY);
    if (inserted == LB_ERR) ThrowError("LB_INSERTSTRING", invalidCode);
}

bool CheckList::IsAside(std::int16_t index, const char* operation) const {
    if (!filling_) return false;
    if (!aside_.Holds(index)) ThrowError(operation, ERROR_INVALID_INDEX);
    return true;
}

void CheckList::AppendAside() {
    const std::size_t count = aside_.Count();
    // Room for them all at once; otherwise the list grows its table again
    // and again.
    ::SendMessageW(list_, LB_INITSTORAGE, count, static_cast<LPARAM>(aside_.TextSize() * sizeof(wchar_t)));
    // One change of the extent for them all, not one each time an entry is
    // the widest so far.
    const bool measuring = PrepareMeasuring();
    const int widthStart = EntryWidthStart();
    int widest = extent_;
    for (std::size_t place = 0; place < count; ++place) {
        // The list is empty at first and does not sort: each goes to its end.
        const LRESULT index = ::SendMessageW(list_, LB_ADDSTRING, 0,
                                             reinterpret_cast<LPARAM>(reinterpret_cast<const wchar_t*>(aside_.TextDataAt(place))));
        if (index == LB_ERRSPACE) ThrowError("LB_ADDSTRING", ERROR_NOT_ENOUGH_MEMORY);
        if (index == LB_ERR) ThrowError("LB_ADDSTRING", ERROR_INVALID_PARAMETER);
        if (!aside_.IsTicked(place)) SetTicked(static_cast<int>(index), false);
        if (measuring) widest = WidthBeyond(aside_.TextAt(place), widest, widthStart);
    }
    // The list held nothing before (see Attach), so the keys of the fill
    // are all of its keys, and pass over as they lie.
    entryKeys_.Assign(aside_.TakeKeys());
    aside_.Clear();
    WidenExtentTo(widest);
}

void CheckList::AddEntry(const Text& text) {
    RequireList("LB_INSERTSTRING");
    const std::string_view key = SortKey(text, sortKeyBuffer_);
    if (filling_) {
        aside_.Add(text, key);
        return;
    }
    // The indexes of the texts still to come move with the new entry.
    PutPendingTexts();
    const std::size_t place = entryKeys_.PlaceOf(key);
    Insert(static_cast<int>(place), text, ERROR_INVALID_PARAMETER);
    entryKeys_.Insert(place, key);
    // It arrives unticked.
    SetTicked(static_cast<int>(place), false);
    FitExtentTo(text);
}

std::int16_t CheckList::GetEntryCount() {
    if (filling_) {
        RequireList("LB_GETCOUNT");
        return static_cast<std::int16_t>(aside_.Count());
    }
    const LRESULT count = ::SendMessageW(RequireList("LB_GETCOUNT"), LB_GETCOUNT, 0, 0);
    if (count == LB_ERR) ThrowError("LB_GETCOUNT", ERROR_INVALID_PARAMETER);
    return static_cast<std::int16_t>(count);
}

Text CheckList::GetEntryText(std::int16_t index) {
    HWND list = RequireList("LB_GETTEXT");
    if (IsAside(index, "LB_GETTEXTLEN")) return Text(aside_.TextAt(static_cast<std::size_t>(index)));
    if (const Text* pending = PendingTextAt(index)) return *pending;
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) ThrowError("LB_GETTEXTLEN", ERROR_INVALID_INDEX);
    Text text(static_cast<std::size_t>(length) + 1, u'\0');
    const LRESULT copied = ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(AsWide(text)));
    if (copied == LB_ERR) ThrowError("LB_GETTEXT", ERROR_INVALID_INDEX);
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

void CheckList::SetEntryText(std::int16_t index, const Text& text) {
    HWND list = RequireList("LB_INSERTSTRING");
    const std::string_view key = SortKey(text, sortKeyBuffer_);
    if (IsAside(index, "LB_GETITEMDATA")) {
        aside_.Replace(static_cast<std::size_t>(index), text, key);
        return;
    }
    if (index < 0 || index >= ::SendMessageW(list, LB_GETCOUNT, 0, 0)) {
        ThrowError("LB_DELETESTRING", ERROR_INVALID_INDEX);
    }
    entryKeys_.Replace(static_cast<std::size_t>(index), key);
    if (Text* pending = PendingTextAt(index)) {
        *pending = text;
    } else {
        pendingTexts_.emplace_back(index, text);
    }
    // A hidden list takes it at once. A shown one takes the texts that came
    // meanwhile together, before it paints or another thread reads it: each
    // replacement holds the list's painting, and under Wine that costs more
    // than the replacement itself.
    if (::IsWindowVisible(list) == FALSE) PutPendingTexts();
}

Text* CheckList::PendingTextAt(int index) {
    const auto pending = std::find_if(pendingTexts_.begin(), pendingTexts_.end(),
                                      [index](const PendingText& entry) { return entry.first == index; });
    return pending != pendingTexts_.end() ? &pending->second : nullptr;
}

void CheckList::PutPendingTexts() {
    if (pendingTexts_.empty() || putting_) return;
    putting_ = true;
    std::vector<PendingText> pending;
    pending.swap(pendingTexts_);
    struct Done {
        bool& putting;
        ~Done() { putting = false; }
    } done{putting_};
    const LRESULT selected = ::SendMessageW(list_, LB_GETCURSEL, 0, 0);
    bool reselect = false;
    {
        const RedrawPause pause(list_, [this, &pending] {
            for (const PendingText& entry : pending) RedrawEntry(entry.first);
        });
        for (const PendingText& entry : pending) {
            const int index = entry.first;
            const bool ticked = IsTicked(index);
            if (::SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(index), 0) == LB_ERR) {
                ThrowError("LB_DELETESTRING", ERROR_INVALID_INDEX);
            }
            Insert(index, entry.second, ERROR_INVALID_INDEX);
            SetTicked(index, ticked);
            FitExtentTo(entry.second);
            reselect = reselect || selected == index;
        }
    }
    // Once the list paints again: selecting may scroll it.
    if (reselect) ::SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

bool CheckList::IsEntryTicked(std::int16_t index) {
    RequireList("LB_GETITEMDATA");
    if (IsAside(index, "LB_GETITEMDATA")) return aside_.IsTicked(static_cast<std::size_t>(index));
    return IsTicked(index);
}

void CheckList::SetEntryTicked(std::int16_t index, bool ticked) {
    RequireList("LB_SETITEMDATA");
    if (IsAside(index, "LB_SETITEMDATA")) {
        aside_.SetTicked(static_cast<std::size_t>(index), ticked);
        return;
    }
    SetTicked(index, ticked);
}

std::int16_t CheckList::GetTickedCount() {
    if (filling_) {
        RequireList("LB_GETITEMDATA");
        return static_cast<std::int16_t>(aside_.TickedCount());
    }
    const std::int16_t count = GetEntryCount();
    std::int16_t ticked = 0;
    for (std::int16_t index = 0; index < count; ++index) {
        if (IsTicked(index)) ++ticked;
    }
    return ticked;
}

void CheckList::ScrollEntryIntoView(std::int16_t index, std::int16_t keep) {
    HWND list = RequireList("LB_SETTOPINDEX");
    if (index < 0 || index >= GetEntryCount()) ThrowError("LB_SETTOPINDEX", ERROR_INVALID_INDEX);
    RECT client{};
    if (!::GetClientRect(list, &client)) win32::ThrowLastError("GetClientRect");
    const auto top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const int rows = itemHeight_ > 0 ? static_cast<int>(client.bottom - client.top) / itemHeight_ : 1;
    const int wanted = TopIndexShowing(index, keep, top, rows);
    if (wanted == top) return;
    const RedrawPause pause(list, [] {});
    if (::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(wanted), 0) == LB_ERR) {
        ThrowError("LB_SETTOPINDEX", ERROR_INVALID_INDEX);
    }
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

void CheckList::FitExtentTo(std::u16string_view text) {
    if (PrepareMeasuring()) WidenExtentTo(WidthBeyond(text, extent_, EntryWidthStart()));
}

bool CheckList::PrepareMeasuring() {
    if (measuringDc_) return true;
    measuringDc_.Reset(::CreateCompatibleDC(nullptr));
    if (!measuringDc_) return false;  // the list then keeps the extent it has
    TEXTMETRICW metrics{};
    const win32::ScopedSelection font(measuringDc_.Get(), font_);
    ::GetTextMetricsW(measuringDc_.Get(), &metrics);
    ::GetCharWidth32W(measuringDc_.Get(), 0, 127, asciiWidths_.data());
    maxCharWidth_ = std::max(1, static_cast<int>(metrics.tmMaxCharWidth));
    return true;
}

int CheckList::EntryWidthStart() const {
    return TextIndent() + ::MulDiv(kTextGap96, scale_.DpiX(), 96);
}

int CheckList::WidthBeyond(std::u16string_view text, int known, int start) const {
    long long bound = start;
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
    return std::max(known, start + static_cast<int>(measured.right - measured.left));
}

void CheckList::WidenExtentTo(int width) {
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

int CheckList::MeasureItemHeight() const {
    TEXTMETRICW metrics{};
    if (const win32::UniqueWindowDC screen(nullptr); screen) {
        const win32::ScopedSelection font(screen.Get(), font_);
        ::GetTextMetricsW(screen.Get(), &metrics);
    }
    const int margin = ::MulDiv(kCheckBoxMargin96, scale_.DpiY(), 96);
    return std::max(static_cast<int>(metrics.tmHeight), CheckBoxSize()) + margin;
}

void CheckList::OnMeasureItem(MEASUREITEMSTRUCT& item) const {
    // Sent while the list is being created, before it has its font.
    item.itemHeight = static_cast<UINT>(itemHeight_);
}

void CheckList::OnDrawItem(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT whole = item.rcItem;
    if (item.itemID == static_cast<UINT>(-1)) {
        // An empty list that has the focus.
        if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &whole);
        return;
    }

    const int index = static_cast<int>(item.itemID);
    const LRESULT length = ::SendMessageW(item.hwndItem, LB_GETTEXTLEN, index, 0);
    std::wstring text(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
    if (length > 0) ::SendMessageW(item.hwndItem, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));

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

    // ExtTextOut with ETO_OPAQUE fills a rectangle without making a brush.
    ::SetBkColor(dc, kList1Back);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &whole, L"", 0, nullptr);
    ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (item.itemData == static_cast<ULONG_PTR>(kTickedData) ? DFCS_CHECKED : 0));

    ::SetBkColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHT) : kList1Back);
    ::SetTextColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : kList1Text);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &textArea, L"", 0, nullptr);
    RECT textRect = textArea;
    textRect.left += ::MulDiv(kTextGap96, dpiX, 96) / 2;
    {
        const win32::ScopedSelection font(dc, font_);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    }
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &textArea);
}

LRESULT CheckList::OnCtlColor(HDC dc) const {
    ::SetBkColor(dc, kList1Back);
    ::SetTextColor(dc, kList1Text);
    return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
}

}  // namespace pelnor
