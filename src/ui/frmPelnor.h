#pragma once

#include <windows.h>

#include <exception>

#include "platform/Platform.h"
#include "platform/win32/Win32Platform.h"

namespace pelnor {

// The program's one window. It owns its controls and the two folder texts
// that the load step sets and the registration run reads.
class frmPelnor {
public:
    explicit frmPelnor(win32::Win32Platform& platform) : platform_(platform) {}
    ~frmPelnor();
    frmPelnor(const frmPelnor&) = delete;
    frmPelnor& operator=(const frmPelnor&) = delete;

    // Makes the window with its controls, still hidden.
    void Create(HINSTANCE instance);
    // Centres the window on the screen, shows it and gives the list the focus.
    void Show(int showCommand);

    Text strAppDir;
    Text strSysDir;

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

    void CreateControls(HINSTANCE instance);
    void SetList1Font(HFONT font);
    int ItemHeight(HFONT font) const;
    int CheckBoxSize() const;
    int CheckBoxRight(const RECT& item) const;
    void ToggleTick(int index);

    void OnActivate(WORD state);
    void OnCommand(int id);
    void OnMeasureItem(MEASUREITEMSTRUCT& item);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    LRESULT OnCtlColorListBox(HDC dc);
    void OnDestroy();

    void Command1_Click();
    void Command2_Click();

    win32::Win32Platform& platform_;
    HWND hwnd_ = nullptr;
    HWND List1_ = nullptr;
    WNDPROC List1DefaultProc_ = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    HFONT List1Font_ = nullptr;
    HFONT buttonFont_ = nullptr;
};

// Tells the user of a failure that ends the program, in a box owned by
// `owner` when that is given.
void ReportFailure(const std::exception& failure, HWND owner = nullptr) noexcept;

}  // namespace pelnor
