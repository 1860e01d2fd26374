#include "platform/win32/BoundFunctions.h"

#include <objbase.h>

#include <string>

#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

namespace {

// GetProcAddress gives a generic function pointer; going through void(*)()
// is the cast that GCC accepts without a function-type warning.
template <typename Function>
Function As(FARPROC procedure) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(procedure));
}

std::string ToAnsi(const Text& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, AsWide(text), length, nullptr, 0, nullptr, nullptr);
    if (bytes == 0) ThrowLastError("WideCharToMultiByte");
    std::string ansi(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, AsWide(text), length, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

Text FromAnsi(const std::string& ansi) {
    if (ansi.empty()) return {};
    const int length = static_cast<int>(ansi.size());
    const int characters = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    if (characters == 0) ThrowLastError("MultiByteToWideChar");
    Text text(static_cast<std::size_t>(characters), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, AsWide(text), characters);
    return text;
}

}  // namespace

void RestrictDllSearch() {
    // Bound by name: a static import would keep the program from loading at
    // all on a Windows 7 without the update that added the function.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDllDirectories = As<SetDefaultDllDirectoriesFunction>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"));
    if (setDefaultDllDirectories == nullptr) ThrowLastError("GetProcAddress(SetDefaultDllDirectories)");
    if (!setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) ThrowLastError("SetDefaultDllDirectories");
}

void DisableInputMethod() noexcept {
    // Bound by name: imm32 is no import of ours. The module stays loaded for
    // good, since the setting lives in it.
    using ImmDisableImeFunction = BOOL(WINAPI*)(DWORD);
    HMODULE imm32 = ::LoadLibraryExW(L"imm32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (imm32 == nullptr) return;
    if (const auto disable = As<ImmDisableImeFunction>(::GetProcAddress(imm32, "ImmDisableIME"))) {
        disable(static_cast<DWORD>(-1));  // every thread of the process
    }
}

FARPROC BoundFunctions::Bind(UniqueModule& module, const wchar_t* library, const char* name) {
    if (!module) {
        module.Reset(::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!module) ThrowLastError("LoadLibraryExW");
    }
    const FARPROC procedure = ::GetProcAddress(module.Get(), name);
    if (procedure == nullptr) ThrowLastError((std::string("GetProcAddress(") + name + ")").c_str());
    return procedure;
}

void BoundFunctions::InitCommonControls() {
    if (initCommonControls_ == nullptr) {
        initCommonControls_ = Bind(comctl32_, L"comctl32.dll", "InitCommonControls");
        // The buttons' first paint loads msimg32 by name. Under Wine every
        // load by name looks in the program's folder first, and in a folder of
        // thousands of components that miss costs a scan of it; once loaded
        // from the system folder here, it is found among the loaded modules.
        // Only a matter of speed, so a failure is left to that load.
        msimg32_.Reset(::LoadLibraryExW(L"msimg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    }
    As<void(WINAPI*)()>(initCommonControls_)();
}

std::uint32_t BoundFunctions::GetSystemDirectoryA(Text& buffer, std::uint32_t size) {
    if (getSystemDirectoryA_ == nullptr) {
        getSystemDirectoryA_ = Bind(kernel32_, L"kernel32.dll", "GetSystemDirectoryA");
    }
    std::string ansi = ToAnsi(buffer);
    // The function may write all `size` bytes, however short the text was.
    if (ansi.size() < size) ansi.resize(size, '\0');
    const UINT count = As<UINT(WINAPI*)(LPSTR, UINT)>(getSystemDirectoryA_)(ansi.data(), size);
    buffer = FromAnsi(ansi);
    return count;
}

bool BoundFunctions::IsProcessElevated() {
    using OpenProcessTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
    using GetTokenInformationFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    const auto openProcessToken = As<OpenProcessTokenFunction>(Bind(advapi32_, L"advapi32.dll", "OpenProcessToken"));
    const auto getTokenInformation =
        As<GetTokenInformationFunction>(Bind(advapi32_, L"advapi32.dll", "GetTokenInformation"));
    UniqueHandle token;
    if (!openProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) ThrowLastError("OpenProcessToken");
    // Before elevation existed the class is unknown and the query fails.
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!getTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
        ThrowLastError("GetTokenInformation");
    }
    return elevation.TokenIsElevated != 0;
}

std::uint16_t NativeMachineOfOlderWindows() {
    // Bound by name like the rest: IsWow64Process came with Windows XP SP2.
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64Process = As<IsWow64ProcessFunction>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process"));
    BOOL wow64 = FALSE;
    if (isWow64Process != nullptr && !isWow64Process(::GetCurrentProcess(), &wow64)) {
        ThrowLastError("IsWow64Process");
    }
    if (!wow64) return IMAGE_FILE_MACHINE_I386;
    SYSTEM_INFO info{};
    ::GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_INTEL: return IMAGE_FILE_MACHINE_I386;
        case PROCESSOR_ARCHITECTURE_AMD64: return IMAGE_FILE_MACHINE_AMD64;
        case PROCESSOR_ARCHITECTURE_IA64: return IMAGE_FILE_MACHINE_IA64;
        case 12: return 0xAA64;  // PROCESSOR_ARCHITECTURE_ARM64, IMAGE_FILE_MACHINE_ARM64
        default: ThrowError("GetNativeSystemInfo", ERROR_NOT_SUPPORTED);
    }
}

std::uint16_t BoundFunctions::GetNativeMachine() {
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const auto isWow64Process2 = As<IsWow64Process2Function>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2"));
    if (isWow64Process2 == nullptr) return NativeMachineOfOlderWindows();
    USHORT process = 0, native = 0;
    if (!isWow64Process2(::GetCurrentProcess(), &process, &native)) ThrowLastError("IsWow64Process2");
    return native;
}

void BoundFunctions::InitialiseCom() {
    if (comInitialised_) return;
    comInitialised_ = true;
    // ShellExecute may hand the address to a shell extension, which needs COM
    // on this thread. It mostly does without, so a failure here is no reason
    // not to try.
    ole32_.Reset(::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!ole32_) return;
    using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
    if (const auto coInitializeEx = As<CoInitializeExFunction>(::GetProcAddress(ole32_.Get(), "CoInitializeEx"))) {
        coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    }
}

std::intptr_t BoundFunctions::ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                           const Text& parameters, const Text& directory, int showCommand) {
    InitialiseCom();
    if (shellExecuteA_ == nullptr) shellExecuteA_ = Bind(shell32_, L"shell32.dll", "ShellExecuteA");
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    // Empty texts go in as "" rather than NULL, as the callers ask.
    const HINSTANCE result = As<ShellExecuteFunction>(shellExecuteA_)(
        reinterpret_cast<HWND>(window), ToAnsi(operation).c_str(), ToAnsi(file).c_str(),
        ToAnsi(parameters).c_str(), ToAnsi(directory).c_str(), showCommand);
    return reinterpret_cast<std::intptr_t>(result);
}

}  // namespace pelnor::win32
