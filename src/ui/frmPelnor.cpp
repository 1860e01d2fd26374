#include "ui/frmPelnor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "platform/Twips.h"
#include "platform/win32/HighContrast.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowGeometry.h"
#include "platform/win32/WindowShell.h"
#include "registration/RegistrationRun.h"
#include "ui/BuildSettings.h"
#include "ui/Commands.h"
#include "ui/Homepage.h"
#include "ui/Layout.h"
#include "ui/MessagePump.h"
#include "ui/PaintColour.h"
#include "ui/resources/ResourceIds.h"

namespace pelnor {

namespace {

const wchar_t kWindowClass[] = L"frmPelnor";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;
constexpr float kClientWidth = 7140;
constexpr float kClientHeight = 4425;

struct FontDesign {
    const wchar_t* face;
    float points;
    bool underline;
};
const FontDesign kList1Font{L"MS Sans Serif", 9.75f, false};
const FontDesign kLblHomepageFont{L"MS Sans Serif", 8.25f, true};

struct ControlDesign {
    Control control;
    const wchar_t* windowClass;
    const wchar_t* caption;  // nullptr: the home-page address
    DWORD style;
    DWORD exStyle;
    Bounds bounds;  // twips, in the client area
};

// In the order of creation.
const ControlDesign kControls[] = {
    // Plain push buttons: neither is the default, so Enter in the list clicks
    // neither; Enter presses only the button that has the focus (the message
    // pump).
    {Control::Command2, L"BUTTON", L"Exit", WS_TABSTOP | BS_PUSHBUTTON, 0, kDesignCommand2},
    {Control::Command1, L"BUTTON", L"Register OCX", WS_TABSTOP | BS_PUSHBUTTON, 0, kDesignCommand1},
    // Not LBS_SORT: CheckList puts each entry at its place itself, far faster.
    {Control::List1, L"LISTBOX", L"",
     WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, kDesignList1},
    // Without SS_NOTIFY the globe lets clicks and the mouse pass to the window.
    {Control::ImgHomepage, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE, 0, kDesignImgHomepage},
    // SS_NOTIFY: the label takes clicks, and the mouse too, for its cursor.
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

}  // namespace

frmPelnor::frmPelnor(FileSystem& files, Servers& servers, Shell& shell, System& system, RunLog* log)
    : strHomepage(kHomepage), files_(files), servers_(servers), shell_(shell), system_(system), log_(log) {}

frmPelnor::~frmPelnor() {
    if (hwnd_ == nullptr) return;
    // Start-up failed with the window still there. It goes without running
    // this object's handlers, and without the WM_QUIT of WM_DESTROY that
    // would close the failure report at once.
    List1_.Release();
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    HWND window = std::exchange(hwnd_, nullptr);
    List1_.Forget();
    ::DestroyWindow(window);
}

bool frmPelnor::PumpMessages(bool dropInput) {
    return pelnor::PumpMessages(*this, dropInput);
}

void frmPelnor::ShowWaitPointer(bool shown) {
    waitPointer_ = shown;
    // The pointer changes at once where it is, not at its next move.
    POINT at{};
    if (hwnd_ == nullptr || !::GetCursorPos(&at)) return;
    HWND under = ::WindowFromPoint(at);
    if (under == nullptr || (under != hwnd_ && !::IsChild(hwnd_, under))) return;
    const LRESULT hit = ::SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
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

    // Before the window: its smallest size follows List1's rows.
    CreateFonts();
    ChooseColours();

    RECT frame{0, 0, scale_.ToPixelsX(kClientWidth), scale_.ToPixelsY(kClientHeight)};
    if (!::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle)) {
        win32::ThrowLastError("AdjustWindowRectEx");
    }
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Made where it is shown, centred on the screen: moving it afterwards
    // would cost a round of window messages.
    const POINT place = CentredOnWorkArea(width, height);
    // WM_NCCREATE stores `this` with the window; see WindowProc.
    if (!::CreateWindowExW(kWindowExStyle, kWindowClass, win32::kApplicationTitle, kWindowStyle, place.x, place.y, width, height,
                           nullptr, nullptr, instance, this)) {
        win32::ThrowLastError("CreateWindowExW");
    }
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
    List1Font_ = MakeFont(kList1Font, scale_);
    lblHomepageFont_ = MakeFont(kLblHomepageFont, scale_);
    List1_.SetFont(List1Font_.Get());

    // The platform's dialog font: the message font that the user chose.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        messageFont_.Reset(::CreateFontIndirectW(&metrics.lfMessageFont));
    }
    dialogFont_ = messageFont_ ? messageFont_.Get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void frmPelnor::CreateControls(HINSTANCE instance) {
    for (const ControlDesign& design : kControls) {
        const RECT place = scale_.ToPixels(design.bounds);
        const wchar_t* caption = design.caption != nullptr ? design.caption : win32::AsWide(strHomepage);
        HWND control = ::CreateWindowExW(
            design.exStyle, design.windowClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | design.style,
            place.left, place.top, place.right - place.left, place.bottom - place.top, hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(design.control))), instance, nullptr);
        if (control == nullptr) win32::ThrowLastError("CreateWindowExW");
        HandleOf(controls_, design.control) = control;
    }

    for (const Control button : {Control::Command1, Control::Command2}) {
        ::SendMessageW(HandleOf(controls_, button), WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), FALSE);
    }

    List1_.Attach(HandleOf(controls_, Control::List1));

    lblHomepage_ = HandleOf(controls_, Control::lblHomepage);
    ::SendMessageW(lblHomepage_, WM_SETFONT, reinterpret_cast<WPARAM>(lblHomepageFont_.Get()), FALSE);

    // At its natural size (cx and cy 0), never stretched to the DPI.
    HANDLE globe = ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_GLOBE), IMAGE_ICON, 0, 0, LR_SHARED);
    if (globe == nullptr) win32::ThrowLastError("LoadImageW(IDI_GLOBE)");
    ::SendMessageW(HandleOf(controls_, Control::ImgHomepage), STM_SETICON, reinterpret_cast<WPARAM>(globe), 0);

    ArrangeTabOrder();
}

void frmPelnor::ArrangeTabOrder() {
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
        HWND window = HandleOf(controls_, control);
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
    LayOut(false);
    List1_.TakeInput();
    // Focus cues stay hidden until the keyboard is used (see the message
    // pump), as Windows has them by default. Wine's prefix asks for them
    // always, which put a focus rectangle on the first entry at every start.
    ::SendMessageW(hwnd_, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    if (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOW || showCommand == SW_SHOWDEFAULT) {
        // Nothing of the window reaches the screen before all of it is
        // painted. A layered window that has no attributes yet is kept off
        // the screen but paints, so it is shown and painted as one, in one
        // pass: under Wine, painting while the window is being shown goes a
        // slow way. Dropping the style makes it an ordinary window again,
        // which then appears with what it painted.
        // Not kept: shown plainly and painted at once, it is mapped before its
        // controls have painted (black for a few frames); made opaque with
        // SetLayeredWindowAttributes instead of dropping the style, Wine
        // paints it all a second time; the controls painted through
        // WM_PRINTCLIENT into one device context leave the static controls
        // and a strip of List1 unpainted under Wine.
        const LONG_PTR exStyle = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
        ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOREDRAW);
        // Becoming the active window has painted the frame; a window shown
        // behind another one has not.
        const UINT frame = ::GetActiveWindow() == hwnd_ ? 0 : RDW_FRAME;
        ::RedrawWindow(hwnd_, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | frame | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
        // Under Wine most of what was painted has gone out already, piece by
        // piece as each control began to draw, to a screen window that is
        // not shown yet; the last piece is held back and would reach the
        // screen first, alone. Going idle for a moment sends it out too, so
        // that the first thing on the screen is the whole window, drawn when
        // the screen asks for it.
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
        // Wine sends those pieces to the X server on its drawing connection
        // and shows the window on another one, so a busy X server could show
        // the window first and then draw the pieces into it one by one (a
        // frame of the list alone, or of the buttons alone). Reading a pixel
        // of the screen goes over the drawing connection and waits for its
        // answer, which comes only after every piece sent before it.
        if (HDC screen = ::GetDC(nullptr)) {
            ::GetPixel(screen, 0, 0);
            ::ReleaseDC(nullptr, screen);
        }
        ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, exStyle);
    } else {
        ::ShowWindow(hwnd_, showCommand);
    }
    ::UpdateWindow(hwnd_);
    ::SetFocus(List1_.Handle());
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
    const LRESULT result = Guarded(window, [&] { return self->HandleMessage(message, wParam, lParam); });
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->controls_.fill(nullptr);
        self->List1_.Forget();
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
            ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : List1_.Handle());
            return 0;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam));
            return 0;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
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
        case WM_UPDATEUISTATE:
            // For the window and every control; Wine's default handling
            // does not pass it on to List1.
            ::DefWindowProcW(hwnd_, message, wParam, lParam);
            if (List1_.Handle() != nullptr) ::SendMessageW(List1_.Handle(), message, wParam, lParam);
            return 0;
        case WM_CTLCOLORLISTBOX:
            return List1_.OnCtlColor(reinterpret_cast<HDC>(wParam));
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_SYSCOLORCHANGE:
            OnColourSchemeChange();
            return 0;
        case WM_SETTINGCHANGE:
            if (wParam == SPI_SETHIGHCONTRAST) OnColourSchemeChange();
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_CLOSE:
            if (FormQueryClose(stage_)) ::DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// --- Handlers -------------------------------------------------------------

void frmPelnor::OnActivate(WORD state) {
    if (state == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
    } else {
        ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : List1_.Handle());
    }
}

void frmPelnor::OnSize(UINT state) {
    // The first WM_SIZE comes while the window is being made, before its
    // controls exist.
    if (List1_.Handle() == nullptr) return;
    LayOut(state == SIZE_MINIMIZED);
}

void frmPelnor::LayOut(bool minimised) {
    const WindowSize size{win32::OuterWidth(hwnd_, scale_), win32::OuterHeight(hwnd_, scale_), minimised};
    const auto list = ListBoundsFor(size);
    if (!list) return;
    HWND List1 = HandleOf(controls_, Control::List1);
    win32::SetControlBounds(hwnd_, List1, *list, scale_);
    // The list may not take the size asked for; what it took places the rest.
    for (const Placement& placement : FollowerBoundsFor(win32::ControlBounds(hwnd_, List1, scale_))) {
        win32::SetControlBounds(hwnd_, HandleOf(controls_, placement.control), placement.bounds, scale_);
    }
}

void frmPelnor::OnGetMinMaxInfo(MINMAXINFO& limits) const {
    const float rowHeight = scale_.FromPixelsY(List1_.RowHeight());
    const float listBorder = scale_.FromPixelsY(2 * ::GetSystemMetrics(SM_CYEDGE));
    const WindowSize smallest = MinimumWindowSize(rowHeight, listBorder);
    limits.ptMinTrackSize.x = PixelsHolding(smallest.width, scale_.DpiX());
    limits.ptMinTrackSize.y = PixelsHolding(smallest.height, scale_.DpiY());
}

void frmPelnor::OnCommand(int id, int code) {
    switch (id) {
        case kIdCommand1:
            if (code == BN_CLICKED) {
                Command1Click(stage_, shell_, RunSeams{List1_, files_, servers_, system_, log_}, strAppDir, strSysDir,
                              kBuiltServerTimeoutMs);
            }
            break;
        case kIdCommand2:
            if (code == BN_CLICKED) Command2Click(stage_, shell_);
            break;
        case kIdLblHomepage:
            // The second click of a double click is a click too.
            if (code == STN_CLICKED || code == STN_DBLCLK) {
                lblHomepageClick(system_, reinterpret_cast<std::uintptr_t>(hwnd_), strHomepage);
            }
            break;
        default:
            break;
    }
}

bool frmPelnor::OnSetCursor(HWND over, int hitTest) {
    if (waitPointer_) {
        // Over the whole window, frame and disabled parts included: it takes
        // no input until the run is over.
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return true;
    }
    if (over != lblHomepage_ || hitTest != HTCLIENT) return false;
    // Loaded when first needed, not at start-up: each image loaded costs a
    // few round trips to the window server.
    if (handCursor_ == nullptr) {
        handCursor_ = static_cast<HCURSOR>(
            ::LoadImageW(instance_, MAKEINTRESOURCEW(IDC_HAND_POINTER), IMAGE_CURSOR, 0, 0, LR_SHARED));
        if (handCursor_ == nullptr) win32::ThrowLastError("LoadImageW(IDC_HAND_POINTER)");
    }
    ::SetCursor(handCursor_);
    return true;
}

void frmPelnor::OnDestroy() {
    // Closing the only window ends the program.
    ::PostQuitMessage(0);
}

// --- List1 draws through its owner -----------------------------------------

void frmPelnor::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    if (item.CtlID == kIdList1) List1_.OnMeasureItem(item);
}

void frmPelnor::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID == kIdList1) List1_.OnDrawItem(item);
}

LRESULT frmPelnor::OnCtlColorStatic(HDC dc, HWND control) {
    if (control != lblHomepage_) {
        return ::DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                reinterpret_cast<LPARAM>(control));
    }
    ::SetTextColor(dc, ColourOf(paints_.link));
    ::SetBkColor(dc, ColourOf(paints_.linkBack));
    ::SetBkMode(dc, OPAQUE);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(static_cast<int>(paints_.linkBack.system)));
}

// --- Colours ----------------------------------------------------------------

void frmPelnor::ChooseColours() {
    paints_ = ChoosePaints(win32::IsHighContrastOn());
    List1_.SetPaints(paints_);
}

void frmPelnor::OnColourSchemeChange() {
    ChooseColours();
    // The common controls learn of the new colours from their parent.
    for (HWND control : controls_) {
        if (control != nullptr) ::SendMessageW(control, WM_SYSCOLORCHANGE, 0, 0);
    }
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

}  // namespace pelnor
