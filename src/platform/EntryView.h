#pragma once

namespace pelnor {

// The first entry that a list showing `rows` whole entries from `top` is to
// show so that the entry at `index` is in full view: `top` itself when it is
// in view already, so that the view moves only when it must, and by as little
// as it can.
int TopIndexShowing(int index, int top, int rows);

// The same, unless the entry at `keep` would then be out of view: `top` then.
int TopIndexShowing(int index, int keep, int top, int rows);

}  // namespace pelnor
