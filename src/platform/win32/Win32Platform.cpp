#include "platform/win32/Win32Platform.h"

#include <objbase.h>

#include <algorithm>
#include <string_view>

#include "platform/FileMatch.h"
#include "platform/win32/CheckList.h"
#include "platform/win32/ControlIds.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

namespace {

const wchar_t kInstanceMutexName[] = L"Local\\Pelnor.SingleInstance";
const Text kApplicationTitle = u"Pelnor";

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

// The folder part of a path, with its "\", for files made next to it.
Text FolderOf(const Text& path) {
    const auto cut = path.rfind(u'\\');
    return cut == Text::npos ? Text(u".\\") : path.substr(0, cut + 1);
}

Text SystemFolderW() {
    wchar_t folder[MAX_PATH + 1];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) ThrowLastError("GetSystemDirectoryW");
    return ToText(folder, length);
}

// One key per entry, compared bytewise, gives the order that CompareStringW
// with NORM_IGNORECASE gives, at a fraction of the cost per compare. The key
// is made in `key`, which is kept from call to call.
std::string_view SortKey(const Text& text, std::string& key) {
    constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
    // Large enough for the key of any file name, so that one call does; a
    // longer text is measured first.
    key.resize(std::max<std::size_t>(key.capacity(), 1024));
    // With LCMAP_SORTKEY the destination is bytes, passed as wide characters.
    const auto map = [&] {
        return ::LCMapStringW(LOCALE_USER_DEFAULT, kFlags, AsWide(text), -1, reinterpret_cast<LPWSTR>(key.data()),
                              static_cast<int>(key.size()));
    };
    int bytes = map();
    if (bytes == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        const int needed = ::LCMapStringW(LOCALE_USER_DEFAULT, kFlags, AsWide(text), -1, nullptr, 0);
        if (needed > 0) {
            key.resize(static_cast<std::size_t>(needed));
            bytes = map();
        }
    }
    if (bytes == 0) ThrowLastError("LCMapStringW");
    return std::string_view(key).substr(0, static_cast<std::size_t>(bytes));
}

bool IsInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// A file made under a temporary name, deleted again unless it was kept.
class TemporaryFile {
public:
    explicit TemporaryFile(Text path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (path_.empty()) return;
        // The copy takes over the source's attributes; a read-only one could
        // not be deleted.
        ::SetFileAttributesW(AsWide(path_), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(AsWide(path_));
    }
    const wchar_t* Path() const { return AsWide(path_); }
    void Keep() { path_.clear(); }

private:
    Text path_;
};

// Holds a shown List1's redraw while an entry is replaced. Otherwise the list
// repaints every entry from there down and redraws its themed scroll bar in
// full, for the deletion and again for the insertion, though neither the
// count nor any other entry changes; afterwards the entry alone is repainted,
// or the whole list if it has scrolled meanwhile. The window's own switch is
// used (the default WM_SETREDRAW, which hides the window from painting), not
// the list's: the list, switched on again, redraws the whole scroll bar once
// more.
class EntryRedrawPause {
public:
    EntryRedrawPause(HWND list, int index)
        : list_(list), index_(index), paused_(::IsWindowVisible(list) != FALSE),
          top_(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)) {
        if (!paused_) return;
        // The switch drops what is waiting to be painted, so that goes first.
        ::UpdateWindow(list_);
        ::DefWindowProcW(list_, WM_SETREDRAW, FALSE, 0);
    }
    EntryRedrawPause(const EntryRedrawPause&) = delete;
    EntryRedrawPause& operator=(const EntryRedrawPause&) = delete;
    ~EntryRedrawPause() {
        if (!paused_) return;
        ::DefWindowProcW(list_, WM_SETREDRAW, TRUE, 0);
        if (::SendMessageW(list_, LB_GETTOPINDEX, 0, 0) != top_) {
            ::InvalidateRect(list_, nullptr, TRUE);
        } else {
            RedrawEntry(list_, index_);
        }
    }

private:
    HWND list_;
    int index_;
    bool paused_;
    LRESULT top_;
};

// The window takes no input while a started program is waited for, like the
// owner of a modal box; the focus comes back where it was.
class InputBlock {
public:
    explicit InputBlock(HWND window) : window_(window) {
        if (window_ == nullptr) return;
        focus_ = ::GetFocus();
        wasEnabled_ = !::EnableWindow(window_, FALSE);
    }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;
    ~InputBlock() {
        if (window_ == nullptr || !::IsWindow(window_)) return;
        if (wasEnabled_) ::EnableWindow(window_, TRUE);
        if (focus_ != nullptr && ::IsWindow(focus_)) ::SetFocus(focus_);
    }

private:
    HWND window_;
    HWND focus_ = nullptr;
    bool wasEnabled_ = false;
};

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
    // The load step asks whether anything matches and then lists from the
    // start again. The system reads the whole folder at the first call, which
    // in a large folder takes as long as the listing itself, so a listing
    // that has not moved on from its first name serves as the new one.
    if (listingUnmoved_ && listing_ && pattern == listingPattern_ && attributeMask == listingMask_) {
        return listingFirst_;
    }
    listingUnmoved_ = false;
    listing_.Reset();
    listingPattern_ = pattern;
    listingNamePattern_ = FileNamePart(pattern);
    listingMask_ = attributeMask;

    WIN32_FIND_DATAW data;
    listing_.Reset(::FindFirstFileW(AsWide(pattern), &data));
    if (!listing_) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {};
        ThrowError("FindFirstFileW", code);
    }
    listingFirst_ = ListedName(data);
    listingUnmoved_ = !listingFirst_.empty();
    return listingFirst_;
}

Text Win32Platform::NextMatchingFile() {
    listingUnmoved_ = false;
    WIN32_FIND_DATAW data;
    if (!AdvanceListing(data)) return {};
    return ListedName(data);
}

Text Win32Platform::ListedName(WIN32_FIND_DATAW& data) {
    // The system also matches 8.3 aliases and knows nothing of the mask, so
    // every raw result is checked again against the long name.
    do {
        Text name = ToText(data.cFileName);
        if (IsListedMatch(listingNamePattern_, name, data.dwFileAttributes, listingMask_)) return name;
    } while (AdvanceListing(data));
    return {};
}

bool Win32Platform::AdvanceListing(WIN32_FIND_DATAW& data) {
    if (!listing_) return false;
    if (::FindNextFileW(listing_.Get(), &data)) return true;
    const DWORD code = ::GetLastError();
    listing_.Reset();
    if (code == ERROR_NO_MORE_FILES) return false;
    ThrowError("FindNextFileW", code);
}

void Win32Platform::CopyFileTo(const Text& source, const Text& destination) {
    // A folder may change from here on: the next listing reads it afresh.
    listingUnmoved_ = false;
    // The copy is made under a unique name beside the destination and then
    // renamed: a failed copy (a full disk) never leaves a partial file under
    // the destination's name, and the rename never replaces a file.
    wchar_t temporaryPath[MAX_PATH];
    if (!::GetTempFileNameW(AsWide(FolderOf(destination)), L"pel", 0, temporaryPath)) {
        ThrowLastError("GetTempFileNameW");
    }
    TemporaryFile temporary(ToText(temporaryPath));
    if (!::CopyFileW(AsWide(source), temporary.Path(), FALSE)) ThrowLastError("CopyFileW");
    if (!::MoveFileExW(temporary.Path(), AsWide(destination), MOVEFILE_WRITE_THROUGH)) {
        ThrowLastError("MoveFileExW");
    }
    temporary.Keep();
}

ProgramId Win32Platform::StartProgram(const Text& commandLine, int showState) {
    listingUnmoved_ = false;  // the program may change a folder too
    // Under Wine a child would otherwise write to the Unix stdout of this
    // program and hold a pipe on it open. The NUL handles are the only
    // inheritable handles this program opens, so inheriting passes nothing
    // else on.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueFile nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul) ThrowLastError("CreateFileW(NUL)");

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = static_cast<WORD>(showState);
    startup.hStdInput = nul.Get();
    startup.hStdOutput = nul.Get();
    startup.hStdError = nul.Get();

    Text writableLine = commandLine;  // CreateProcessW may write into it
    const Text workingFolder = SystemFolderW();
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, AsWide(writableLine), nullptr, nullptr, TRUE, 0, nullptr, AsWide(workingFolder),
                          &startup, &started)) {
        ThrowLastError("CreateProcessW");
    }
    UniqueHandle thread(started.hThread);
    // The id stays unique while its process handle is held.
    programs_[started.dwProcessId] = UniqueHandle(started.hProcess);
    return started.dwProcessId;
}

std::optional<std::uint32_t> Win32Platform::WaitForProgram(ProgramId program, std::uint32_t timeoutMs) {
    const auto found = programs_.find(program);
    if (found == programs_.end()) ThrowError("WaitForProgram", ERROR_INVALID_HANDLE);
    HANDLE process = found->second.Get();

    const ULONGLONG start = ::GetTickCount64();
    InputBlock block(window_);
    bool pumping = true;
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG elapsed = ::GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        // After WM_QUIT the messages are left for the loop that ends on it.
        const DWORD result = pumping ? ::MsgWaitForMultipleObjectsEx(1, &process, remaining, QS_ALLINPUT,
                                                                     MWMO_INPUTAVAILABLE)
                                     : ::WaitForSingleObject(process, remaining);
        if (result == WAIT_OBJECT_0) break;
        if (result == WAIT_TIMEOUT) return std::nullopt;
        if (pumping && result == WAIT_OBJECT_0 + 1) {
            pumping = PumpMessages(true);
            continue;
        }
        ThrowLastError("MsgWaitForMultipleObjectsEx");
    }

    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process, &exitCode)) ThrowLastError("GetExitCodeProcess");
    // By id: a handler run during the wait may have changed the map.
    programs_.erase(program);
    return exitCode;
}

int Win32Platform::ShowMessageBox(const Text& text, std::uint32_t style, const Text& title) {
    // Before the window is shown the box stands alone: owned by a hidden
    // window it would get no taskbar button and could be lost behind others.
    HWND owner = window_ != nullptr && ::IsWindowVisible(window_) ? window_ : nullptr;
    const Text& shownTitle = title.empty() ? kApplicationTitle : title;
    const int button = ::MessageBoxW(owner, AsWide(text), AsWide(shownTitle), style | MB_OK);
    if (button == 0) ThrowLastError("MessageBoxW");
    return button;
}

// --- The three Windows functions bound by name ----------------------------

FARPROC Win32Platform::Bind(UniqueModule& module, const wchar_t* library, const char* name) {
    if (!module) {
        module.Reset(::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!module) ThrowLastError("LoadLibraryExW");
    }
    const FARPROC procedure = ::GetProcAddress(module.Get(), name);
    if (procedure == nullptr) ThrowLastError(std::string("GetProcAddress(") + name + ")");
    return procedure;
}

void Win32Platform::InitCommonControls() {
    if (initCommonControls_ == nullptr) {
        initCommonControls_ = Bind(comctl32_, L"comctl32.dll", "InitCommonControls");
    }
    As<void(WINAPI*)()>(initCommonControls_)();
}

std::uint32_t Win32Platform::GetSystemDirectoryA(Text& buffer, std::uint32_t size) {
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

void Win32Platform::InitialiseCom() {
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

std::intptr_t Win32Platform::ShellExecuteA(std::uintptr_t window, const Text& operation, const Text& file,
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

// --- Window runtime -------------------------------------------------------

void Win32Platform::AttachWindow(HWND window) noexcept {
    window_ = window;
    controls_.fill(nullptr);
    entryKeys_.Clear();
}

void Win32Platform::Dispatch(MSG& message) {
    if (MoveFocusOnTab(message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

bool Win32Platform::MoveFocusOnTab(const MSG& message) {
    // Not IsDialogMessage: the dialog manager makes a push button that gets
    // the focus the default button, so that Enter clicks it, and turns Enter
    // and Esc into commands. Here Tab only moves the focus, in the z-order
    // of the Tab stops.
    if (window_ == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
    HWND focus = ::GetFocus();
    if (focus == nullptr || (focus != window_ && !::IsChild(window_, focus))) return false;
    const BOOL backwards = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (HWND next = ::GetNextDlgTabItem(window_, focus == window_ ? nullptr : focus, backwards)) ::SetFocus(next);
    return true;
}

bool Win32Platform::PumpMessages(bool dropInput) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (dropInput && IsInputMessage(message.message)) continue;
        Dispatch(message);
    }
    return true;
}

int Win32Platform::RunMessageLoop() {
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) ThrowLastError("GetMessageW");
        Dispatch(message);
    }
}

void Win32Platform::ProcessPendingMessages() {
    PumpMessages(false);
}

HWND Win32Platform::RequireWindow(const char* operation) const {
    if (window_ == nullptr) ThrowError(operation, ERROR_INVALID_WINDOW_HANDLE);
    return window_;
}

HWND Win32Platform::ControlWindow(Control control) {
    // The controls live as long as the window, so a handle found once stays good.
    HWND& child = controls_[static_cast<std::size_t>(control)];
    if (child != nullptr) return child;
    child = ::GetDlgItem(RequireWindow("GetDlgItem"), IdOf(control));
    if (child == nullptr) ThrowLastError("GetDlgItem");
    return child;
}

void Win32Platform::AddEntry(const Text& text) {
    HWND list = List1();
    const std::string_view key = SortKey(text, sortKeyBuffer_);
    const std::size_t place = entryKeys_.PlaceOf(key);
    // LB_INSERTSTRING puts the entry at the index given, without sorting.
    const LRESULT index =
        ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(place), reinterpret_cast<LPARAM>(AsWide(text)));
    if (index == LB_ERRSPACE) ThrowError("LB_INSERTSTRING", ERROR_NOT_ENOUGH_MEMORY);
    if (index == LB_ERR) ThrowError("LB_INSERTSTRING", ERROR_INVALID_PARAMETER);
    entryKeys_.Insert(place, key);
}

std::int16_t Win32Platform::GetEntryCount() {
    const LRESULT count = ::SendMessageW(List1(), LB_GETCOUNT, 0, 0);
    if (count == LB_ERR) ThrowError("LB_GETCOUNT", ERROR_INVALID_PARAMETER);
    return static_cast<std::int16_t>(count);
}

Text Win32Platform::GetEntryText(std::int16_t index) {
    HWND list = List1();
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) ThrowError("LB_GETTEXTLEN", ERROR_INVALID_INDEX);
    Text text(static_cast<std::size_t>(length) + 1, u'\0');
    const LRESULT copied = ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(AsWide(text)));
    if (copied == LB_ERR) ThrowError("LB_GETTEXT", ERROR_INVALID_INDEX);
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

void Win32Platform::SetEntryText(std::int16_t index, const Text& text) {
    HWND list = List1();
    const std::string_view key = SortKey(text, sortKeyBuffer_);
    const bool ticked = IsTicked(list, index);
    const bool selected = ::SendMessageW(list, LB_GETCURSEL, 0, 0) == index;
    {
        const EntryRedrawPause pause(list, index);
        if (::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0) == LB_ERR) {
            ThrowError("LB_DELETESTRING", ERROR_INVALID_INDEX);
        }
        // LB_INSERTSTRING puts the entry at the index given, without sorting.
        const LRESULT inserted =
            ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(AsWide(text)));
        if (inserted == LB_ERRSPACE) ThrowError("LB_INSERTSTRING", ERROR_NOT_ENOUGH_MEMORY);
        if (inserted == LB_ERR) ThrowError("LB_INSERTSTRING", ERROR_INVALID_INDEX);
        entryKeys_.Replace(static_cast<std::size_t>(index), key);
        SetTicked(list, index, ticked);
    }
    // Once the list paints again: selecting may scroll it.
    if (selected) ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool Win32Platform::IsEntryTicked(std::int16_t index) {
    return IsTicked(List1(), index);
}

void Win32Platform::SetEntryTicked(std::int16_t index, bool ticked) {
    SetTicked(List1(), index, ticked);
}

std::int16_t Win32Platform::GetTickedCount() {
    HWND list = List1();
    const std::int16_t count = GetEntryCount();
    std::int16_t ticked = 0;
    for (std::int16_t index = 0; index < count; ++index) {
        if (IsTicked(list, index)) ++ticked;
    }
    return ticked;
}

std::uintptr_t Win32Platform::GetWindowHandle() {
    return reinterpret_cast<std::uintptr_t>(RequireWindow("GetWindowHandle"));
}

RECT Win32Platform::WindowRect() const {
    RECT rect{};
    if (!::GetWindowRect(RequireWindow("GetWindowRect"), &rect)) ThrowLastError("GetWindowRect");
    return rect;
}

float Win32Platform::GetWindowWidth() {
    const RECT rect = WindowRect();
    return scale_.FromPixelsX(rect.right - rect.left);
}

float Win32Platform::GetWindowHeight() {
    const RECT rect = WindowRect();
    return scale_.FromPixelsY(rect.bottom - rect.top);
}

RECT Win32Platform::ControlRect(HWND child) const {
    RECT rect{};
    if (!::GetWindowRect(child, &rect)) ThrowLastError("GetWindowRect");
    ::MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

Bounds Win32Platform::GetControlBounds(Control control) {
    return scale_.FromPixels(ControlRect(ControlWindow(control)));
}

void Win32Platform::SetControlBounds(Control control, const Bounds& bounds) {
    HWND child = ControlWindow(control);
    RECT rect = scale_.ToPixels(bounds);
    // A negative size shrinks the control to nothing rather than failing.
    rect.right = std::max(rect.left, rect.right);
    rect.bottom = std::max(rect.top, rect.bottom);
    // The first layout mostly finds the controls where they were made; a
    // move is a round trip to the window server even when nothing changes.
    const RECT current = ControlRect(child);
    if (::EqualRect(&rect, &current)) return;
    if (!::MoveWindow(child, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE)) {
        ThrowLastError("MoveWindow");
    }
}

void Win32Platform::UnloadWindow() {
    if (!::DestroyWindow(RequireWindow("DestroyWindow"))) ThrowLastError("DestroyWindow");
}

void Win32Platform::EndProgram(int exitStatus) {
    ::ExitProcess(static_cast<UINT>(exitStatus));
}

}  // namespace pelnor::win32
