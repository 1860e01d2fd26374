/*
 * Reads the screen's dots per inch once, at construction, and converts lengths and rectangles with
 * them, each axis by its own value.
 */
#include "platform/win32/ScreenScale.h"

#include "platform/Twips.h"
#include "platform/win32/UniqueHandle.h"

namespace pelnor::win32 {

ScreenScale::ScreenScale() {
    const UniqueWindowDC screen(nullptr);
    // Without a device context both axes keep their default of 96.
    if (!screen) return;
    const int dpiX = ::GetDeviceCaps(screen.Get(), LOGPIXELSX);
    const int dpiY = ::GetDeviceCaps(screen.Get(), LOGPIXELSY);
    // Each axis falls back to 96 by itself, so neither value can become zero or negative.
    if (dpiX > 0) dpiX_ = dpiX;
    if (dpiY > 0) dpiY_ = dpiY;
}

int ScreenScale::ToPixelsX(float twips) const noexcept { return TwipsToPixels(twips, dpiX_); }
int ScreenScale::ToPixelsY(float twips) const noexcept { return TwipsToPixels(twips, dpiY_); }
float ScreenScale::FromPixelsX(int pixels) const noexcept { return PixelsToTwips(pixels, dpiX_); }
float ScreenScale::FromPixelsY(int pixels) const noexcept { return PixelsToTwips(pixels, dpiY_); }

// A point is 20 twips.
int ScreenScale::PointsToPixelsY(float points) const noexcept { return ToPixelsY(points * 20.0f); }

RECT ScreenScale::ToPixels(const Bounds& bounds) const noexcept {
    const int left = ToPixelsX(bounds.left);
    const int top = ToPixelsY(bounds.top);
    // Edges are rounded, not sizes, so that controls placed edge to edge in
    // twips also meet in pixels.
    return RECT{left, top, ToPixelsX(bounds.left + bounds.width), ToPixelsY(bounds.top + bounds.height)};
}

// Width and height come from the pixel difference, not from two converted edges: at 96 dpi, left
// 10 and right 110 give a left of 150 twips and a width of 1500.
Bounds ScreenScale::FromPixels(const RECT& rect) const noexcept {
    return Bounds{FromPixelsX(rect.left), FromPixelsY(rect.top), FromPixelsX(rect.right - rect.left),
                  FromPixelsY(rect.bottom - rect.top)};
}

}  // namespace pelnor::win32
