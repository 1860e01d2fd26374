// B1full: Pelnor's start-up done the direct way, as a yardstick for the cost
// of filling the list. Like B1 it initialises the version-6 common controls
// and runs without an input method; then it collects the "*.OCX" names of its
// own folder, sorts them once by the same sort keys as Pelnor (text, letter
// case ignored), appends them in that order to an owner-drawn check-box list
// that is hidden meanwhile, every entry ticked, and shows and paints it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "BenchCommon.h"
#include "ui/ControlIds.h"
#include "platform/win32/UniqueHandle.h"

namespace {

using pelnor::win32::UniqueFind;
using pelnor::win32::UniqueFont;

HWND g_list = nullptr;
HFONT g_font = nullptr;
int g_itemHeight = 20;

// Names and sort keys lie end to end, each name with its NUL.
struct Collected {
    std::wstring names;
    std::string keys;
    std::vector<std::uint32_t> nameStart;
    std::vector<std::uint32_t> keyStart;  // one more than names: the end
};

void Collect(Collected& found) {
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW((pelnor::bench::OwnFolder() + L"*.OCX").c_str(), &data));
    found.keyStart.push_back(0);
    if (!find) return;
    std::string key(1024, '\0');
    do {
        const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if ((data.dwFileAttributes & skipped) != 0 || !pelnor::bench::HasOcxExtension(data.cFileName)) continue;
        const int bytes = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, data.cFileName, -1,
                                       reinterpret_cast<LPWSTR>(key.data()), static_cast<int>(key.size()));
        if (bytes == 0) continue;
        found.nameStart.push_back(static_cast<std::uint32_t>(found.names.size()));
        found.names.append(data.cFileName);
        found.names.push_back(L'\0');
        found.keys.append(key.data(), static_cast<std::size_t>(bytes));
        found.keyStart.push_back(static_cast<std::uint32_t>(found.keys.size()));
    } while (FindNextFileW(find.Get(), &data));
}

void Fill(const Collected& found) {
    const std::string_view keys(found.keys);
    const auto keyOf = [&](std::uint32_t i) {
        return keys.substr(found.keyStart[i], found.keyStart[i + 1] - found.keyStart[i]);
    };
    std::vector<std::uint32_t> order(found.nameStart.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keyOf(a) < keyOf(b); });

    SendMessageW(g_list, LB_INITSTORAGE, order.size(), found.names.size() * sizeof(wchar_t));
    // Item data 0 is a ticked box, so a new entry needs no second message.
    for (const std::uint32_t i : order) {
        SendMessageW(g_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.names.c_str() + found.nameStart[i]));
    }
}

void DrawEntry(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT whole = item.rcItem;
    if (item.itemID == static_cast<UINT>(-1)) return;
    wchar_t text[MAX_PATH];
    const LRESULT length = SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const int boxSize = 13;
    RECT box = {whole.left + 2, whole.top + (whole.bottom - whole.top - boxSize) / 2, 0, 0};
    box.right = box.left + boxSize;
    box.bottom = box.top + boxSize;
    SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &whole, L"", 0, nullptr);
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (item.itemData == 0 ? DFCS_CHECKED : 0));
    RECT textArea = whole;
    textArea.left = box.right + 2;
    SetBkColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHT) : RGB(0xFF, 0xFF, 0xFF));
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &textArea, L"", 0, nullptr);
    RECT textRect = textArea;
    textRect.left += 2;
    HGDIOBJ previousFont = SelectObject(dc, g_font);
    DrawTextW(dc, text, length > 0 ? static_cast<int>(length) : 0, &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, previousFont);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &textArea);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(g_itemHeight);
        return TRUE;
    case WM_DRAWITEM:
        DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_SIZE:
        if (g_list) MoveWindow(g_list, 8, 8, LOWORD(lParam) - 16, HIWORD(lParam) - 16, TRUE);
        return 0;
    }
    return pelnor::bench::DefaultMessage(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    const auto start = pelnor::bench::StartBaseline(instance, L"PelnorBenchB1full", WindowProc);
    if (!start.window) return start.exitCode;
    HWND window = start.window;
    LOGFONTW design = {};
    design.lfHeight = -13;
    design.lfWeight = FW_NORMAL;
    lstrcpynW(design.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
    UniqueFont font(CreateFontIndirectW(&design));
    g_font = font.Get();
    RECT client;
    GetClientRect(window, &client);
    g_list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                 LBS_NOINTEGRALHEIGHT,
                             8, 8, client.right - 16, client.bottom - 16, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(pelnor::kIdList1)), instance, nullptr);
    if (!g_list) return 4;
    SendMessageW(g_list, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    SendMessageW(g_list, WM_SETREDRAW, FALSE, 0);

    Collected found;
    Collect(found);
    Fill(found);
    SendMessageW(g_list, WM_SETREDRAW, TRUE, 0);

    // Shown unpainted and then painted in one pass, as Pelnor shows its
    // window: under Wine, painting while the window is being shown costs
    // several times as much.
    if (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOWDEFAULT) {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOREDRAW);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else {
        ShowWindow(window, showCommand);
    }
    UpdateWindow(window);
    SetFocus(g_list);
    return pelnor::bench::RunMessageLoop();
}
