#pragma once

#include <cstdint>

namespace pelnor {

// The system colours that the window may draw in, with Windows' indexes for
// GetSysColor.
enum class SystemColour : int {
    Window = 5,          // COLOR_WINDOW
    WindowText = 8,      // COLOR_WINDOWTEXT
    Highlight = 13,      // COLOR_HIGHLIGHT
    HighlightText = 14,  // COLOR_HIGHLIGHTTEXT
    ButtonFace = 15,     // COLOR_BTNFACE
    HotLight = 26,       // COLOR_HOTLIGHT
};

// One colour of the window: a system colour, which follows the user's scheme,
// or the design's own value (0x00BBGGRR).
struct Paint {
    bool isSystem = false;
    SystemColour system = SystemColour::Window;
    std::uint32_t design = 0;

    static constexpr Paint Of(SystemColour colour) { return Paint{true, colour, 0}; }
    static constexpr Paint Fixed(std::uint32_t colour) { return Paint{false, SystemColour::Window, colour}; }
    friend bool operator==(const Paint&, const Paint&) = default;
};

// What List1 and the link are drawn in; the form is always in the button face.
struct WindowPaints {
    Paint listBack;
    Paint listText;
    Paint selectedBack;
    Paint selectedText;
    Paint link;
    Paint linkBack;
    friend bool operator==(const WindowPaints&, const WindowPaints&) = default;
};

// The design's colours, or with high contrast on the user's scheme for
// everything: the design's white list and pure blue link would keep their
// colours against a dark scheme, and the link would be hard to read.
WindowPaints ChoosePaints(bool highContrast);

}  // namespace pelnor
