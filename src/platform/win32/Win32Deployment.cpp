#include "platform/win32/Win32Deployment.h"

#include <windows.h>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

namespace {

template <typename Function>
Function Bound(const wchar_t* module, const char* name) {
    // Both modules are in every process; what they lack on an older Windows
    // is looked up rather than imported.
    HMODULE loaded = ::GetModuleHandleW(module);
    if (loaded == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(loaded, name)));
}

class AppendedFile final : public LogFile {
public:
    explicit AppendedFile(UniqueFile file) : file_(std::move(file)) {}

    void Append(const std::string& line) override {
        // Each line in one write: with append access only, the system puts
        // every write at the end, also between another process's writes.
        DWORD written = 0;
        if (!::WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
            ThrowLastError("WriteFile");
        }
        if (written != line.size()) ThrowError("WriteFile", ERROR_DISK_FULL);
    }

private:
    UniqueFile file_;
};

Text MachineName(USHORT machine) {
    switch (machine) {
        case IMAGE_FILE_MACHINE_I386: return u"x86";
        case IMAGE_FILE_MACHINE_AMD64: return u"x64";
        case 0xAA64: return u"ARM64";  // IMAGE_FILE_MACHINE_ARM64
        case IMAGE_FILE_MACHINE_ARMNT: return u"ARM";
        default: break;
    }
    return u"machine " + ToText(std::to_string(machine));
}

Text Number(unsigned long number) {
    return ToText(std::to_string(number));
}

}  // namespace

Text Win32Deployment::ReadCommandLine() {
    return ToText(::GetCommandLineW());
}

bool Win32Deployment::HasVisibleWindowStation() {
    // The process's station belongs to the system and is not closed here.
    HWINSTA station = ::GetProcessWindowStation();
    if (station == nullptr) ThrowLastError("GetProcessWindowStation");
    USEROBJECTFLAGS flags{};
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr)) {
        ThrowLastError("GetUserObjectInformationW");
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

Text Win32Deployment::GetTemporaryFolder() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) ThrowLastError("GetTempPathW");
    return ToText(path, length);
}

std::unique_ptr<LogFile> Win32Deployment::OpenLog(const Text& path) {
    UniqueFile file(::CreateFileW(AsWide(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowLastError("CreateFileW");
    return std::make_unique<AppendedFile>(std::move(file));
}

LocalTime Win32Deployment::ReadLocalTime() {
    // One reading of the clock, and the local time made from it, so that the
    // offset is exactly the one applied.
    FILETIME utc{}, local{};
    ::GetSystemTimeAsFileTime(&utc);
    if (!::FileTimeToLocalFileTime(&utc, &local)) local = utc;
    SYSTEMTIME shown{};
    ::FileTimeToSystemTime(&local, &shown);
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    constexpr long long kTicksPerMinute = 600000000;
    const long long offset = ticks(local) - ticks(utc);
    return LocalTime{shown.wYear, shown.wMonth, shown.wDay, shown.wHour, shown.wMinute, shown.wSecond,
                     shown.wMilliseconds,
                     static_cast<int>((offset + (offset < 0 ? -kTicksPerMinute : kTicksPerMinute) / 2) / kTicksPerMinute)};
}

Text Win32Deployment::DescribeSystem() {
    // GetVersionExW gives the version that the manifest admits, not the
    // system's own.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    Text version = u"version unknown";
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (const auto getVersion = Bound<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
        getVersion != nullptr && getVersion(&info) == 0) {
        version = Number(info.dwMajorVersion) + u"." + Number(info.dwMinorVersion) + u"." + Number(info.dwBuildNumber);
    }

    USHORT processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    USHORT nativeMachine = IMAGE_FILE_MACHINE_I386;
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const auto isWow64Process2 = Bound<IsWow64Process2Function>(L"kernel32.dll", "IsWow64Process2");
    if (isWow64Process2 == nullptr || !isWow64Process2(::GetCurrentProcess(), &processMachine, &nativeMachine)) {
        SYSTEM_INFO system{};
        ::GetNativeSystemInfo(&system);
        nativeMachine = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? IMAGE_FILE_MACHINE_AMD64
                                                                                        : IMAGE_FILE_MACHINE_I386;
        processMachine = nativeMachine == IMAGE_FILE_MACHINE_I386 ? IMAGE_FILE_MACHINE_UNKNOWN : IMAGE_FILE_MACHINE_I386;
    }
    // Pelnor itself is always a 32-bit x86 program.
    const USHORT ours = processMachine == IMAGE_FILE_MACHINE_UNKNOWN ? nativeMachine : processMachine;
    return version + u", " + MachineName(nativeMachine) + u" (Pelnor " + MachineName(ours) + u")";
}

}  // namespace pelnor::win32
