#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace pelnor::win32 {

// Owns one system handle and releases it with its own closer. The traits name
// the handle type, its invalid value and its closer, because the kinds differ
// in what "no handle" means: CreateFile and FindFirstFile give
// INVALID_HANDLE_VALUE, most other functions NULL.
template <typename Traits>
class Unique {
public:
    using Type = typename Traits::Type;

    Unique() noexcept = default;
    explicit Unique(Type handle) noexcept : handle_(handle) {}
    Unique(Unique&& other) noexcept : handle_(other.Release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { Reset(); }

    Type Get() const noexcept { return handle_; }
    bool IsValid() const noexcept { return handle_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return IsValid(); }

    // Keeps the thread's last error, so that the caller can still read the
    // code of the call whose result it stores here.
    void Reset(Type handle = Traits::Invalid()) noexcept {
        if (IsValid()) {
            const DWORD error = ::GetLastError();
            Traits::Close(handle_);
            ::SetLastError(error);
        }
        handle_ = handle;
    }
    // Where a function that gives its handle through an out-parameter writes
    // it; any handle held before is released first.
    Type* Put() noexcept {
        Reset();
        return &handle_;
    }
    Type Release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

private:
    Type handle_ = Traits::Invalid();
};

// `Closer` releases a handle; `InvalidValue` is the handle value that
// stands for none.
template <typename T, auto Closer, std::intptr_t InvalidValue = 0>
struct HandleTraits {
    using Type = T;
    static Type Invalid() noexcept { return reinterpret_cast<Type>(InvalidValue); }
    static void Close(Type handle) noexcept { Closer(handle); }
};

// Processes, threads, mutexes: NULL when absent.
using UniqueHandle = Unique<HandleTraits<HANDLE, ::CloseHandle>>;
// Files and devices opened with CreateFileW.
using UniqueFile = Unique<HandleTraits<HANDLE, ::CloseHandle, -1>>;
using UniqueFind = Unique<HandleTraits<HANDLE, ::FindClose, -1>>;
using UniqueModule = Unique<HandleTraits<HMODULE, ::FreeLibrary>>;
using UniqueFont = Unique<HandleTraits<HFONT, ::DeleteObject>>;
using UniqueBitmap = Unique<HandleTraits<HBITMAP, ::DeleteObject>>;
using UniqueRegion = Unique<HandleTraits<HRGN, ::DeleteObject>>;
// Memory device contexts made with CreateCompatibleDC.
using UniqueMemoryDC = Unique<HandleTraits<HDC, ::DeleteDC>>;

// A device context from GetDC, released to the window it came from (nullptr:
// the screen).
class UniqueWindowDC {
public:
    explicit UniqueWindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    UniqueWindowDC(const UniqueWindowDC&) = delete;
    UniqueWindowDC& operator=(const UniqueWindowDC&) = delete;
    ~UniqueWindowDC() {
        if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
    }

    HDC Get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects a GDI object into a device context while it lives, then puts back
// the one it replaced, as GDI wants before either is deleted.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;
    ~ScopedSelection() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The device context of a paint, from BeginPaint to EndPaint.
class ScopedPaint {
public:
    explicit ScopedPaint(HWND window) noexcept : window_(window), dc_(::BeginPaint(window, &paint_)) {}
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    ~ScopedPaint() { ::EndPaint(window_, &paint_); }

    HDC Get() const noexcept { return dc_; }
    // The part of the window to be painted.
    const RECT& Area() const noexcept { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

}  // namespace pelnor::win32
