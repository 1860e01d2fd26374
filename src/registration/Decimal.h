#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace pelnor {

// A count or code in decimal digits, for the program's messages.
inline Text DecimalText(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return Text(digits.begin(), digits.end());
}

}  // namespace pelnor
