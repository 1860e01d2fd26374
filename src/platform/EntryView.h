#pragma once

namespace pelnor {

// The first entry that a list showing `rows` whole entries from `top` is to
// show so that the entry at `index` is in full view: `top` itself when it is
// in view already, so that the view moves only when it must, and by as little
// as it can.
int TopIndexShowing(int index, int top, int rows);

// The same, keeping the entry at `keep` in view as well where both fit, with
// the view then as far down as they allow, so that it moves again as late as
// it can. Where they do not both fit, the later of the two is shown.
int TopIndexShowing(int index, int keep, int top, int rows);

}  // namespace pelnor
