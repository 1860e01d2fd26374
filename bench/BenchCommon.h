#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/win32/UniqueHandle.h"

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

// Calls `take` with the name of each file of the program's folder that Pelnor
// lists: "*.OCX", neither a folder nor hidden nor a system file.
template <typename Take>
void ForEachComponentFile(Take take) {
    WIN32_FIND_DATAW data;
    pelnor::win32::UniqueFind find(FindFirstFileW((OwnFolder() + L"*.OCX").c_str(), &data));
    if (!find) return;
    do {
        const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if ((data.dwFileAttributes & skipped) == 0 && HasOcxExtension(data.cFileName)) take(data.cFileName);
    } while (FindNextFileW(find.Get(), &data));
}

// What follows the program's own name on its command line, without the
// blanks before it; the launcher quotes that name.
inline std::wstring ProgramArgument() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        line = wcschr(line + 1, L'"');
        line = line ? line + 1 : L"";
    } else {
        while (*line && *line != L' ') ++line;
    }
    while (*line == L' ') ++line;
    return line;
}

// As Pelnor does it: without an input method, the first focus does not load
// COM, which under Wine searches the program's folder for each DLL.
inline void DisableInputMethod() {
    HMODULE imm32 = LoadLibraryExW(L"imm32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!imm32) return;
    using ImmDisableImeFunction = BOOL(WINAPI*)(DWORD);
    const auto disable = reinterpret_cast<ImmDisableImeFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(imm32, "ImmDisableIME")));
    if (disable) disable(static_cast<DWORD>(-1));
}

// Pelnor's first steps: DLLs from the system folder only, no input method,
// and the version-6 common controls that the manifest asks for, with
// comctl32 bound from the system folder at run time and kept in `comctl`.
inline bool StartAsPelnorDoes(pelnor::win32::UniqueModule& comctl) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    DisableInputMethod();
    comctl.Reset(LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!comctl) return false;
    const auto initCommonControls = reinterpret_cast<void(WINAPI*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(comctl.Get(), "InitCommonControls")));
    if (!initCommonControls) return false;
    initCommonControls();
    return true;
}

// The end of every window procedure here: closing the window ends the program.
inline LRESULT DefaultMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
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

// What B1, B1full and B1ctl start with: Pelnor's first steps, then the main
// window. comctl32 stays loaded while the value lives, like the controls that
// need it; when a step fails, `window` is null and `exitCode` names the step.
struct BaselineStart {
    pelnor::win32::UniqueModule comctl;
    HWND window = nullptr;
    int exitCode = 0;
};

inline BaselineStart StartBaseline(HINSTANCE instance, const wchar_t* className, WNDPROC windowProc) {
    BaselineStart start;
    if (!StartAsPelnorDoes(start.comctl)) {
        start.exitCode = 2;
    } else {
        start.window = CreateMainWindow(instance, className, windowProc);
        if (!start.window) start.exitCode = 3;
    }
    return start;
}

inline int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

inline int ShowAndRun(HWND window, int showCommand) {
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return RunMessageLoop();
}

}  // namespace pelnor::bench
