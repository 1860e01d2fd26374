#pragma once

#include <windows.h>

#include <array>
#include <exception>

#include "platform/Platform.h"
#include "platform/win32/ControlIds.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Platform.h"

namespace pelnor {

// The program's one window. It owns its controls and the two folder texts
// that the load step sets and the registration run reads.
class frmPelnor {
public:
    explicit frmPelnor(win32::Win32Platform& platform);
    ~frmPelnor();
    frmPelnor(const frmPelnor&) = delete;
    frmPelnor& operator=(const frmPelnor&) = delete;

    // Makes the window with its controls, still hidden.
    void Create(HINSTANCE instance);
    // Lays the controls out, shows the window, centred on the screen since
    // it was made, and gives the list the focus.
    void Show(int showCommand);

    Text strAppDir;
    Text strSysDir;
    // The home-page address, a build setting: the link's caption and target.
    const Text strHomepage;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK List1Proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    // No exception may unwind through the system's frames that called a
    // window procedure: a failure in a handler ends the program here.
    template <typename Handler>
    LRESULT Guarded(Handler&& handler) noexcept;
    [[noreturn]] void EndAfterFailure(const std::exception& failure) noexcept;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // List1 is subclassed for the check boxes: a click on a box or Space
    // toggles the tick.
    LRESULT HandleList1Message(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateFonts();
    void CreateControls(HINSTANCE instance);
    using ControlHandles = std::array<HWND, win32::kControlCount>;
    void ArrangeTabOrder(const ControlHandles& handles);
    int MeasureItemHeight() const;
    int CheckBoxSize() const;
    int CheckBoxRight(const RECT& item) const;
    void ToggleTick(int index);

    void OnActivate(WORD state);
    void OnSize(UINT state);
    void OnCommand(int id, int code);
    bool OnSetCursor(HWND over, int hitTest);
    void OnMeasureItem(MEASUREITEMSTRUCT& item);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    LRESULT OnCtlColorListBox(HDC dc);
    LRESULT OnCtlColorStatic(HDC dc, HWND control);
    void OnDestroy();

    win32::Win32Platform& platform_;
    HWND hwnd_ = nullptr;
    HWND List1_ = nullptr;
    HWND lblHomepage_ = nullptr;
    WNDPROC List1DefaultProc_ = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    HINSTANCE instance_ = nullptr;
    // Loaded shared from the program file; the system frees it.
    HCURSOR handCursor_ = nullptr;

    // The fonts outlive the controls: the window goes before its object.
    win32::UniqueFont List1Font_;
    win32::UniqueFont lblHomepageFont_;
    win32::UniqueFont messageFont_;
    // List1's row height for List1Font_, measured once.
    int itemHeight_ = 0;
    // The buttons' font: the system's message font, or the stock dialog font
    // when that cannot be made.
    HFONT dialogFont_ = nullptr;
};

// Tells the user of a failure that ends the program, in a box owned by
// `owner` when that is given.
void ReportFailure(const std::exception& failure, HWND owner = nullptr) noexcept;

}  // namespace pelnor
