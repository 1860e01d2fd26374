// The benchmark's launcher and timer: a console program that runs in the same
// Wine prefix as its target, starts it and watches its windows from outside.
//
//   launcher startup  <exe> <class> [entries [args]]  time to the window
//                                              being shown (with List1 holding
//                                              `entries`; "-" checks nothing)
//                                              and answering messages
//   launcher register <exe> <class> [entries [args]]  then a posted click on
//                                              Command1, timed until a
//                                              message box appears
//   launcher silent   <exe> <class> [- [args]] time to the program's end,
//                                              which must show neither its
//                                              window nor a message box
//   launcher refuse   <exe> <class>            expects a message box and no
//                                              window; closes the box and
//                                              waits for the program to end
//   launcher order    <folder>                 in which order FindNextFileW
//                                              gives the folder's "*.OCX"
//                                              names, measured against the
//                                              list's order
//
// `args` is handed to the started program after its quoted name.
// Results go to stdout as key=value lines; the exit code is 0 when the
// expected moment was seen, 1 otherwise (with error=...). Times are from just
// before CreateProcessW, measured with QueryPerformanceCounter.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "ui/ControlIds.h"
#include "platform/win32/StartWithNulHandles.h"
#include "platform/win32/UniqueHandle.h"

namespace {

using pelnor::win32::UniqueFind;
using pelnor::win32::UniqueHandle;

constexpr DWORD kTimeoutMs = 600000;
constexpr DWORD kExitWaitMs = 20000;
constexpr UINT kMessageWaitMs = 5000;

class Clock {
public:
    Clock() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    double ElapsedMs() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - start_.QuadPart) * 1000.0 / static_cast<double>(frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

// The started program; it is ended, if still running, when the launcher is
// done with it, so that no run leaves one behind.
struct Target {
    UniqueHandle process;
    DWORD id = 0;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (!process) return;
        if (WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 0);
        WaitForSingleObject(process.Get(), kExitWaitMs);
    }
};

// The target's top-level windows that matter: its main window, by class, and
// a visible message box.
struct Windows {
    DWORD processId = 0;
    const wchar_t* mainClass = nullptr;
    HWND main = nullptr;
    HWND box = nullptr;
};

bool HasClass(HWND window, const wchar_t* name) {
    wchar_t className[64];
    return GetClassNameW(window, className, 64) > 0 && wcscmp(className, name) == 0;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    auto& found = *reinterpret_cast<Windows*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != found.processId) return TRUE;
    if (!found.main && HasClass(window, found.mainClass)) found.main = window;
    if (!found.box && HasClass(window, L"#32770") && IsWindowVisible(window)) found.box = window;
    return TRUE;
}

Windows FindWindows(const Target& target, const wchar_t* mainClass) {
    Windows found;
    found.processId = target.id;
    found.mainClass = mainClass;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK AppendStaticText(HWND child, LPARAM context) {
    if (!HasClass(child, L"Static")) return TRUE;
    wchar_t text[1024];
    if (GetWindowTextW(child, text, 1024) > 0) {
        auto& all = *reinterpret_cast<std::wstring*>(context);
        if (!all.empty()) all += L' ';
        all += text;
    }
    return TRUE;
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(box, AppendStaticText, reinterpret_cast<LPARAM>(&text));
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n') c = L' ';
    return text;
}

// The entry count of List1, whichever list control it is; -1 while unknown.
long EntryCount(HWND main) {
    HWND list = GetDlgItem(main, pelnor::kIdList1);
    if (!list) return -1;
    const UINT message = HasClass(list, L"SysListView32") ? 0x1004u /* LVM_GETITEMCOUNT */ : LB_GETCOUNT;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(list, message, 0, 0, SMTO_NORMAL, kMessageWaitMs, &count)) return -1;
    return static_cast<long>(count);
}

bool Answers(HWND window) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &ignored) != 0;
}

void PrintText(const char* key, const std::wstring& text) {
    char utf8[4096];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8,
                                           sizeof utf8 - 1, nullptr, nullptr);
    utf8[length > 0 ? length : 0] = '\0';
    std::printf("%s=%s\n", key, utf8);
}

// Reports a failure; gives the launcher's exit code for it.
int Fail(const char* what) {
    std::printf("error=%s\n", what);
    std::fflush(stdout);
    return 1;
}

bool Start(const std::wstring& exe, const std::wstring& arguments, Target& target) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\') + 1);
    pelnor::win32::StartedProcess started =
        pelnor::win32::StartWithNulHandles(exe.c_str(), commandLine, folder.c_str(), 0, nullptr);
    if (!started.process) return false;
    target.process = std::move(started.process);
    target.id = started.id;
    return true;
}

bool HasEnded(const Target& target) {
    return WaitForSingleObject(target.process.Get(), 0) == WAIT_OBJECT_0;
}

void PrintExitCode(const Target& target) {
    DWORD code = 0;
    GetExitCodeProcess(target.process.Get(), &code);
    std::printf("exit_code=%lu\n", static_cast<unsigned long>(code));
}

void PrintMemory(const Target& target) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(target.process.Get(), &counters, sizeof counters)) {
        std::printf("peak_ws_kb=%lu\n", static_cast<unsigned long>(counters.PeakWorkingSetSize / 1024));
        std::printf("peak_private_kb=%lu\n", static_cast<unsigned long>(counters.PeakPagefileUsage / 1024));
    }
}

// Polls the target's windows every millisecond until `check` gives the window
// awaited, or a failure that it has reported itself (`failed`). The program
// ending first, or the time running out, fails too.
template <typename Check>
HWND Watch(const Target& target, const Clock& clock, const wchar_t* mainClass, const std::string& awaited,
           Check check) {
    while (clock.ElapsedMs() < kTimeoutMs) {
        bool failed = false;
        if (HWND window = check(FindWindows(target, mainClass), failed)) return window;
        if (failed) return nullptr;
        if (HasEnded(target)) {
            PrintExitCode(target);
            Fail(("the program ended before " + awaited).c_str());
            return nullptr;
        }
        Sleep(1);
    }
    Fail(("timed out waiting for " + awaited).c_str());
    return nullptr;
}

// Waits until the main window is shown, List1 holds `entries` (when given)
// and the window answers a message; prints the moments on the way.
HWND WaitUntilReady(const Target& target, const Clock& clock, const wchar_t* mainClass, long entries) {
    bool created = false;
    bool visible = false;
    return Watch(target, clock, mainClass, "its window was ready", [&](const Windows& found, bool& failed) -> HWND {
        if (found.box) {
            PrintText("message", BoxText(found.box));
            Fail("message box instead of the window");
            failed = true;
            return nullptr;
        }
        if (!found.main) return nullptr;
        if (!created) {
            created = true;
            std::printf("created_ms=%.2f\n", clock.ElapsedMs());
        }
        if (!IsWindowVisible(found.main)) return nullptr;
        if (!visible) {
            visible = true;
            std::printf("visible_ms=%.2f\n", clock.ElapsedMs());
        }
        if (entries >= 0 && EntryCount(found.main) != entries) return nullptr;
        if (!Answers(found.main)) return nullptr;
        std::printf("ready_ms=%.2f\n", clock.ElapsedMs());
        if (entries >= 0) std::printf("entries=%ld\n", entries);
        return found.main;
    });
}

// Waits for a visible message box of the target. With `windowForbidden`, its
// main window being shown first is a failure too.
HWND WaitForBox(const Target& target, const Clock& clock, const wchar_t* mainClass, bool windowForbidden) {
    return Watch(target, clock, mainClass, "a message box", [&](const Windows& found, bool& failed) -> HWND {
        if (windowForbidden && found.main && IsWindowVisible(found.main)) {
            Fail("the window was shown");
            failed = true;
            return nullptr;
        }
        return found.box;
    });
}

int Startup(const std::wstring& exe, const wchar_t* mainClass, long entries, const std::wstring& arguments) {
    Target target;
    const Clock clock;
    if (!Start(exe, arguments, target)) return Fail("CreateProcessW");
    const bool ready = WaitUntilReady(target, clock, mainClass, entries) != nullptr;
    if (ready) {
        // Lets the first paint finish, so that its memory counts too.
        Sleep(100);
        PrintMemory(target);
    }
    return ready ? 0 : 1;
}

int Register(const std::wstring& exe, const wchar_t* mainClass, long entries, const std::wstring& arguments) {
    Target target;
    const Clock startClock;
    if (!Start(exe, arguments, target)) return Fail("CreateProcessW");
    HWND main = WaitUntilReady(target, startClock, mainClass, entries);
    if (!main) return 1;
    HWND button = GetDlgItem(main, pelnor::kIdCommand1);
    if (!button) return Fail("no Command1");
    // Posted, not sent: the click runs until the modal box, which would block a sender.
    const Clock runClock;
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = WaitForBox(target, runClock, mainClass, false);
    if (box) {
        std::printf("run_ms=%.2f\n", runClock.ElapsedMs());
        PrintText("message", BoxText(box));
        PrintMemory(target);
    }
    return box ? 0 : 1;
}

int Silent(const std::wstring& exe, const wchar_t* mainClass, const std::wstring& arguments) {
    Target target;
    const Clock clock;
    if (!Start(exe, arguments, target)) return Fail("CreateProcessW");
    for (;;) {
        const Windows found = FindWindows(target, mainClass);
        if (found.main || found.box) {
            if (found.box) PrintText("message", BoxText(found.box));
            return Fail("a window was made");
        }
        if (HasEnded(target)) break;
        if (clock.ElapsedMs() >= kTimeoutMs) return Fail("timed out waiting for the program's end");
        Sleep(1);
    }
    std::printf("run_ms=%.2f\n", clock.ElapsedMs());
    PrintExitCode(target);
    return 0;
}

int Refuse(const std::wstring& exe, const wchar_t* mainClass) {
    Target target;
    const Clock clock;
    if (!Start(exe, {}, target)) return Fail("CreateProcessW");
    HWND box = WaitForBox(target, clock, mainClass, true);
    if (!box) return 1;
    std::printf("message_ms=%.2f\n", clock.ElapsedMs());
    PrintText("message", BoxText(box));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const bool ended = WaitForSingleObject(target.process.Get(), kExitWaitMs) == WAIT_OBJECT_0;
    std::printf("ended=%s\n", ended ? "yes" : "no");
    if (ended) PrintExitCode(target);
    return ended ? 0 : Fail("the program did not end after its message");
}

// The list's order: by text, letter case ignored, as CompareStringW sees it.
int CompareAsList(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

// "list" when every name follows the one before in the list's order,
// "reverse" when every one precedes it, "mixed" otherwise.
int ListingOrder(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW((folder + L"\\*.OCX").c_str(), &data));
    if (!find) return Fail("FindFirstFileW");
    long names = 0;
    bool ascending = true;
    bool descending = true;
    std::wstring previous;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring name = data.cFileName;
        if (names++ > 0) {
            const int order = CompareAsList(previous, name);
            if (order >= 0) ascending = false;
            if (order <= 0) descending = false;
        }
        previous = name;
    } while (FindNextFileW(find.Get(), &data));
    std::printf("names=%ld\n", names);
    std::printf("order=%s\n", ascending ? "list" : descending ? "reverse" : "mixed");
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring mode = args && count > 1 ? args[1] : L"";
    if (!args || (mode == L"order" ? count != 3 : count < 4)) {
        std::fputs("usage: launcher startup|register|silent|refuse <exe> <window class> [entries [args]]\n"
                   "       launcher order <folder>\n",
                   stderr);
        return 2;
    }
    const std::wstring exe = args[2];
    const wchar_t* mainClass = count > 3 ? args[3] : L"";
    const bool entriesGiven = count > 4 && std::wcscmp(args[4], L"-") != 0;
    const long entries = entriesGiven ? std::wcstol(args[4], nullptr, 10) : -1;
    const std::wstring arguments = count > 5 ? args[5] : L"";
    int result = 2;
    if (mode == L"startup") result = Startup(exe, mainClass, entries, arguments);
    else if (mode == L"register") result = Register(exe, mainClass, entries, arguments);
    else if (mode == L"silent") result = Silent(exe, mainClass, arguments);
    else if (mode == L"refuse") result = Refuse(exe, mainClass);
    else if (mode == L"order") result = ListingOrder(exe);
    else std::fputs("unknown mode\n", stderr);
    std::fflush(stdout);
    LocalFree(args);
    return result;
}
