// B2: the least a registration run can cost. A window with a button of
// Pelnor's id; its click starts the system's regsvr32.exe silently, by full
// path, once per "*.OCX" file of its own folder, waits for them all and then
// shows a message box. The launcher times both programs from the same click
// to the same kind of box. How many servers run at once is its argument:
//   all   every server started at once (the default)
//   cap   Pelnor's cap for this machine
//   pool  Pelnor's cap, each server started on a thread of its own, as
//         Pelnor starts them, so that the starts overlap
//   N     at most N at a time (1: one after another)
//   silent  every server started at once, at start, with no window; the
//         program ends when they all have
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "ui/ControlIds.h"
#include "platform/win32/UniqueHandle.h"
#include "registration/RegistrationRun.h"

namespace {

using pelnor::win32::UniqueFind;
using pelnor::win32::UniqueHandle;

std::vector<std::wstring> g_names;
std::wstring g_sysDir;
std::size_t g_cap = 0;  // 0: no cap
bool g_ownThreads = false;
LONG g_nextName = 0;

std::vector<std::wstring> ComponentNames() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW((pelnor::bench::OwnFolder() + L"*.OCX").c_str(), &data));
    if (!find) return names;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && pelnor::bench::HasOcxExtension(data.cFileName))
            names.emplace_back(data.cFileName);
    } while (FindNextFileW(find.Get(), &data));
    return names;
}

UniqueHandle StartServer(const std::wstring& name) {
    std::wstring commandLine = L"\"" + g_sysDir + L"regsvr32.exe\" /s \"" + g_sysDir + name + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, g_sysDir.c_str(),
                        &startup, &process))
        return UniqueHandle();
    UniqueHandle thread(process.hThread);
    return UniqueHandle(process.hProcess);
}

// Keeps up to the cap running and starts the next as soon as one ends.
// Beyond what one wait can watch, it waits for the oldest.
void RegisterAll() {
    std::vector<UniqueHandle> running;
    std::size_t next = 0;
    while (next < g_names.size() || !running.empty()) {
        while (next < g_names.size() && (g_cap == 0 || running.size() < g_cap)) {
            UniqueHandle server = StartServer(g_names[next++]);
            if (server) running.push_back(std::move(server));
        }
        if (running.empty()) continue;
        std::size_t ended = 0;
        if (running.size() <= MAXIMUM_WAIT_OBJECTS) {
            HANDLE handles[MAXIMUM_WAIT_OBJECTS];
            for (std::size_t i = 0; i < running.size(); ++i) handles[i] = running[i].Get();
            const DWORD result =
                WaitForMultipleObjects(static_cast<DWORD>(running.size()), handles, FALSE, INFINITE);
            if (result >= WAIT_OBJECT_0 + running.size()) break;
            ended = result - WAIT_OBJECT_0;
        } else if (WaitForSingleObject(running.front().Get(), INFINITE) != WAIT_OBJECT_0) {
            break;
        }
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
    }
}

// One of `g_cap` threads: starts the next server and waits for its end,
// until no name is left.
DWORD WINAPI StartOneByOne(void*) {
    for (;;) {
        const LONG next = InterlockedIncrement(&g_nextName) - 1;
        if (next >= static_cast<LONG>(g_names.size())) return 0;
        UniqueHandle server = StartServer(g_names[static_cast<std::size_t>(next)]);
        if (server) WaitForSingleObject(server.Get(), INFINITE);
    }
}

void RegisterOnOwnThreads() {
    std::vector<UniqueHandle> threads;
    for (std::size_t i = 0; i < g_cap; ++i) {
        UniqueHandle thread(CreateThread(nullptr, 0, StartOneByOne, nullptr, 0, nullptr));
        if (thread) threads.push_back(std::move(thread));
    }
    for (const UniqueHandle& thread : threads) WaitForSingleObject(thread.Get(), INFINITE);
}

std::size_t CapOf(const std::wstring& argument) {
    if (argument.empty() || argument == L"all" || argument == L"silent") return 0;
    if (argument == L"cap" || argument == L"pool") {
        SYSTEM_INFO system = {};
        GetSystemInfo(&system);
        return pelnor::RunningServerCap(system.dwNumberOfProcessors);
    }
    const long count = std::wcstol(argument.c_str(), nullptr, 10);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == pelnor::kIdCommand1 && HIWORD(wParam) == BN_CLICKED) {
            if (g_ownThreads) {
                RegisterOnOwnThreads();
            } else {
                RegisterAll();
            }
            MessageBoxW(window, L"All servers have ended.", L"B2", MB_OK | MB_ICONINFORMATION);
            DestroyWindow(window);
        }
        return 0;
    }
    return pelnor::bench::DefaultMessage(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t sysDir[MAX_PATH];
    const UINT length = GetSystemDirectoryW(sysDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    g_sysDir.assign(sysDir, length);
    if (g_sysDir.back() != L'\\') g_sysDir += L'\\';
    g_names = ComponentNames();
    const std::wstring argument = pelnor::bench::ProgramArgument();
    g_cap = CapOf(argument);
    g_ownThreads = argument == L"pool";
    if (argument == L"silent") {
        RegisterAll();
        return 0;
    }

    HWND window = pelnor::bench::CreateMainWindow(instance, L"PelnorBenchB2", WindowProc);
    if (!window) return 3;
    CreateWindowExW(0, L"BUTTON", L"Register OCX", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 16, 16, 160, 32, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(pelnor::kIdCommand1)), instance, nullptr);
    return pelnor::bench::ShowAndRun(window, showCommand);
}
