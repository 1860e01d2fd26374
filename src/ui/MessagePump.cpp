#include "ui/MessagePump.h"

#include "platform/win32/Win32Error.h"

namespace pelnor {

namespace {

bool IsInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Tab and Shift+Tab between the window's controls; true when it was one.
bool MoveFocusOnTab(HWND window, const MSG& message) {
    // Not IsDialogMessage: the dialog manager makes a push button that gets
    // the focus the default button, so that Enter in the list clicks it too,
    // and turns Esc into a command. Here Tab only moves the focus, in the
    // z-order of the Tab stops.
    if (window == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
    HWND focus = ::GetFocus();
    if (focus == nullptr || (focus != window && !::IsChild(window, focus))) return false;
    const BOOL backwards = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (HWND next = ::GetNextDlgTabItem(window, focus == window ? nullptr : focus, backwards)) ::SetFocus(next);
    return true;
}

// Enter on a focused push button presses it; true when it did. Only a push
// button that has the focus: Enter in the list stays nobody's click, and no
// button is the default. A held key presses once.
bool PressFocusedButtonOnEnter(const win32::WindowHost& host, const MSG& message) {
    constexpr LPARAM kRepeated = 1 << 30;
    if (host.Window() == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
    HWND focus = ::GetFocus();
    if (focus == nullptr || !::IsChild(host.Window(), focus)) return false;
    constexpr LRESULT kPushButton = DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON;
    if ((::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & kPushButton) == 0) return false;
    if ((message.lParam & kRepeated) == 0) ::SendMessageW(focus, BM_CLICK, 0, 0);
    return true;
}

// A key shows the focus cues that are hidden until the keyboard is used.
void ShowFocusCuesOnKey(HWND window, const MSG& message) {
    if (window == nullptr || (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)) return;
    ::SendMessageW(window, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void Dispatch(const win32::WindowHost& host, MSG& message) {
    ShowFocusCuesOnKey(host.Window(), message);
    if (MoveFocusOnTab(host.Window(), message) || PressFocusedButtonOnEnter(host, message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

}  // namespace

bool PumpMessages(const win32::WindowHost& host, bool dropInput) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (dropInput && IsInputMessage(message.message)) continue;
        Dispatch(host, message);
    }
    return true;
}

int RunMessageLoop(const win32::WindowHost& host) {
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) win32::ThrowLastError("GetMessageW");
        Dispatch(host, message);
    }
}

}  // namespace pelnor
