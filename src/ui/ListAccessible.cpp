#include "ui/ListAccessible.h"

#include <objbase.h>
#include <oleacc.h>

#include <new>

#include "platform/win32/WideText.h"
#include "ui/AccessibleName.h"
#include "ui/Failure.h"

namespace pelnor {

namespace {

const wchar_t kListName[] = L"OCX Components";
const wchar_t kCheckAction[] = L"Check";
const wchar_t kUncheckAction[] = L"Uncheck";

// A change asked for while the window takes no input: nothing is done.
const HRESULT kBusy = HRESULT_FROM_WIN32(ERROR_BUSY);

template <typename Function>
Function As(FARPROC procedure) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(procedure));
}

// A DLL of the system, from the system folder only; by its full path where
// the system does not know the search flag.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    if (HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    wchar_t path[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + ::lstrlenW(name) >= MAX_PATH) return nullptr;
    path[length] = L'\\';
    ::lstrcpyW(path + length + 1, name);
    return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The functions of oleacc, oleaut32 and ole32 that the object uses.
struct OleFunctions {
    using LresultFromObjectFunction = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using CreateStdAccessibleObjectFunction = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    using SysAllocStringFunction = BSTR(WINAPI*)(const OLECHAR*);
    using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
    using CoDisconnectObjectFunction = HRESULT(WINAPI*)(LPUNKNOWN, DWORD);

    LresultFromObjectFunction lresultFromObject = nullptr;
    CreateStdAccessibleObjectFunction createStdAccessibleObject = nullptr;
    SysAllocStringFunction sysAllocString = nullptr;
    CoDisconnectObjectFunction coDisconnectObject = nullptr;

    // Loads the three and finds the functions; false when one cannot be had.
    // The modules stay for the rest of the process: a client may hold the
    // object until then.
    bool Bind() noexcept {
        HMODULE ole32 = LoadSystemLibrary(L"ole32.dll");
        HMODULE oleaut32 = LoadSystemLibrary(L"oleaut32.dll");
        HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll");
        if (ole32 == nullptr || oleaut32 == nullptr || oleacc == nullptr) return false;
        lresultFromObject = As<LresultFromObjectFunction>(::GetProcAddress(oleacc, "LresultFromObject"));
        createStdAccessibleObject =
            As<CreateStdAccessibleObjectFunction>(::GetProcAddress(oleacc, "CreateStdAccessibleObject"));
        sysAllocString = As<SysAllocStringFunction>(::GetProcAddress(oleaut32, "SysAllocString"));
        coDisconnectObject = As<CoDisconnectObjectFunction>(::GetProcAddress(ole32, "CoDisconnectObject"));
        const auto coInitializeEx = As<CoInitializeExFunction>(::GetProcAddress(ole32, "CoInitializeEx"));
        if (!lresultFromObject || !createStdAccessibleObject || !sysAllocString || !coDisconnectObject ||
            !coInitializeEx) {
            return false;
        }
        // The object is marshalled to its clients through this thread's
        // apartment; a thread that has one already keeps it.
        const HRESULT initialised = coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        return SUCCEEDED(initialised) || initialised == RPC_E_CHANGED_MODE;
    }
};

// Bound with the first client, once for the process.
const OleFunctions* BoundOleFunctions() noexcept {
    // Both constant-initialised, so that no guard is needed.
    static OleFunctions functions;
    static bool bound = false;
    if (!bound) bound = functions.Bind();
    return bound ? &functions : nullptr;
}

void SetChild(VARIANT* out, LONG child) {
    out->vt = VT_I4;
    out->lVal = child;
}

void SetEmpty(VARIANT* out) {
    out->vt = VT_EMPTY;
}

}  // namespace

// The COM object. It reaches the list only through `entries_`, which
// Disconnect clears: a client may keep the object after the list has gone.
class ListAccessibleObject final : public IAccessible {
public:
    ListAccessibleObject(HWND list, AccessibleEntries& entries, IAccessible* standard, const OleFunctions& ole)
        : list_(list), entries_(&entries), standard_(standard), ole_(ole) {}
    ListAccessibleObject(const ListAccessibleObject&) = delete;
    ListAccessibleObject& operator=(const ListAccessibleObject&) = delete;

    void Disconnect() noexcept {
        entries_ = nullptr;
        standard_->Release();
        standard_ = nullptr;
        // Clients in other processes get an error from now on, and their
        // references are dropped.
        ole_.coDisconnectObject(this, 0);
    }

    // --- IUnknown

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // Without IOleWindow of its own, the object's window is found through
        // its parent, the standard proxy's.
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IAccessible)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // --- IDispatch: clients of this object call it directly.

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // --- IAccessible: the list itself, and its entries as child ids 1 to
    // the count.

    STDMETHODIMP get_accParent(IDispatch** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        return Live() ? standard_->get_accParent(parent) : RPC_E_DISCONNECTED;
    }

    STDMETHODIMP get_accChildCount(long* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        if (!Live()) return RPC_E_DISCONNECTED;
        *count = entries_->AccessibleCount();
        return S_OK;
    }

    STDMETHODIMP get_accChild(VARIANT child, IDispatch** dispatch) override {
        if (dispatch == nullptr) return E_POINTER;
        *dispatch = nullptr;
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        // The entries are simple elements, known by their child ids.
        return index == kSelf ? E_INVALIDARG : S_FALSE;
    }

    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        if (index == kSelf) return String(kListName, name);
        return Guard([&] { return String(win32::AsWide(AccessibleName(entries_->AccessibleText(index))), name); });
    }

    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override {
        return StandardText(child, value, &IAccessible::get_accValue, DISP_E_MEMBERNOTFOUND);
    }
    STDMETHODIMP get_accDescription(VARIANT child, BSTR* description) override {
        return StandardText(child, description, &IAccessible::get_accDescription, S_FALSE);
    }
    STDMETHODIMP get_accHelp(VARIANT child, BSTR* help) override {
        return StandardText(child, help, &IAccessible::get_accHelp, S_FALSE);
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return StandardText(child, shortcut, &IAccessible::get_accKeyboardShortcut, S_FALSE);
    }

    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (file == nullptr || topic == nullptr) return E_POINTER;
        *file = nullptr;
        *topic = 0;
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        return index == kSelf ? standard_->get_accHelpTopic(file, child, topic) : S_FALSE;
    }

    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) return E_POINTER;
        SetEmpty(role);
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        SetChild(role, index == kSelf ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_CHECKBUTTON);
        return S_OK;
    }

    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr) return E_POINTER;
        SetEmpty(state);
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        if (index == kSelf) return standard_->get_accState(child, state);
        AccessibleEntries& entries = *entries_;
        LONG bits = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        if (entries.AccessibleTicked(index)) bits |= STATE_SYSTEM_CHECKED;
        if (entries.SelectedIndex() == index) bits |= STATE_SYSTEM_SELECTED;
        if (::GetFocus() == list_ && entries.CaretIndex() == index) bits |= STATE_SYSTEM_FOCUSED;
        if (!entries.TakesInput()) bits |= STATE_SYSTEM_UNAVAILABLE;
        RECT item{};
        RECT client{};
        RECT shown{};
        if (!entries.AccessibleItemRect(index, item) || !::GetClientRect(list_, &client) ||
            !::IntersectRect(&shown, &item, &client)) {
            bits |= STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_INVISIBLE;
        }
        SetChild(state, bits);
        return S_OK;
    }

    STDMETHODIMP get_accFocus(VARIANT* focus) override {
        if (focus == nullptr) return E_POINTER;
        SetEmpty(focus);
        if (!Live()) return RPC_E_DISCONNECTED;
        if (::GetFocus() != list_) return S_FALSE;
        const int caret = entries_->CaretIndex();
        SetChild(focus, caret + 1);  // the list itself when no entry has the caret
        return S_OK;
    }

    STDMETHODIMP get_accSelection(VARIANT* selection) override {
        if (selection == nullptr) return E_POINTER;
        SetEmpty(selection);
        if (!Live()) return RPC_E_DISCONNECTED;
        const int selected = entries_->SelectedIndex();
        if (selected < 0) return S_FALSE;
        SetChild(selection, selected + 1);
        return S_OK;
    }

    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action == nullptr) return E_POINTER;
        *action = nullptr;
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        if (index == kSelf) return standard_->get_accDefaultAction(child, action);
        return String(entries_->AccessibleTicked(index) ? kUncheckAction : kCheckAction, action);
    }

    STDMETHODIMP accSelect(long flags, VARIANT child) override {
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        if (index == kSelf) return standard_->accSelect(flags, child);
        // One entry at a time is selected, and it has the caret.
        constexpr long kSelecting = SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION;
        if (flags == SELFLAG_NONE || (flags & ~kSelecting) != 0) return E_INVALIDARG;
        if (!entries_->TakesInput()) return kBusy;
        if (!entries_->SelectIndex(index)) return E_FAIL;
        if ((flags & SELFLAG_TAKEFOCUS) != 0) ::SetFocus(list_);
        return S_OK;
    }

    STDMETHODIMP accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
        *left = *top = *width = *height = 0;
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        if (index == kSelf) return standard_->accLocation(left, top, width, height, child);
        RECT item{};
        if (!entries_->AccessibleItemRect(index, item)) return E_FAIL;
        ::MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&item), 2);
        *left = item.left;
        *top = item.top;
        *width = item.right - item.left;
        *height = item.bottom - item.top;
        return S_OK;
    }

    STDMETHODIMP accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr) return E_POINTER;
        SetEmpty(end);
        int index = kSelf;
        const HRESULT found = Find(start, index);
        if (FAILED(found)) return found;
        const int count = entries_->AccessibleCount();
        int next = kSelf;
        if (index == kSelf) {
            if (direction == NAVDIR_FIRSTCHILD) {
                next = 0;
            } else if (direction == NAVDIR_LASTCHILD) {
                next = count - 1;
            } else {
                return standard_->accNavigate(direction, start, end);
            }
        } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
            next = index + 1;
        } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
            next = index - 1;
        } else if (direction != NAVDIR_LEFT && direction != NAVDIR_RIGHT) {  // one column: nothing there
            return E_INVALIDARG;
        }
        if (next < 0 || next >= count) return S_FALSE;
        SetChild(end, next + 1);
        return S_OK;
    }

    STDMETHODIMP accHitTest(long x, long y, VARIANT* hit) override {
        if (hit == nullptr) return E_POINTER;
        SetEmpty(hit);
        if (!Live()) return RPC_E_DISCONNECTED;
        POINT at{x, y};
        RECT client{};
        if (!::ScreenToClient(list_, &at) || !::GetClientRect(list_, &client) || !::PtInRect(&client, at)) {
            return standard_->accHitTest(x, y, hit);
        }
        SetChild(hit, CHILDID_SELF);
        const int count = entries_->AccessibleCount();
        for (int index = 0; index < count; ++index) {
            RECT item{};
            if (entries_->AccessibleItemRect(index, item) && ::PtInRect(&item, at)) {
                SetChild(hit, index + 1);
                break;
            }
        }
        return S_OK;
    }

    STDMETHODIMP accDoDefaultAction(VARIANT child) override {
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        if (index == kSelf) return standard_->accDoDefaultAction(child);
        if (!entries_->TakesInput()) return kBusy;
        return Guard([&] {
            entries_->AccessibleToggle(index);
            return S_OK;
        });
    }

    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // The list itself, as an index.
    static constexpr int kSelf = -1;

    ~ListAccessibleObject() = default;

    bool Live() const noexcept { return entries_ != nullptr; }

    // A failure of the program's own list ends the program, as in the
    // window's handlers; none reaches COM.
    template <typename Call>
    HRESULT Guard(Call&& call) noexcept {
        return static_cast<HRESULT>(Guarded(::GetAncestor(list_, GA_ROOT), [&]() -> LRESULT { return call(); }));
    }

    // The entry that `child` names, from 0, or kSelf; an error when the list
    // has gone, or when it names nothing here.
    HRESULT Find(const VARIANT& child, int& index) const noexcept {
        if (!Live()) return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4 || child.lVal < CHILDID_SELF || child.lVal > entries_->AccessibleCount()) {
            return E_INVALIDARG;
        }
        index = static_cast<int>(child.lVal) - 1;
        return S_OK;
    }

    using TextProperty = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);

    // The standard proxy's text for the list; `forEntry` and none for an entry.
    HRESULT StandardText(const VARIANT& child, BSTR* out, TextProperty property, HRESULT forEntry) noexcept {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        int index = kSelf;
        const HRESULT found = Find(child, index);
        if (FAILED(found)) return found;
        return index == kSelf ? (standard_->*property)(child, out) : forEntry;
    }

    HRESULT String(const wchar_t* text, BSTR* out) const noexcept {
        *out = ole_.sysAllocString(text);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    LONG references_ = 1;
    HWND list_;
    // Both cleared by Disconnect; while the first is set, so is the second.
    AccessibleEntries* entries_;
    IAccessible* standard_;
    const OleFunctions ole_;
};

LRESULT ListAccessibility::OnGetObject(HWND list, WPARAM wParam, LPARAM lParam, AccessibleEntries& entries) noexcept {
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return 0;
    const OleFunctions* ole = BoundOleFunctions();
    if (ole == nullptr) return 0;
    if (object_ == nullptr) {
        IAccessible* standard = nullptr;
        if (FAILED(ole->createStdAccessibleObject(list, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard)))) {
            return 0;
        }
        object_ = new (std::nothrow) ListAccessibleObject(list, entries, standard, *ole);
        if (object_ == nullptr) {
            standard->Release();
            return 0;
        }
    }
    const LRESULT answer = ole->lresultFromObject(__uuidof(IAccessible), wParam, object_);
    // A failure is an HRESULT, which the list may not give as its answer.
    return answer < 0 ? 0 : answer;
}

void ListAccessibility::Disconnect() noexcept {
    if (object_ == nullptr) return;
    ListAccessibleObject* object = object_;
    object_ = nullptr;
    object->Disconnect();
    object->Release();
}

void ListAccessibility::NotifyTickChanged(HWND list, int index) noexcept {
    ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, list, OBJID_CLIENT, index + 1);
}

void ListAccessibility::NotifyNameChanged(HWND list, int index) noexcept {
    ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, list, OBJID_CLIENT, index + 1);
}

}  // namespace pelnor
