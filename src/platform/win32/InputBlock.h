#pragma once

#include <windows.h>

namespace pelnor::win32 {

// The window takes no input for as long as one lives, like the owner of a
// modal box; the focus comes back where it was.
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

}  // namespace pelnor::win32
