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
    const int wanted = TopIndexShowing(index, top, rows);
    return keep >= wanted && keep < wanted + std::max(rows, 1) ? wanted : top;
}

}  // namespace pelnor
