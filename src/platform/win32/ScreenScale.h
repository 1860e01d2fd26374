#pragma once

#include <windows.h>

#include "platform/Twips.h"

namespace pelnor::win32 {

// Converts between twips (1/1440 inch) and pixels at the screen's real
// resolution, which is 96 dots per inch only at the default setting.
class ScreenScale {
public:
    ScreenScale();

    int DpiX() const noexcept { return dpiX_; }
    int DpiY() const noexcept { return dpiY_; }

    int ToPixelsX(float twips) const noexcept;
    int ToPixelsY(float twips) const noexcept;
    float FromPixelsX(int pixels) const noexcept;
    float FromPixelsY(int pixels) const noexcept;

    // A font's character height in points (1/72 inch) as pixels, for
    // LOGFONT's lfHeight (which wants it negative).
    int PointsToPixelsY(float points) const noexcept;

    RECT ToPixels(const Bounds& bounds) const noexcept;
    Bounds FromPixels(const RECT& rect) const noexcept;

private:
    int dpiX_ = 96;
    int dpiY_ = 96;
};

}  // namespace pelnor::win32
