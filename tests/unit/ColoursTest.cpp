/*
 * Compares both results of ChoosePaints, for high contrast off and on, with one table of expected
 * paints. The test calls it once for each setting, then walks the table and reads the same field
 * from both results through the row's member pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ui/Colours.h"

namespace pelnor {
namespace {

// Windows colour values hold blue in the highest of the three colour bytes and red in the lowest,
// so 0x00FF0000 is blue.
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kPureBlue = 0x00FF0000;

struct PaintCase {
    const char* role;
    Paint WindowPaints::*member;
    Paint off;
    Paint on;
};

// A field of WindowPaints without a row here goes unchecked.
const PaintCase kPaintCases[] = {
    {"list background", &WindowPaints::listBack, Paint::Fixed(kWhite), Paint::Of(SystemColour::Window)},
    {"list text", &WindowPaints::listText, Paint::Fixed(kBlack), Paint::Of(SystemColour::WindowText)},
    // The selection follows the system either way.
    {"selection", &WindowPaints::selectedBack, Paint::Of(SystemColour::Highlight), Paint::Of(SystemColour::Highlight)},
    {"selected text", &WindowPaints::selectedText, Paint::Of(SystemColour::HighlightText),
     Paint::Of(SystemColour::HighlightText)},
    {"link", &WindowPaints::link, Paint::Fixed(kPureBlue), Paint::Of(SystemColour::HotLight)},
    {"link background", &WindowPaints::linkBack, Paint::Of(SystemColour::ButtonFace),
     Paint::Of(SystemColour::ButtonFace)},
};

TEST(ChoosePaints, DesignColoursOffAndTheSchemesOn) {
    const WindowPaints off = ChoosePaints(false);
    const WindowPaints on = ChoosePaints(true);
    for (const PaintCase& c : kPaintCases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(off.*c.member, c.off);
        EXPECT_EQ(on.*c.member, c.on);
        // With high contrast on, nothing keeps a colour of its own.
        EXPECT_TRUE((on.*c.member).isSystem);
    }
}

}  // namespace
}  // namespace pelnor
