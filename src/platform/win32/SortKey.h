#pragma once

#include <string>
#include <string_view>

#include "platform/PlatformError.h"

namespace pelnor::win32 {

// One key per entry, compared bytewise, gives the order that CompareStringW
// with NORM_IGNORECASE gives, at a fraction of the cost per compare. The key
// is made in `key`, which is kept from call to call.
std::string_view SortKey(const Text& text, std::string& key);

}  // namespace pelnor::win32
