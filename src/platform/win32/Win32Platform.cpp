#include "platform/win32/Win32Platform.h"

#include <cwchar>

#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowGeometry.h"

namespace pelnor::win32 {

namespace {

const wchar_t kInstanceMutexName[] = L"Local\\Pelnor.SingleInstance";
const Text kApplicationTitle = u"Pelnor";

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

// --- System services ------------------------------------------------------

bool Win32Platform::IsPreviousInstanceRunning() {
    // The mutex stays open for the whole run; asking again must not find our
    // own mutex and take it for another copy's.
    if (instanceMutex_) return previousInstance_;
    instanceMutex_.Reset(::CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    if (!instanceMutex_) ThrowLastError("CreateMutexW");
    previousInstance_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
    return previousInstance_;
}

void Win32Platform::BringPreviousInstanceForward() {
    // The running copy's window is one of our own window's class. It may
    // still be starting, with no window shown yet; it then comes up in front
    // by itself.
    OtherWindowSearch search{};
    if (::GetClassNameW(RequireWindow("GetClassNameW"), search.className, OtherWindowSearch::kClassNameSize) == 0) {
        ThrowLastError("GetClassNameW");
    }
    ::EnumWindows(FindOtherWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return;
    if (::IsIconic(search.found)) ::ShowWindowAsync(search.found, SW_RESTORE);
    // A message box that it has open stays in front of it.
    HWND popup = ::GetLastActivePopup(search.found);
    if (!::SetForegroundWindow(popup != nullptr ? popup : search.found)) ThrowLastError("SetForegroundWindow");
}

Text Win32Platform::GetApplicationFolder() {
    Text path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, AsWide(path), size);
        if (length == 0) ThrowLastError("GetModuleFileNameW");
        if (length < size) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto cut = path.rfind(u'\\');
    if (cut == Text::npos) ThrowError("GetModuleFileNameW", ERROR_BAD_PATHNAME);
    // A drive's root keeps its "\": "C:" alone would mean that drive's
    // current folder.
    if (cut > 0 && path[cut - 1] == u':') return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

Text Win32Platform::GetApplicationTitle() {
    return kApplicationTitle;
}

Text Win32Platform::FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) {
    return listing_.First(pattern, attributeMask);
}

Text Win32Platform::NextMatchingFile() {
    return listing_.Next();
}

void Win32Platform::CopyFileTo(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) {
    copies_[destination] = CopyFileAtomically(source, destination, checked);
}

ProgramId Win32Platform::StartProgram(const Text& commandLine, int showState) {
    return processes_.Start(commandLine, showState);
}

std::optional<ProgramEnd> Win32Platform::WaitForFirstProgram(const std::vector<ProgramId>& programs,
                                                             std::uint32_t timeoutMs) {
    return processes_.WaitForFirst(programs, timeoutMs, host_);
}

std::uint64_t Win32Platform::ReadClock() {
    return ::GetTickCount64();
}

std::uint32_t Win32Platform::GetLogicalProcessorCount() {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    return std::max<DWORD>(system.dwNumberOfProcessors, 1);
}

int Win32Platform::ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) {
    // Before the window is shown the box stands alone: owned by a hidden
    // window it would get no taskbar button and could be lost behind others.
    HWND window = host_ != nullptr ? host_->Window() : nullptr;
    HWND owner = window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
    const Text& shownTitle = title.empty() ? kApplicationTitle : title;
    const int button = ::MessageBoxW(owner, AsWide(text), AsWide(shownTitle), style | MB_OK);
    if (button == 0) ThrowLastError("MessageBoxW");
    return button;
}

std::int32_t Win32Platform::GetMessageLineCapacity() {
    return MessageLineCapacity(host_ != nullptr ? host_->Window() : nullptr);
}

std::vector<std::uint8_t> Win32Platform::ReadFileBytes(const Text& path) {
    return ReadWholeFile(path);
}

void Win32Platform::DeleteFileAt(const Text& path) {
    const auto copy = copies_.find(path);
    if (copy == copies_.end()) ThrowError("DeleteFileAt", ERROR_ACCESS_DENIED);
    DeleteOwnFile(path, copy->second);
    copies_.erase(copy);
}

Text Win32Platform::GetWindowsFolder() {
    return WindowsFolder();
}

bool Win32Platform::IsProcessElevated() {
    return bound_.IsProcessElevated();
}

// --- The Windows functions bound by name -----------------------------------

void Win32Platform::InitCommonControls() {
    bound_.InitCommonControls();
}

std::uint32_t Win32Platform::GetSystemDirectoryA(Text& buffer, std::uint32_t size) {
    return bound_.GetSystemDirectoryA(buffer, size);
}

std::intptr_t Win32Platform::ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
                                           const Text& parameters, const Text& directory, int showCommand) {
    return bound_.ShellExecuteA(window, operation, file, parameters, directory, showCommand);
}

// --- Window runtime -------------------------------------------------------

WindowHost& Win32Platform::Host(const char* operation) const {
    if (host_ == nullptr) ThrowError(operation, ERROR_INVALID_WINDOW_HANDLE);
    return *host_;
}

HWND Win32Platform::RequireWindow(const char* operation) const {
    HWND window = Host(operation).Window();
    if (window == nullptr) ThrowError(operation, ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

void Win32Platform::ProcessPendingMessages() {
    if (host_ != nullptr) host_->PumpMessages(false);
}

void Win32Platform::AnswerMessages() {
    processes_.AnswerMessages(host_);
}

void Win32Platform::AddEntry(const Text& text) { List1().AddEntry(text); }
std::int16_t Win32Platform::GetEntryCount() { return List1().GetEntryCount(); }
Text Win32Platform::GetEntryText(std::int16_t index) { return List1().GetEntryText(index); }
void Win32Platform::SetEntryText(std::int16_t index, const Text& text) { List1().SetEntryText(index, text); }
bool Win32Platform::IsEntryTicked(std::int16_t index) { return List1().IsEntryTicked(index); }
void Win32Platform::SetEntryTicked(std::int16_t index, bool ticked) { List1().SetEntryTicked(index, ticked); }
std::int16_t Win32Platform::GetTickedCount() { return List1().GetTickedCount(); }
void Win32Platform::ScrollEntryIntoView(std::int16_t index, std::int16_t keep) {
    List1().ScrollEntryIntoView(index, keep);
}

void Win32Platform::ShowWaitPointer(bool shown) {
    WindowHost& host = Host("ShowWaitPointer");
    host.ShowWaitPointer(shown);
    // Held for the whole run rather than blocked and freed for each wait:
    // each block moves the focus away and back, which repaints its control.
    processes_.HoldInput(shown ? host.Window() : nullptr);
}

std::uintptr_t Win32Platform::GetWindowHandle() {
    return reinterpret_cast<std::uintptr_t>(RequireWindow("GetWindowHandle"));
}

float Win32Platform::GetWindowWidth() {
    return OuterWidth(RequireWindow("GetWindowRect"), host_->Scale());
}

float Win32Platform::GetWindowHeight() {
    return OuterHeight(RequireWindow("GetWindowRect"), host_->Scale());
}

Bounds Win32Platform::GetControlBounds(Control control) {
    return ControlBounds(RequireWindow("GetWindowRect"), host_->ControlWindow(control), host_->Scale());
}

void Win32Platform::SetControlBounds(Control control, const Bounds& bounds) {
    win32::SetControlBounds(RequireWindow("MoveWindow"), host_->ControlWindow(control), bounds, host_->Scale());
}

void Win32Platform::UnloadWindow() {
    if (!::DestroyWindow(RequireWindow("DestroyWindow"))) ThrowLastError("DestroyWindow");
}

void Win32Platform::EndProgram(int exitStatus) {
    ::ExitProcess(static_cast<UINT>(exitStatus));
}

}  // namespace pelnor::win32
