#pragma once

#include <windows.h>

namespace pelnor::win32 {

// List1 is a LISTBOX whose entries carry their tick in the item data
// (non-zero: ticked), so that another process can read it with
// LB_GETITEMDATA. These helpers are shared by the platform's list operations
// and by the window, which draws the boxes and lets the user toggle them.

// Throws PlatformError for an index the list does not hold.
bool IsTicked(HWND list, int index);
void SetTicked(HWND list, int index, bool ticked);

// Repaints one entry, for a change that the list does not see itself, once
// the list is shown.
void RedrawEntry(HWND list, int index);

}  // namespace pelnor::win32
