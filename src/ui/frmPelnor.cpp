#include "ui/frmPelnor.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/win32/CheckList.h"
#include "platform/win32/ControlIds.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"
#include "registration/RegistrationRun.h"
#include "ui/Commands.h"
#include "ui/Homepage.h"
#include "ui/Layout.h"
#include "ui/resources/ResourceIds.h"

namespace pelnor {

namespace {

using win32::AsWide;

const wchar_t kWindowClass[] = L"frmPelnor";
const wchar_t kCaption[] = L"Pelnor";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;
constexpr float kClientWidth = 7140;
constexpr float kClientHeight = 4425;
constexpr UINT kExitFailure = 1;

constexpr COLORREF kList1Back = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kList1Text = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kLinkText = RGB(0x00, 0x00, 0xFF);

struct FontDesign {
    const wchar_t* face;
    float points;
    bool underline;
};
const FontDesign kList1Font{L"MS Sans Serif", 9.75f, false};
const FontDesign kLblHomepageFont{L"MS Sans Serif", 8.25f, true};

// Sizes of the check box drawn in front of each entry, in pixels at 96 DPI.
constexpr int kCheckBoxSize96 = 13;
constexpr int kCheckBoxMargin96 = 2;
constexpr int kTextGap96 = 4;

struct ControlDesign {
    Control control;
    const wchar_t* windowClass;
    const wchar_t* caption;  // nullptr: the home-page address
    DWORD style;
    DWORD exStyle;
    Bounds bounds;  // twips, in the client area
};

// In the order of creation. List1 does not sort: the platform puts each entry
// at its place itself, far faster. Plain push buttons: neither is the default, so
// Enter is nobody's click (the platform's message loop keeps the dialog
// manager from making one the default). The label takes clicks (SS_NOTIFY) and so also the
// mouse, for its cursor; the globe lets both pass to the window.
const ControlDesign kControls[] = {
    {Control::Command2, L"BUTTON", L"Exit", WS_TABSTOP | BS_PUSHBUTTON, 0, kDesignCommand2},
    {Control::Command1, L"BUTTON", L"Register OCX", WS_TABSTOP | BS_PUSHBUTTON, 0, kDesignCommand1},
    {Control::List1, L"LISTBOX", L"",
     WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, kDesignList1},
    {Control::ImgHomepage, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE, 0, kDesignImgHomepage},
    {Control::lblHomepage, L"STATIC", nullptr, SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0, kDesignLblHomepage},
};

// Tab walks the Tab stops in z-order, which starts as the order of creation.
const Control kTabOrder[] = {Control::List1, Control::Command1, Control::Command2};

template <typename Handles>
auto& HandleOf(Handles& handles, Control control) {
    return handles[static_cast<std::size_t>(control)];
}

// The top-left corner of a window of this size centred in the work area,
// kept inside it when the window is larger.
POINT CentredOnWorkArea(int width, int height) {
    RECT workArea{};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) {
        workArea = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    const int left = workArea.left + (workArea.right - workArea.left - width) / 2;
    const int top = workArea.top + (workArea.bottom - workArea.top - height) / 2;
    return POINT{std::max(left, static_cast<int>(workArea.left)), std::max(top, static_cast<int>(workArea.top))};
}

Text Widen(const char* ascii) {
    return win32::ToText(std::string(ascii));
}

}  // namespace

void ReportFailure(const std::exception& failure, HWND owner) noexcept {
    try {
        Text text = Widen(failure.what());
        if (const auto* platformError = dynamic_cast<const PlatformError*>(&failure)) {
            if (!platformError->Message().empty()) text += u"\n\n" + platformError->Message();
        }
        ::MessageBoxW(owner, AsWide(text), kCaption, MB_OK | MB_ICONHAND | MB_SETFOREGROUND);
    } catch (...) {
        ::MessageBoxW(owner, L"Pelnor has to stop after an error.", kCaption, MB_OK | MB_ICONHAND);
    }
}

frmPelnor::frmPelnor(win32::Win32Platform& platform) : strHomepage(kHomepage), platform_(platform) {}

frmPelnor::~frmPelnor() {
    if (hwnd_ == nullptr) return;
    // Start-up failed with the window still there. It goes without running
    // this object's handlers, and without the WM_QUIT of WM_DESTROY that
    // would close the failure report at once.
    if (List1_ != nullptr && List1DefaultProc_ != nullptr) {
        ::SetWindowLongPtrW(List1_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(List1DefaultProc_));
    }
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    platform_.AttachWindow(nullptr);
    ::DestroyWindow(hwnd_);
}

template <typename Handler>
LRESULT frmPelnor::Guarded(Handler&& handler) noexcept {
    try {
        return handler();
    } catch (const std::exception& failure) {
        EndAfterFailure(failure);
    } catch (...) {
        EndAfterFailure(std::runtime_error("Unexpected error"));
    }
}

void frmPelnor::EndAfterFailure(const std::exception& failure) noexcept {
    // A handler that fails again while the report is open must not stack up
    // further reports.
    static bool reporting = false;
    if (!reporting) {
        reporting = true;
        ReportFailure(failure, hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr);
    }
    ::ExitProcess(kExitFailure);
}

// --- Creation and showing -------------------------------------------------

void frmPelnor::Create(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    // Shared images belong to the system, which frees them with the module.
    windowClass.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_PELNOR), IMAGE_ICON,
                                                        ::GetSystemMetrics(SM_CXICON),
                                                        ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_PELNOR), IMAGE_ICON,
                                                          ::GetSystemMetrics(SM_CXSMICON),
                                                          ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&windowClass)) win32::ThrowLastError("RegisterClassExW");
    instance_ = instance;

    const win32::ScreenScale& scale = platform_.Scale();
    RECT frame{0, 0, scale.ToPixelsX(kClientWidth), scale.ToPixelsY(kClientHeight)};
    if (!::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle)) {
        win32::ThrowLastError("AdjustWindowRectEx");
    }
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Made where it is shown, centred on the screen: moving it afterwards
    // would cost a round of window messages.
    const POINT place = CentredOnWorkArea(width, height);
    // WM_NCCREATE stores `this` with the window; see WindowProc.
    if (!::CreateWindowExW(kWindowExStyle, kWindowClass, kCaption, kWindowStyle, place.x, place.y, width, height,
                           nullptr, nullptr, instance, this)) {
        win32::ThrowLastError("CreateWindowExW");
    }
    platform_.AttachWindow(hwnd_);
    CreateFonts();
    CreateControls(instance);
}

namespace {

win32::UniqueFont MakeFont(const FontDesign& design, const win32::ScreenScale& scale) {
    LOGFONTW font{};
    font.lfHeight = -scale.PointsToPixelsY(design.points);
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = design.underline ? TRUE : FALSE;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    ::lstrcpynW(font.lfFaceName, design.face, LF_FACESIZE);
    win32::UniqueFont made(::CreateFontIndirectW(&font));
    // GDI sets no error code of its own here.
    if (!made) win32::ThrowError("CreateFontIndirectW", ERROR_NOT_ENOUGH_MEMORY);
    return made;
}

}  // namespace

void frmPelnor::CreateFonts() {
    const win32::ScreenScale& scale = platform_.Scale();
    List1Font_ = MakeFont(kList1Font, scale);
    lblHomepageFont_ = MakeFont(kLblHomepageFont, scale);
    // Measured once: each measurement takes a screen DC from the window server.
    itemHeight_ = MeasureItemHeight();

    // The platform's dialog font: the message font that the user chose.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        messageFont_.Reset(::CreateFontIndirectW(&metrics.lfMessageFont));
    }
    dialogFont_ = messageFont_ ? messageFont_.Get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void frmPelnor::CreateControls(HINSTANCE instance) {
    const win32::ScreenScale& scale = platform_.Scale();
    // Kept as made: finding a control by its ID asks the window server.
    ControlHandles handles{};
    for (const ControlDesign& design : kControls) {
        const RECT place = scale.ToPixels(design.bounds);
        const wchar_t* caption = design.caption != nullptr ? design.caption : win32::AsWide(strHomepage);
        HWND control = ::CreateWindowExW(
            design.exStyle, design.windowClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | design.style,
            place.left, place.top, place.right - place.left, place.bottom - place.top, hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::IdOf(design.control))), instance, nullptr);
        if (control == nullptr) win32::ThrowLastError("CreateWindowExW");
        HandleOf(handles, design.control) = control;
        platform_.AttachControl(design.control, control);
    }

    for (const Control button : {Control::Command1, Control::Command2}) {
        ::SendMessageW(HandleOf(handles, button), WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), FALSE);
    }

    List1_ = HandleOf(handles, Control::List1);
    // The list draws its entries itself; the font is set so that it can be
    // asked for, and the rows follow it.
    ::SendMessageW(List1_, WM_SETFONT, reinterpret_cast<WPARAM>(List1Font_.Get()), FALSE);
    ::SendMessageW(List1_, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight_, 0));
    // The list is filled before it is shown. Without redraw it neither asks
    // for a repaint nor recomputes its scroll bar for each entry; Show turns
    // it back on.
    ::SendMessageW(List1_, WM_SETREDRAW, FALSE, 0);

    lblHomepage_ = HandleOf(handles, Control::lblHomepage);
    ::SendMessageW(lblHomepage_, WM_SETFONT, reinterpret_cast<WPARAM>(lblHomepageFont_.Get()), FALSE);

    // At its natural size (cx and cy 0), never stretched to the DPI.
    HANDLE globe = ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_GLOBE), IMAGE_ICON, 0, 0, LR_SHARED);
    if (globe == nullptr) win32::ThrowLastError("LoadImageW(IDI_GLOBE)");
    ::SendMessageW(HandleOf(handles, Control::ImgHomepage), STM_SETICON, reinterpret_cast<WPARAM>(globe), 0);

    ArrangeTabOrder(handles);
}

void frmPelnor::ArrangeTabOrder(const ControlHandles& handles) {
    // The controls were made in their design order, which is not the Tab
    // order; Tab follows the z-order, so the Tab stops go to its top in
    // Tab order. The z-order is followed here as well, so that a stop that
    // is already in its place is not moved: every move is a round trip to
    // the window server.
    std::array<Control, std::size(kControls)> zOrder{};
    std::transform(std::begin(kControls), std::end(kControls), zOrder.begin(),
                   [](const ControlDesign& design) { return design.control; });
    HWND previous = HWND_TOP;
    for (std::size_t place = 0; place < std::size(kTabOrder); ++place) {
        const Control control = kTabOrder[place];
        HWND window = HandleOf(handles, control);
        if (zOrder[place] != control) {
            if (!::SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
                win32::ThrowLastError("SetWindowPos");
            }
            const auto from = std::find(zOrder.begin() + static_cast<std::ptrdiff_t>(place), zOrder.end(), control);
            std::rotate(zOrder.begin() + static_cast<std::ptrdiff_t>(place), from, from + 1);
        }
        previous = window;
    }
}

void frmPelnor::Show(int showCommand) {
    // The first layout, for the size the window is shown at; every later
    // one comes with WM_SIZE.
    FormResize(platform_, false);
    // Subclassed only now, for the user's clicks and keys: until then every
    // message of the fill would pass through one more window procedure.
    ::SetWindowLongPtrW(List1_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    List1DefaultProc_ =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(List1_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(List1Proc)));
    ::SendMessageW(List1_, WM_SETREDRAW, TRUE, 0);
    if (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOW || showCommand == SW_SHOWDEFAULT) {
        // Shown unpainted, then painted in one pass: under Wine, what is
        // painted while the window is being shown goes a slow way, at several
        // times the cost for every control.
        ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOREDRAW);
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else {
        ::ShowWindow(hwnd_, showCommand);
    }
    ::UpdateWindow(hwnd_);
    ::SetFocus(List1_);
}

// --- Message dispatch -----------------------------------------------------

LRESULT CALLBACK frmPelnor::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    frmPelnor* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<frmPelnor*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<frmPelnor*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = self->Guarded([&] { return self->HandleMessage(message, wParam, lParam); });
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->List1_ = nullptr;
        self->lblHomepage_ = nullptr;
    }
    return result;
}

LRESULT frmPelnor::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam));
            return 0;
        case WM_SETFOCUS:
            ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : List1_);
            return 0;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam));
            return 0;
        case WM_COMMAND:
            // From a control only; the window has no menu or accelerators.
            if (lParam != 0) OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_SETCURSOR:
            if (OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_MEASUREITEM:
            OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORLISTBOX:
            return OnCtlColorListBox(reinterpret_cast<HDC>(wParam));
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

LRESULT CALLBACK frmPelnor::List1Proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<frmPelnor*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
    return self->Guarded([&] { return self->HandleList1Message(message, wParam, lParam); });
}

LRESULT frmPelnor::HandleList1Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The list selects the entry first; a click on its box also
            // toggles it, a double click twice.
            const LRESULT result = ::CallWindowProcW(List1DefaultProc_, List1_, message, wParam, lParam);
            const LRESULT hit = ::SendMessageW(List1_, LB_ITEMFROMPOINT, 0, lParam);
            if (HIWORD(hit) == 0) {
                const int index = LOWORD(hit);
                RECT item{};
                if (::SendMessageW(List1_, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
                    GET_X_LPARAM(lParam) < CheckBoxRight(item)) {
                    ToggleTick(index);
                }
            }
            return result;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                const LRESULT caret = ::SendMessageW(List1_, LB_GETCARETINDEX, 0, 0);
                if (caret != LB_ERR && caret < ::SendMessageW(List1_, LB_GETCOUNT, 0, 0)) {
                    ToggleTick(static_cast<int>(caret));
                }
                return 0;
            }
            break;
        case WM_CHAR:
            // Otherwise the list would look for an entry starting with a blank.
            if (wParam == L' ') return 0;
            break;
        default:
            break;
    }
    return ::CallWindowProcW(List1DefaultProc_, List1_, message, wParam, lParam);
}

// --- Handlers -------------------------------------------------------------

void frmPelnor::OnActivate(WORD state) {
    if (state == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
    } else {
        ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : List1_);
    }
}

void frmPelnor::OnSize(UINT state) {
    // The first WM_SIZE comes while the window is being made, before its
    // controls exist.
    if (List1_ == nullptr) return;
    FormResize(platform_, state == SIZE_MINIMIZED);
}

void frmPelnor::OnCommand(int id, int code) {
    switch (id) {
        case win32::kIdCommand1:
            if (code == BN_CLICKED) Command1Click(platform_, strAppDir, strSysDir);
            break;
        case win32::kIdCommand2:
            if (code == BN_CLICKED) Command2Click(platform_);
            break;
        case win32::kIdLblHomepage:
            // The second click of a double click is a click too.
            if (code == STN_CLICKED || code == STN_DBLCLK) lblHomepageClick(platform_, strHomepage);
            break;
        default:
            break;
    }
}

bool frmPelnor::OnSetCursor(HWND over, int hitTest) {
    if (over != lblHomepage_ || hitTest != HTCLIENT) return false;
    // Loaded when first shown rather than at start-up, which every image
    // loaded costs a few round trips to the window server.
    if (handCursor_ == nullptr) {
        handCursor_ = static_cast<HCURSOR>(
            ::LoadImageW(instance_, MAKEINTRESOURCEW(IDC_HAND_POINTER), IMAGE_CURSOR, 0, 0, LR_SHARED));
        if (handCursor_ == nullptr) win32::ThrowLastError("LoadImageW(IDC_HAND_POINTER)");
    }
    ::SetCursor(handCursor_);
    return true;
}

void frmPelnor::OnDestroy() {
    platform_.AttachWindow(nullptr);
    // Closing the only window ends the program.
    ::PostQuitMessage(0);
}

// --- List1's check boxes --------------------------------------------------

int frmPelnor::CheckBoxSize() const {
    return ::MulDiv(kCheckBoxSize96, platform_.Scale().DpiY(), 96);
}

int frmPelnor::CheckBoxRight(const RECT& item) const {
    return item.left + ::MulDiv(kCheckBoxMargin96, platform_.Scale().DpiX(), 96) + CheckBoxSize();
}

int frmPelnor::MeasureItemHeight() const {
    TEXTMETRICW metrics{};
    if (HDC screen = ::GetDC(nullptr)) {
        HGDIOBJ previous = ::SelectObject(screen, List1Font_.Get());
        ::GetTextMetricsW(screen, &metrics);
        ::SelectObject(screen, previous);
        ::ReleaseDC(nullptr, screen);
    }
    const int margin = ::MulDiv(kCheckBoxMargin96, platform_.Scale().DpiY(), 96);
    return std::max(static_cast<int>(metrics.tmHeight), CheckBoxSize()) + margin;
}

void frmPelnor::ToggleTick(int index) {
    win32::SetTicked(List1_, index, !win32::IsTicked(List1_, index));
}

void frmPelnor::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    // Sent while List1 is being created, before it has its font.
    if (item.CtlID == win32::kIdList1) item.itemHeight = static_cast<UINT>(itemHeight_);
}

void frmPelnor::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID != win32::kIdList1) return;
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
    const int dpiX = platform_.Scale().DpiX();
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
    ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (item.itemData != 0 ? DFCS_CHECKED : 0));

    ::SetBkColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHT) : kList1Back);
    ::SetTextColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : kList1Text);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &textArea, L"", 0, nullptr);
    RECT textRect = textArea;
    textRect.left += ::MulDiv(kTextGap96, dpiX, 96) / 2;
    HGDIOBJ previousFont = ::SelectObject(dc, List1Font_.Get());
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, previousFont);
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &textArea);
}

LRESULT frmPelnor::OnCtlColorListBox(HDC dc) {
    ::SetBkColor(dc, kList1Back);
    ::SetTextColor(dc, kList1Text);
    return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
}

LRESULT frmPelnor::OnCtlColorStatic(HDC dc, HWND control) {
    if (control != lblHomepage_) {
        return ::DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                reinterpret_cast<LPARAM>(control));
    }
    ::SetTextColor(dc, kLinkText);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetBkMode(dc, OPAQUE);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace pelnor
