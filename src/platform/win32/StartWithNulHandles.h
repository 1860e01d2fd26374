#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/UniqueHandle.h"

namespace pelnor::win32 {

struct StartedProcess {
    UniqueHandle process;  // empty when the start failed
    DWORD id = 0;
    DWORD error = 0;  // why it failed, taken at the failing call
};

// The list of the only handles that a started program inherits.
class HandleListAttribute {
public:
    HandleListAttribute(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                         nullptr, nullptr)) {
            const DWORD code = ::GetLastError();
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
            ::SetLastError(code);
        }
    }
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;
    ~HandleListAttribute() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }

    // nullptr when it could not be made; the thread's last error says why.
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts a program with the NUL device as its standard input and output.
// Under Wine a child would otherwise write to the Unix stdout of this
// program and hold a pipe on it open. The NUL handles are the only handles
// it inherits, whatever other handles of this program are inheritable, so a
// program left running holds nothing of this one open. Without a process the
// result carries the failing call's error code: the destructors that run on
// the way out may change the thread's last error.
inline StartedProcess StartWithNulHandles(const wchar_t* application, std::wstring commandLine,
                                          const wchar_t* folder, DWORD creationFlags, const WORD* showState) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueFile nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul) return StartedProcess{UniqueHandle(), 0, ::GetLastError()};
    HANDLE inherited = nul.Get();
    const HandleListAttribute handleList(&inherited, 1);
    if (handleList.Get() == nullptr) return StartedProcess{UniqueHandle(), 0, ::GetLastError()};

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    if (showState != nullptr) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = *showState;
    }
    startup.StartupInfo.hStdInput = nul.Get();
    startup.StartupInfo.hStdOutput = nul.Get();
    startup.StartupInfo.hStdError = nul.Get();
    startup.lpAttributeList = handleList.Get();

    // CreateProcessW may write into the command line.
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE,
                          creationFlags | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder, &startup.StartupInfo,
                          &started)) {
        return StartedProcess{UniqueHandle(), 0, ::GetLastError()};
    }
    UniqueHandle thread(started.hThread);
    return StartedProcess{UniqueHandle(started.hProcess), started.dwProcessId};
}

}  // namespace pelnor::win32
