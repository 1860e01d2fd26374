#include "ui/Failure.h"

#include <string>

#include "platform/PlatformError.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowShell.h"

namespace pelnor {

namespace {

constexpr int kExitFailure = 1;

std::function<int(const Text&)>& Recorder() {
    static std::function<int(const Text&)> record;
    return record;
}

}  // namespace

Text FailureText(const std::exception& failure) {
    Text text = win32::ToText(std::string(failure.what()));
    if (const auto* platformError = dynamic_cast<const PlatformError*>(&failure)) {
        if (!platformError->Message().empty()) text += u"\n\n" + platformError->Message();
    }
    return text;
}

void RecordFailuresWith(std::function<int(const Text& why)> record) {
    Recorder() = std::move(record);
}

void ReportFailure(const std::exception& failure, HWND owner) noexcept {
    try {
        ::MessageBoxW(owner, win32::AsWide(FailureText(failure)), win32::kApplicationTitle,
                      MB_OK | MB_ICONHAND | MB_SETFOREGROUND);
    } catch (...) {
        ::MessageBoxW(owner, L"Pelnor has to stop after an error.", win32::kApplicationTitle, MB_OK | MB_ICONHAND);
    }
}

void EndAfterFailure(const std::exception& failure, HWND window) noexcept {
    // A handler that fails again while the report is open must not stack up
    // further reports.
    static bool reporting = false;
    int exitCode = kExitFailure;
    if (!reporting) {
        reporting = true;
        try {
            if (Recorder()) exitCode = Recorder()(FailureText(failure));
        } catch (...) {
        }
        ReportFailure(failure, window != nullptr && ::IsWindowVisible(window) ? window : nullptr);
    }
    ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace pelnor
