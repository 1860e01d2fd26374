#pragma once

#include <windows.h>

#include "ui/Colours.h"

namespace pelnor {

static_assert(static_cast<int>(SystemColour::Window) == COLOR_WINDOW &&
              static_cast<int>(SystemColour::WindowText) == COLOR_WINDOWTEXT &&
              static_cast<int>(SystemColour::Highlight) == COLOR_HIGHLIGHT &&
              static_cast<int>(SystemColour::HighlightText) == COLOR_HIGHLIGHTTEXT &&
              static_cast<int>(SystemColour::ButtonFace) == COLOR_BTNFACE &&
              static_cast<int>(SystemColour::HotLight) == COLOR_HOTLIGHT);

// A paint's colour as it is now: a system colour as the user's scheme has it.
inline COLORREF ColourOf(const Paint& paint) {
    return paint.isSystem ? ::GetSysColor(static_cast<int>(paint.system)) : static_cast<COLORREF>(paint.design);
}

}  // namespace pelnor
