#include "platform/win32/WindowGeometry.h"

#include <algorithm>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Error.h"

namespace pelnor::win32 {

std::int32_t MessageLineCapacity(HWND window) {
    HMONITOR monitor = window != nullptr ? ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                                         : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO monitorInfo{};
    monitorInfo.cbSize = sizeof(monitorInfo);
    if (!::GetMonitorInfoW(monitor, &monitorInfo)) ThrowLastError("GetMonitorInfoW");
    const int workHeight = monitorInfo.rcWork.bottom - monitorInfo.rcWork.top;

    // The box writes its text in the message font.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        ThrowLastError("SystemParametersInfoW");
    }
    const UniqueFont font(::CreateFontIndirectW(&metrics.lfMessageFont));
    if (!font) ThrowLastError("CreateFontIndirectW");
    const UniqueWindowDC screen(nullptr);
    if (!screen) ThrowLastError("GetDC");
    TEXTMETRICW text{};
    {
        const ScopedSelection select(screen.Get(), font.Get());
        if (!::GetTextMetricsW(screen.Get(), &text)) ThrowLastError("GetTextMetricsW");
    }
    const int lineHeight = std::max<int>(text.tmHeight + text.tmExternalLeading, 1);
    // Besides its text the box has its frame and title bar, the margins
    // around the text and the row with the OK button: about five lines.
    const int frame = ::GetSystemMetrics(SM_CYCAPTION) + 2 * ::GetSystemMetrics(SM_CYFIXEDFRAME);
    return std::max(workHeight - frame - 5 * lineHeight, 0) / lineHeight;
}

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
