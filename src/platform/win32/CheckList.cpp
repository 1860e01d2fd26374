#include "platform/win32/CheckList.h"

#include "platform/win32/Win32Error.h"

namespace pelnor::win32 {

bool IsTicked(HWND list, int index) {
    const LRESULT data = ::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR) ThrowError("LB_GETITEMDATA", ERROR_INVALID_INDEX);
    return data != 0;
}

void SetTicked(HWND list, int index, bool ticked) {
    if (::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), ticked ? 1 : 0) == LB_ERR) {
        ThrowError("LB_SETITEMDATA", ERROR_INVALID_INDEX);
    }
    RedrawEntry(list, index);
}

void RedrawEntry(HWND list, int index) {
    // A hidden list is drawn whole when it is shown; asking the window server
    // to repaint entry after entry while it is filled costs far more.
    if (!::IsWindowVisible(list)) return;
    RECT item{};
    if (::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == LB_ERR) return;
    // An entry scrolled out of sight needs nothing.
    RECT client{};
    RECT shown{};
    if (::GetClientRect(list, &client) && ::IntersectRect(&shown, &item, &client)) ::InvalidateRect(list, &shown, FALSE);
}

}  // namespace pelnor::win32
