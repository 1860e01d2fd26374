#include "platform/win32/Win32Platform.h"

#include <cwchar>

#include "platform/win32/Win32Error.h"

namespace pelnor::win32 {

namespace {

const wchar_t kInstanceMutexName[] = L"Local\\Pelnor.SingleInstance";

// A search for the shown top-level window of another process that has the
// class named.
struct OtherWindowSearch {
    static constexpr int kClassNameSize = 256;
    wchar_t className[kClassNameSize];
    HWND found;
};

BOOL CALLBACK FindOtherWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<OtherWindowSearch*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[OtherWindowSearch::kClassNameSize];
    if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
        ::GetClassNameW(window, className, OtherWindowSearch::kClassNameSize) == 0 ||
        std::wcscmp(className, search.className) != 0) {
        return TRUE;
    }
    search.found = window;
    return FALSE;
}

}  // namespace

bool Win32System::IsPreviousInstanceRunning() {
    // The mutex stays open for the whole run; asking again must not find our
    // own mutex and take it for another copy's.
    if (instanceMutex_) return previousInstance_;
    instanceMutex_.Reset(::CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    if (!instanceMutex_) ThrowLastError("CreateMutexW");
    previousInstance_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
    return previousInstance_;
}

void Win32System::BringPreviousInstanceForward() {
    // The running copy's window is one of our own window's class. It may
    // still be starting, with no window shown yet; it then comes up in front
    // by itself.
    HWND window = host_ != nullptr ? host_->Window() : nullptr;
    if (window == nullptr) ThrowError("GetClassNameW", ERROR_INVALID_WINDOW_HANDLE);
    OtherWindowSearch search{};
    if (::GetClassNameW(window, search.className, OtherWindowSearch::kClassNameSize) == 0) {
        ThrowLastError("GetClassNameW");
    }
    ::EnumWindows(FindOtherWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return;
    if (::IsIconic(search.found)) ::ShowWindowAsync(search.found, SW_RESTORE);
    // A message box that it has open stays in front of it.
    HWND popup = ::GetLastActivePopup(search.found);
    if (!::SetForegroundWindow(popup != nullptr ? popup : search.found)) ThrowLastError("SetForegroundWindow");
}

}  // namespace pelnor::win32
