#include "ui/Layout.h"

namespace pelnor {

namespace {

// From the list's bottom edge down to the buttons, and to the link row.
constexpr float kButtonGap = 100;
constexpr float kLinkGap = 700;
// "Register OCX" stays this far left of the list's right-hand end.
constexpr float kCommand1FromListWidth = 1900;

Bounds MovedTo(Bounds design, float left, float top) {
    design.left = left;
    design.top = top;
    return design;
}

}  // namespace

WindowSize MinimumWindowSize(float rowHeight, float listBorder) {
    // Command1's left edge is W - kLayoutMinWidth - kCommand1FromListWidth.
    const float exitRight = kDesignCommand2.left + kDesignCommand2.width;
    const float width = exitRight + kMinimumButtonGap + kLayoutMinWidth + kCommand1FromListWidth;
    const float height = kLayoutMinHeight + listBorder + kMinimumListRows * rowHeight;
    return WindowSize{width, height, false};
}

std::optional<Bounds> ListBoundsFor(const WindowSize& window) {
    // Written so that a NaN size is skipped too.
    if (window.minimised || !(window.width >= kLayoutMinWidth) || !(window.height >= kLayoutMinHeight)) {
        return std::nullopt;
    }
    return Bounds{kDesignList1.left, kDesignList1.top, window.width - kLayoutMinWidth,
                  window.height - kLayoutMinHeight};
}

FollowerPlacements FollowerBoundsFor(const Bounds& list) {
    const float listBottom = list.height + list.top;
    const float buttonTop = listBottom + kButtonGap;
    const float linkTop = listBottom + kLinkGap;
    return {{
        {Control::Command1, MovedTo(kDesignCommand1, list.width - kCommand1FromListWidth, buttonTop)},
        {Control::Command2, MovedTo(kDesignCommand2, kDesignCommand2.left, buttonTop)},
        {Control::lblHomepage, MovedTo(kDesignLblHomepage, kDesignLblHomepage.left, linkTop)},
        {Control::ImgHomepage, MovedTo(kDesignImgHomepage, kDesignImgHomepage.left, linkTop)},
    }};
}

}  // namespace pelnor
