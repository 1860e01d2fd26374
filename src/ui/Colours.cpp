#include "ui/Colours.h"

namespace pelnor {

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kPureBlue = 0x00FF0000;

}  // namespace

WindowPaints ChoosePaints(bool highContrast) {
    WindowPaints paints{
        Paint::Fixed(kWhite),
        Paint::Fixed(kBlack),
        // The selection is drawn in the system's colours either way.
        Paint::Of(SystemColour::Highlight),
        Paint::Of(SystemColour::HighlightText),
        Paint::Fixed(kPureBlue),
        Paint::Of(SystemColour::ButtonFace),
    };
    if (highContrast) {
        paints.listBack = Paint::Of(SystemColour::Window);
        paints.listText = Paint::Of(SystemColour::WindowText);
        paints.link = Paint::Of(SystemColour::HotLight);
    }
    return paints;
}

}  // namespace pelnor
