#pragma once

#include <cmath>

namespace pelnor {

// A control's place relative to the window's inner area, in twips.
struct Bounds {
    float left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A twip is 1/1440 inch, so a pixel is 1440 / DPI twips: 15 only at 96 DPI.
inline constexpr float kTwipsPerInch = 1440.0f;

// Rounds to the nearest pixel, halves away from zero, so that a negative
// position (a control pushed left of the client area) rounds like a positive one.
inline int TwipsToPixels(float twips, int dpi) {
    return static_cast<int>(std::lround(twips * static_cast<float>(dpi) / kTwipsPerInch));
}

// Whole pixels that hold at least `twips`.
inline int PixelsHolding(float twips, int dpi) {
    return static_cast<int>(std::ceil(twips * static_cast<float>(dpi) / kTwipsPerInch));
}

// Exact, not rounded: at 144 DPI a pixel is 10 twips, at 120 DPI 12, and at an
// odd DPI the fraction is kept so a pixel read back converts to the same pixel.
inline float PixelsToTwips(int pixels, int dpi) {
    return static_cast<float>(pixels) * kTwipsPerInch / static_cast<float>(dpi);
}

}  // namespace pelnor
