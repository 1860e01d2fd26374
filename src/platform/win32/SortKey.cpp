#include "platform/win32/SortKey.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

std::string_view SortKey(const Text& text, std::string& key) {
    constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
    // Large enough for the key of any file name, so that one call does; a
    // longer text is measured first.
    key.resize(std::max<std::size_t>(key.capacity(), 1024));
    // With LCMAP_SORTKEY the destination is bytes, passed as wide characters.
    const auto map = [&] {
        return ::LCMapStringW(LOCALE_USER_DEFAULT, kFlags, AsWide(text), -1, reinterpret_cast<LPWSTR>(key.data()),
                              static_cast<int>(key.size()));
    };
    int bytes = map();
    if (bytes == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        const int needed = ::LCMapStringW(LOCALE_USER_DEFAULT, kFlags, AsWide(text), -1, nullptr, 0);
        if (needed > 0) {
            key.resize(static_cast<std::size_t>(needed));
            bytes = map();
        }
    }
    if (bytes == 0) ThrowLastError("LCMapStringW");
    return std::string_view(key).substr(0, static_cast<std::size_t>(bytes));
}

}  // namespace pelnor::win32
