#pragma once

#include <windows.h>

namespace pelnor::win32 {

// Whether the user has turned high contrast on. A build that is to show the
// window in high contrast where the system cannot turn it on (Wine) is made
// with PELNOR_FORCE_HIGH_CONTRAST; only a test build is.
inline bool IsHighContrastOn() noexcept {
#ifdef PELNOR_FORCE_HIGH_CONTRAST
    return true;
#else
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof(setting);
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(setting), &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
#endif
}

}  // namespace pelnor::win32
