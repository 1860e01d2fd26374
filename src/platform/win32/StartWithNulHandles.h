#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/UniqueHandle.h"

namespace pelnor::win32 {

struct StartedProcess {
    UniqueHandle process;  // empty when the start failed
    DWORD id = 0;
};

// Starts a program with the NUL device as its standard input and output.
// Under Wine a child would otherwise write to the Unix stdout of this
// program and hold a pipe on it open. The NUL handles are the only
// inheritable handles opened, so inheriting passes nothing else on. Without
// a process the thread's last error says why.
inline StartedProcess StartWithNulHandles(const wchar_t* application, std::wstring commandLine,
                                          const wchar_t* folder, DWORD creationFlags, const WORD* showState) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueFile nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul) return {};

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (showState != nullptr) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = *showState;
    }
    startup.hStdInput = nul.Get();
    startup.hStdOutput = nul.Get();
    startup.hStdError = nul.Get();

    // CreateProcessW may write into the command line.
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE, creationFlags, nullptr, folder,
                          &startup, &started)) {
        return {};
    }
    UniqueHandle thread(started.hThread);
    return StartedProcess{UniqueHandle(started.hProcess), started.dwProcessId};
}

}  // namespace pelnor::win32
