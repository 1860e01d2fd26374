#include "platform/win32/Win32Deployment.h"

#include <windows.h>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

namespace {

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

Text Win32Deployment::GetWindowsVersion() {
    // GetVersionExW gives the version that the manifest admits, not the
    // system's own; ntdll is in every process.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto getVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (getVersion == nullptr) ThrowLastError("GetProcAddress(RtlGetVersion)");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const LONG status = getVersion(&info);
    if (status != 0) ThrowError("RtlGetVersion", static_cast<DWORD>(status));
    return ToText(std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                  std::to_string(info.dwBuildNumber));
}

}  // namespace pelnor::win32
