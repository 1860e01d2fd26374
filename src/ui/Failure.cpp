#include "ui/Failure.h"

#include <string>

#include "platform/PlatformError.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowShell.h"

namespace pelnor {

namespace {

constexpr UINT kExitFailure = 1;

}  // namespace

void ReportFailure(const std::exception& failure, HWND owner) noexcept {
    try {
        Text text = win32::ToText(std::string(failure.what()));
        if (const auto* platformError = dynamic_cast<const PlatformError*>(&failure)) {
            if (!platformError->Message().empty()) text += u"\n\n" + platformError->Message();
        }
        ::MessageBoxW(owner, win32::AsWide(text), win32::kApplicationTitle, MB_OK | MB_ICONHAND | MB_SETFOREGROUND);
    } catch (...) {
        ::MessageBoxW(owner, L"Pelnor has to stop after an error.", win32::kApplicationTitle, MB_OK | MB_ICONHAND);
    }
}

void EndAfterFailure(const std::exception& failure, HWND window) noexcept {
    // A handler that fails again while the report is open must not stack up
    // further reports.
    static bool reporting = false;
    if (!reporting) {
        reporting = true;
        ReportFailure(failure, window != nullptr && ::IsWindowVisible(window) ? window : nullptr);
    }
    ::ExitProcess(kExitFailure);
}

}  // namespace pelnor
