// B1ctl: B1 with the five controls of Pelnor's window made the plainest way,
// for comparison only. Two push buttons, a list box that holds the names
// found, an icon and a line of text, all in the stock GUI font, shown with
// ShowWindow and painted with UpdateWindow: no fonts of its own, no drawing
// of its own and nothing that keeps a control from appearing unpainted. What
// it costs beyond B1 is what any window with these controls costs under Wine.
#include <windows.h>

#include "BenchCommon.h"
#include "ui/ControlIds.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return pelnor::bench::DefaultMessage(window, message, wParam, lParam);
}

struct ControlDesign {
    int id;
    const wchar_t* windowClass;
    const wchar_t* caption;
    DWORD style;
    DWORD exStyle;
    RECT place;  // left, top, right, bottom, in pixels of a 480 x 360 window
};

const ControlDesign kControls[] = {
    {pelnor::kIdCommand2, L"BUTTON", L"Exit", WS_TABSTOP | BS_PUSHBUTTON, 0, {4, 232, 132, 256}},
    {pelnor::kIdCommand1, L"BUTTON", L"Register OCX", WS_TABSTOP | BS_PUSHBUTTON, 0, {334, 232, 462, 256}},
    {pelnor::kIdList1, L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE,
     {4, 4, 462, 226}},
    {pelnor::kIdImgHomepage, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE, 0, {8, 270, 24, 286}},
    {pelnor::kIdLblHomepage, L"STATIC", L"https://www.example.com/", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0,
     {28, 270, 213, 287}},
};

void FillList(HWND list) {
    pelnor::bench::ForEachComponentFile(
        [list](const wchar_t* name) { SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)); });
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    const auto start = pelnor::bench::StartBaseline(instance, L"PelnorBenchB1ctl", WindowProc);
    if (!start.window) return start.exitCode;
    HWND window = start.window;
    const WPARAM font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    for (const ControlDesign& design : kControls) {
        HWND control = CreateWindowExW(design.exStyle, design.windowClass, design.caption,
                                       WS_CHILD | WS_VISIBLE | design.style, design.place.left, design.place.top,
                                       design.place.right - design.place.left, design.place.bottom - design.place.top,
                                       window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)), instance,
                                       nullptr);
        if (!control) return 4;
        SendMessageW(control, WM_SETFONT, font, FALSE);
    }
    SendMessageW(GetDlgItem(window, pelnor::kIdImgHomepage), STM_SETICON,
                 reinterpret_cast<WPARAM>(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))), 0);
    FillList(GetDlgItem(window, pelnor::kIdList1));

    return pelnor::bench::ShowAndRun(window, showCommand);
}
