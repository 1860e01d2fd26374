#include "platform/EntryView.h"

#include <algorithm>

namespace pelnor {

int TopIndexShowing(int index, int top, int rows) {
    // A list too low for one whole entry still shows the one at its top.
    rows = std::max(rows, 1);
    if (index < top) return index;
    if (index >= top + rows) return index - rows + 1;
    return top;
}

int TopIndexShowing(int index, int keep, int top, int rows) {
    rows = std::max(rows, 1);
    if (index >= top && index < top + rows) return top;
    // The largest top that shows both, when they lie within one view.
    if (std::max(index, keep) - std::min(index, keep) < rows) return std::min(index, keep);
    return TopIndexShowing(std::max(index, keep), top, rows);
}

}  // namespace pelnor
