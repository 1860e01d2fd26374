#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/PlatformError.h"

namespace pelnor {

// The parts end to end, in one allocation: a message made of many parts
// costs one call rather than a temporary for each.
inline Text Joined(std::initializer_list<std::u16string_view> parts) {
    std::size_t size = 0;
    for (const auto part : parts) size += part.size();
    Text text;
    text.reserve(size);
    for (const auto part : parts) text.append(part);
    return text;
}

}  // namespace pelnor
