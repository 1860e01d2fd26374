#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/PlatformError.h"

namespace pelnor::win32 {

// On Windows wchar_t is UTF-16 too, so the program's text passes to the wide
// functions as it is.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t must be UTF-16");

inline const wchar_t* AsWide(const Text& text) noexcept {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline wchar_t* AsWide(Text& text) noexcept {
    return reinterpret_cast<wchar_t*>(text.data());
}

inline Text ToText(const wchar_t* characters, std::size_t length) {
    return Text(reinterpret_cast<const char16_t*>(characters), length);
}

inline Text ToText(const wchar_t* characters) {
    return ToText(characters, std::char_traits<wchar_t>::length(characters));
}

inline Text ToText(const std::string& ascii) {
    return Text(ascii.begin(), ascii.end());
}

}  // namespace pelnor::win32
