#pragma once

#include <array>
#include <optional>

#include "platform/Twips.h"
#include "ui/ControlIds.h"

namespace pelnor {

// The design geometry of frmPelnor's controls, in twips from the top-left
// corner of the client area.
inline constexpr Bounds kDesignList1{50, 50, 7000, 3270};
inline constexpr Bounds kDesignCommand1{5100, 3480, 1935, 375};
inline constexpr Bounds kDesignCommand2{60, 3480, 1935, 375};
inline constexpr Bounds kDesignLblHomepage{400, 4080, 2775, 255};
inline constexpr Bounds kDesignImgHomepage{120, 4080, 240, 240};

// The list gets the outer size less these, which keeps room for the frame, the
// margins and the rows below it; so they are also the smallest outer size that
// is laid out, where the list's width or height reaches 0.
inline constexpr float kLayoutMinWidth = 350;
inline constexpr float kLayoutMinHeight = 1500;

// The window when it was resized: its outer size in twips, frame and title bar
// included, and whether it is minimised (a minimised window still reports a
// size, which is not the one to lay out).
struct WindowSize {
    float width = 0;
    float height = 0;
    bool minimised = false;
};

struct Placement {
    Control control;
    Bounds bounds;
};

using FollowerPlacements = std::array<Placement, 4>;

// The layout runs in two steps because the list need not take the size it is
// given (whole pixels, and a list box may snap its height to whole rows); the
// controls below and beside it follow the bounds it reports:
//
//   if (const auto list = ListBoundsFor(size)) {
//       SetControlBounds(Control::List1, *list);
//       for (const Placement& p : FollowerBoundsFor(GetControlBounds(Control::List1)))
//           SetControlBounds(p.control, p.bounds);
//   }

// The list shows at least this many whole entries, enough to follow a run.
inline constexpr int kMinimumListRows = 4;
// "Register OCX" keeps at least this much room to "Exit", as "Exit" keeps to
// the window's left edge.
inline constexpr float kMinimumButtonGap = kDesignCommand2.left;

// The smallest outer size, in twips, that the window may take: "Register OCX"
// then lies kMinimumButtonGap right of "Exit", and the list shows
// kMinimumListRows entries of `rowHeight` inside its border of `listBorder`
// (both edges together). Nothing overlaps there and, with a frame no wider
// than the gaps the layout leaves, everything lies inside the window.
WindowSize MinimumWindowSize(float rowHeight, float listBorder);

// Step one: the bounds to request for List1, or nothing when the layout is to
// be skipped (minimised, or smaller than kLayoutMinWidth x kLayoutMinHeight).
std::optional<Bounds> ListBoundsFor(const WindowSize& window);

// Step two: Command1, Command2, lblHomepage and ImgHomepage, in that order,
// placed from the list's bounds as the list reports them.
FollowerPlacements FollowerBoundsFor(const Bounds& reportedList);

}  // namespace pelnor
