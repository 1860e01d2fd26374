#include "platform/win32/WindowGeometry.h"

#include <algorithm>

#include "platform/win32/Win32Error.h"

namespace pelnor::win32 {

namespace {

RECT OuterRect(HWND window) {
    RECT rect{};
    if (!::GetWindowRect(window, &rect)) ThrowLastError("GetWindowRect");
    return rect;
}

// A control's rectangle in the window's client coordinates.
RECT ControlRect(HWND window, HWND control) {
    RECT rect = OuterRect(control);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

float OuterWidth(HWND window, const ScreenScale& scale) {
    const RECT rect = OuterRect(window);
    return scale.FromPixelsX(rect.right - rect.left);
}

float OuterHeight(HWND window, const ScreenScale& scale) {
    const RECT rect = OuterRect(window);
    return scale.FromPixelsY(rect.bottom - rect.top);
}

Bounds ControlBounds(HWND window, HWND control, const ScreenScale& scale) {
    return scale.FromPixels(ControlRect(window, control));
}

void SetControlBounds(HWND window, HWND control, const Bounds& bounds, const ScreenScale& scale) {
    RECT rect = scale.ToPixels(bounds);
    // A negative size shrinks the control to nothing rather than failing.
    rect.right = std::max(rect.left, rect.right);
    rect.bottom = std::max(rect.top, rect.bottom);
    // The first layout mostly finds the controls where they were made; a
    // move is a round trip to the window server even when nothing changes.
    const RECT current = ControlRect(window, control);
    if (::EqualRect(&rect, &current)) return;
    if (!::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE)) {
        ThrowLastError("MoveWindow");
    }
}

}  // namespace pelnor::win32
