#pragma once

#include <windows.h>

#include "platform/PlatformError.h"

namespace pelnor {

// What List1's accessible object reads of the list and asks of it, for an
// index the list holds (from 0). Only the text and the toggle may throw, for
// a broken invariant.
class AccessibleEntries {
public:
    virtual int AccessibleCount() noexcept = 0;
    // The entry's text as the list shows it, its mark included.
    virtual Text AccessibleText(int index) = 0;
    virtual bool AccessibleTicked(int index) noexcept = 0;
    // Toggles the tick as Space does.
    virtual void AccessibleToggle(int index) = 0;
    // False while the window takes no input: during a run, or while a message
    // box is open.
    virtual bool TakesInput() noexcept = 0;
    // The entry's rectangle in the list's client area; false for none.
    virtual bool AccessibleItemRect(int index, RECT& rect) noexcept = 0;
    // The entry with the caret, and the selected one; -1 for none.
    virtual int CaretIndex() noexcept = 0;
    virtual int SelectedIndex() noexcept = 0;
    // Moves the selection and the caret to the entry, as a click on its
    // text; false when the list refuses.
    virtual bool SelectIndex(int index) noexcept = 0;

protected:
    ~AccessibleEntries() = default;
};

class ListAccessibleObject;

// List1's accessible object, made when the first client asks: each entry is a
// check button, and what is not about the entries is the standard proxy's.
// Screen readers learn of changes by the events sent here. oleacc, oleaut32
// and ole32 are loaded from the system folder with the first client, never
// imported, so that a start-up with none pays nothing for them.
class ListAccessibility {
public:
    ListAccessibility() = default;
    ListAccessibility(const ListAccessibility&) = delete;
    ListAccessibility& operator=(const ListAccessibility&) = delete;
    ~ListAccessibility() { Disconnect(); }

    // The answer to the list's WM_GETOBJECT; 0 when it is not for the list's
    // client area, or the object cannot be made (the list then answers as
    // the system would).
    LRESULT OnGetObject(HWND list, WPARAM wParam, LPARAM lParam, AccessibleEntries& entries) noexcept;
    // The list is going: the object answers every later call with an error,
    // and its clients are cut off.
    void Disconnect() noexcept;

    // For a tick changed by the user, and for an entry given its mark.
    static void NotifyTickChanged(HWND list, int index) noexcept;
    static void NotifyNameChanged(HWND list, int index) noexcept;

private:
    ListAccessibleObject* object_ = nullptr;
};

}  // namespace pelnor
