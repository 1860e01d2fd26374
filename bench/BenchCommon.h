#pragma once

#include <windows.h>

#include <string>

namespace pelnor::bench {

// The folder of the running program's file, ending in "\". The baselines look
// where Pelnor looks: in their own folder, into which the benchmark copies them.
inline std::wstring OwnFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Same filter as Pelnor's: the 8.3 alias also matches "*.OCX", so the long
// name's own extension decides.
inline bool HasOcxExtension(const wchar_t* name) {
    const std::wstring text(name);
    return text.size() >= 4 && CompareStringOrdinal(text.c_str() + text.size() - 4, 4, L".ocx", 4, TRUE) == CSTR_EQUAL;
}

// A plain hidden top-level window of its own class; the launcher finds it by
// that class.
inline HWND CreateMainWindow(HINSTANCE instance, const wchar_t* className, WNDPROC windowProc) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    if (!RegisterClassW(&windowClass)) return nullptr;
    return CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480, 360,
                           nullptr, nullptr, instance, nullptr);
}

inline int ShowAndRun(HWND window, int showCommand) {
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace pelnor::bench
