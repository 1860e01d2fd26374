#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/Twips.h"
#include "platform/win32/ScreenScale.h"

namespace pelnor::win32 {

// The window's outer size, frame and title bar included, in twips.
float OuterWidth(HWND window, const ScreenScale& scale);
float OuterHeight(HWND window, const ScreenScale& scale);

// A control's place in its window's inner area, in twips.
Bounds ControlBounds(HWND window, HWND control, const ScreenScale& scale);
void SetControlBounds(HWND window, HWND control, const Bounds& bounds, const ScreenScale& scale);

// How many lines of message-box text fit on the work area of the screen that
// shows `window` (or of the main screen, for none), the box's frame, title
// bar, margins and button row left out.
std::int32_t MessageLineCapacity(HWND window);

}  // namespace pelnor::win32
