#pragma once

#include "platform/PlatformError.h"

namespace pelnor {

// What a screen reader is given as an entry's name: its text with its mark,
// the tab that sets the mark apart on the screen dropped before the mark's
// own blank ("a.ocx\t Done" is "a.ocx Done"), any other tab read as a blank.
Text AccessibleName(const Text& entryText);

}  // namespace pelnor
