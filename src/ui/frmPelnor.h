#pragma once

#include <windows.h>

#include <array>

#include "platform/FileSystem.h"
#include "platform/Servers.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "platform/win32/ScreenScale.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WindowHost.h"
#include "registration/RunLog.h"
#include "registration/RunStage.h"
#include "ui/CheckList.h"
#include "ui/Colours.h"
#include "ui/ControlIds.h"
#include "ui/Failure.h"

namespace pelnor {

// The program's one window. It owns its controls, List1 among them, its
// layout, its message pump, the stage of a registration run, and the two
// folder texts that the load step sets and the run reads. The shell and the
// servers' waits reach it as their window host.
class frmPelnor final : public win32::WindowHost {
public:
    // A registration run records each component's outcome in `log`, if given.
    frmPelnor(FileSystem& files, Servers& servers, Shell& shell, System& system, RunLog* log = nullptr);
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

    EntryList& List1() noexcept { return List1_; }

    HWND Window() const noexcept override { return hwnd_; }
    bool PumpMessages(bool dropInput) override;
    void ShowWaitPointer(bool shown) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateFonts();
    void CreateControls(HINSTANCE instance);
    void ArrangeTabOrder();

    // Lays the controls out for the window's current outer size; skipped
    // while the window is minimised or smaller than the layout allows, the
    // controls then staying where they were.
    void LayOut(bool minimised);

    void OnActivate(WORD state);
    void OnSize(UINT state);
    void OnGetMinMaxInfo(MINMAXINFO& limits) const;
    void OnCommand(int id, int code);
    bool OnSetCursor(HWND over, int hitTest);
    void OnMeasureItem(MEASUREITEMSTRUCT& item);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    LRESULT OnCtlColorStatic(HDC dc, HWND control);
    // Picks the colours for the scheme in use, and after a change of scheme
    // repaints the window with them.
    void ChooseColours();
    void OnColourSchemeChange();
    void OnDestroy();

    FileSystem& files_;
    Servers& servers_;
    Shell& shell_;
    System& system_;
    RunLog* const log_;
    RunStage stage_;
    const win32::ScreenScale scale_;
    HWND hwnd_ = nullptr;
    // Kept as made: finding a control by its ID asks the window server.
    std::array<HWND, kControlCount> controls_{};
    HWND lblHomepage_ = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    HINSTANCE instance_ = nullptr;
    // Loaded shared from the program file; the system frees it.
    HCURSOR handCursor_ = nullptr;
    bool waitPointer_ = false;
    WindowPaints paints_ = ChoosePaints(false);

    // The fonts outlive the controls: the window goes before its object.
    win32::UniqueFont List1Font_;
    win32::UniqueFont lblHomepageFont_;
    win32::UniqueFont messageFont_;
    // The buttons' font: the system's message font, or the stock dialog font
    // when that cannot be made.
    HFONT dialogFont_ = nullptr;
    CheckList List1_{scale_};
};

}  // namespace pelnor
