#pragma once

#include <cstdint>
#include <string>

#include "platform/PlatformError.h"

namespace pelnor {

// A count or code in decimal digits, for the program's messages.
inline Text DecimalText(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return Text(digits.begin(), digits.end());
}

// A code in eight hexadecimal digits, capitals, without a prefix.
inline Text HexText(std::uint32_t number) {
    Text digits(8, u'0');
    for (int place = 7; place >= 0; --place, number >>= 4) {
        digits[static_cast<std::size_t>(place)] = u"0123456789ABCDEF"[number & 0xF];
    }
    return digits;
}

}  // namespace pelnor
