#include "ui/AccessibleName.h"

namespace pelnor {

Text AccessibleName(const Text& entryText) {
    Text name;
    name.reserve(entryText.size());
    for (std::size_t at = 0; at < entryText.size(); ++at) {
        if (entryText[at] != u'\t') {
            name += entryText[at];
        } else if (at + 1 == entryText.size() || entryText[at + 1] != u' ') {
            name += u' ';
        }
    }
    return name;
}

}  // namespace pelnor
