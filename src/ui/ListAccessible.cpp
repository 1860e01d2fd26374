#include "ui/ListAccessible.h"

#include <objbase.h>
#include <oleacc.h>

#include <exception>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"
#include "ui/AccessibleName.h"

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

// The functions of oleacc, oleaut32 and ole32 that the object uses, bound
// once, with the first client; the modules stay for the rest of the process,
// since a client may hold the object until then.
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

    // nullptr when one of them cannot be had.
    static const OleFunctions* Get() noexcept {
        static const OleFunctions* const bound = Bind();
        return bound;
    }

private:
    static const OleFunctions* Bind() noexcept {
        static OleFunctions functions;
        static win32::UniqueModule ole32(LoadSystemLibrary(L"ole32.dll"));
        static win32::UniqueModule oleaut32(LoadSystemLibrary(L"oleaut32.dll"));
        static win32::UniqueModule oleacc(LoadSystemLibrary(L"oleacc.dll"));
        if (!ole32 || !oleaut32 || !oleacc) return nullptr;
        functions.lresultFromObject =
            As<LresultFromObjectFunction>(::GetProcAddress(oleacc.Get(), "LresultFromObject"));
        functions.createStdAccessibleObject =
            As<CreateStdAccessibleObjectFunction>(::GetProcAddress(oleacc.Get(), "CreateStdAccessibleObject"));
        functions.sysAllocString = As<SysAllocStringFunction>(::GetProcAddress(oleaut32.Get(), "SysAllocString"));
        functions.coDisconnectObject =
            As<CoDisconnectObjectFunction>(::GetProcAddress(ole32.Get(), "CoDisconnectObject"));
        const auto coInitializeEx = As<CoInitializeExFunction>(::GetProcAddress(ole32.Get(), "CoInitializeEx"));
        if (!functions.lresultFromObject || !functions.createStdAccessibleObject || !functions.sysAllocString ||
            !functions.coDisconnectObject || !coInitializeEx) {
            return nullptr;
        }
        // The object is marshalled to its clients through this thread's
        // apartment; a thread that has one already keeps it.
        const HRESULT initialised = coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return nullptr;
        return &functions;
    }
};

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
class ListAccessibleObject final : public IAccessible, public IOleWindow {
public:
    ListAccessibleObject(HWND list, AccessibleEntries& entries, IAccessible* standard, const OleFunctions& ole)
        : list_(list), entries_(&entries), standard_(standard), ole_(ole) {}
    ListAccessibleObject(const ListAccessibleObject&) = delete;
    ListAccessibleObject& operator=(const ListAccessibleObject&) = delete;

    void Disconnect() noexcept {
        entries_ = nullptr;
        if (IAccessible* standard = standard_) {
            standard_ = nullptr;
            standard->Release();
        }
        // Clients in other processes get an error from now on, and their
        // references are dropped.
        ole_.coDisconnectObject(static_cast<IAccessible*>(this), 0);
    }

    // --- IUnknown

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
        } else if (iid == __uuidof(IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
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

    // --- IOleWindow: the window that the object belongs to.

    STDMETHODIMP GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = entries_ != nullptr ? list_ : nullptr;
        return entries_ != nullptr ? S_OK : RPC_E_DISCONNECTED;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // --- IAccessible

    STDMETHODIMP get_accParent(IDispatch** parent) override {
        return Standard([&](IAccessible& standard) { return standard.get_accParent(parent); });
    }

    STDMETHODIMP get_accChildCount(long* count) override {
        return Guard([&](AccessibleEntries& entries) {
            if (count == nullptr) return E_POINTER;
            *count = entries.AccessibleCount();
            return S_OK;
        });
    }

    STDMETHODIMP get_accChild(VARIANT child, IDispatch** dispatch) override {
        if (dispatch == nullptr) return E_POINTER;
        *dispatch = nullptr;
        // The entries are simple elements, known by their child ids.
        return ForChild(child, [&](AccessibleEntries&, int) { return S_FALSE; }, E_INVALIDARG);
    }

    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (IsSelf(child)) return Live() ? String(kListName, name) : RPC_E_DISCONNECTED;
        return ForChild(child, [&](AccessibleEntries& entries, int index) {
            const Text text = AccessibleName(entries.AccessibleText(index));
            return String(win32::AsWide(text), name);
        });
    }

    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (IsSelf(child)) return Standard([&](IAccessible& standard) { return standard.get_accValue(child, value); });
        return ForChild(child, [](AccessibleEntries&, int) { return DISP_E_MEMBERNOTFOUND; });
    }

    STDMETHODIMP get_accDescription(VARIANT child, BSTR* description) override {
        return SelfOrNothing(child, description,
                             [&](IAccessible& standard) { return standard.get_accDescription(child, description); });
    }

    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) return E_POINTER;
        SetEmpty(role);
        if (IsSelf(child)) {
            if (!Live()) return RPC_E_DISCONNECTED;
            SetChild(role, ROLE_SYSTEM_LIST);
            return S_OK;
        }
        return ForChild(child, [&](AccessibleEntries&, int) {
            SetChild(role, ROLE_SYSTEM_CHECKBUTTON);
            return S_OK;
        });
    }

    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr) return E_POINTER;
        SetEmpty(state);
        if (IsSelf(child)) return Standard([&](IAccessible& standard) { return standard.get_accState(child, state); });
        return ForChild(child, [&](AccessibleEntries& entries, int index) {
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
        });
    }

    STDMETHODIMP get_accHelp(VARIANT child, BSTR* help) override {
        return SelfOrNothing(child, help, [&](IAccessible& standard) { return standard.get_accHelp(child, help); });
    }

    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (file == nullptr || topic == nullptr) return E_POINTER;
        *file = nullptr;
        *topic = 0;
        if (IsSelf(child)) {
            return Standard([&](IAccessible& standard) { return standard.get_accHelpTopic(file, child, topic); });
        }
        return ForChild(child, [](AccessibleEntries&, int) { return S_FALSE; });
    }

    STDMETHODIMP get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return SelfOrNothing(child, shortcut,
                             [&](IAccessible& standard) { return standard.get_accKeyboardShortcut(child, shortcut); });
    }

    STDMETHODIMP get_accFocus(VARIANT* focus) override {
        if (focus == nullptr) return E_POINTER;
        SetEmpty(focus);
        return Guard([&](AccessibleEntries& entries) {
            if (::GetFocus() != list_) return S_FALSE;
            const int caret = entries.CaretIndex();
            SetChild(focus, caret >= 0 ? caret + 1 : CHILDID_SELF);
            return S_OK;
        });
    }

    STDMETHODIMP get_accSelection(VARIANT* selection) override {
        if (selection == nullptr) return E_POINTER;
        SetEmpty(selection);
        return Guard([&](AccessibleEntries& entries) {
            const int selected = entries.SelectedIndex();
            if (selected < 0) return S_FALSE;
            SetChild(selection, selected + 1);
            return S_OK;
        });
    }

    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action == nullptr) return E_POINTER;
        *action = nullptr;
        if (IsSelf(child)) {
            return Standard([&](IAccessible& standard) { return standard.get_accDefaultAction(child, action); });
        }
        return ForChild(child, [&](AccessibleEntries& entries, int index) {
            return String(entries.AccessibleTicked(index) ? kUncheckAction : kCheckAction, action);
        });
    }

    STDMETHODIMP accSelect(long flags, VARIANT child) override {
        if (IsSelf(child)) return Standard([&](IAccessible& standard) { return standard.accSelect(flags, child); });
        return ForChild(child, [&](AccessibleEntries& entries, int index) {
            // One entry at a time is selected, and it has the caret.
            constexpr long kSelecting = SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION;
            if (flags == SELFLAG_NONE || (flags & ~kSelecting) != 0) return E_INVALIDARG;
            if (!entries.TakesInput()) return kBusy;
            entries.SelectIndex(index);
            if ((flags & SELFLAG_TAKEFOCUS) != 0) ::SetFocus(list_);
            return S_OK;
        });
    }

    STDMETHODIMP accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
        *left = *top = *width = *height = 0;
        if (IsSelf(child)) {
            return Standard(
                [&](IAccessible& standard) { return standard.accLocation(left, top, width, height, child); });
        }
        return ForChild(child, [&](AccessibleEntries& entries, int index) {
            RECT item{};
            if (!entries.AccessibleItemRect(index, item)) return E_FAIL;
            ::MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&item), 2);
            *left = item.left;
            *top = item.top;
            *width = item.right - item.left;
            *height = item.bottom - item.top;
            return S_OK;
        });
    }

    STDMETHODIMP accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr) return E_POINTER;
        SetEmpty(end);
        if (IsSelf(start)) {
            if (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD) {
                return Standard([&](IAccessible& standard) { return standard.accNavigate(direction, start, end); });
            }
            return Guard([&](AccessibleEntries& entries) {
                const int count = entries.AccessibleCount();
                if (count == 0) return S_FALSE;
                SetChild(end, direction == NAVDIR_FIRSTCHILD ? 1 : count);
                return S_OK;
            });
        }
        return ForChild(start, [&](AccessibleEntries& entries, int index) {
            int next = -1;
            switch (direction) {
                case NAVDIR_NEXT:
                case NAVDIR_DOWN: next = index + 1; break;
                case NAVDIR_PREVIOUS:
                case NAVDIR_UP: next = index - 1; break;
                case NAVDIR_LEFT:
                case NAVDIR_RIGHT: return S_FALSE;  // one column
                default: return E_INVALIDARG;
            }
            if (next < 0 || next >= entries.AccessibleCount()) return S_FALSE;
            SetChild(end, next + 1);
            return S_OK;
        });
    }

    STDMETHODIMP accHitTest(long x, long y, VARIANT* hit) override {
        if (hit == nullptr) return E_POINTER;
        SetEmpty(hit);
        return Guard([&](AccessibleEntries& entries) {
            POINT at{x, y};
            RECT client{};
            if (!::ScreenToClient(list_, &at) || !::GetClientRect(list_, &client) || !::PtInRect(&client, at)) {
                return standard_ != nullptr ? standard_->accHitTest(x, y, hit) : S_FALSE;
            }
            SetChild(hit, CHILDID_SELF);
            const int count = entries.AccessibleCount();
            for (int index = 0; index < count; ++index) {
                RECT item{};
                if (entries.AccessibleItemRect(index, item) && ::PtInRect(&item, at)) {
                    SetChild(hit, index + 1);
                    break;
                }
            }
            return S_OK;
        });
    }

    STDMETHODIMP accDoDefaultAction(VARIANT child) override {
        if (IsSelf(child)) return Standard([&](IAccessible& standard) { return standard.accDoDefaultAction(child); });
        return ForChild(child, [](AccessibleEntries& entries, int index) {
            if (!entries.TakesInput()) return kBusy;
            entries.AccessibleToggle(index);
            return S_OK;
        });
    }

    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~ListAccessibleObject() = default;

    bool Live() const noexcept { return entries_ != nullptr; }

    static bool IsSelf(const VARIANT& child) noexcept { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

    // Runs `answer` on the list, unless it has gone; a failure of the list
    // is an error of the call, never an exception into COM.
    template <typename Answer>
    HRESULT Guard(Answer&& answer) noexcept {
        if (entries_ == nullptr) return RPC_E_DISCONNECTED;
        try {
            return answer(*entries_);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

    // Runs `answer` for the entry that `child` names; `invalid` for a child
    // id that names none (the list itself included).
    template <typename Answer>
    HRESULT ForChild(const VARIANT& child, Answer&& answer, HRESULT invalid = E_INVALIDARG) noexcept {
        return Guard([&](AccessibleEntries& entries) {
            if (child.vt != VT_I4 || child.lVal <= 0 || child.lVal > entries.AccessibleCount()) return invalid;
            return answer(entries, static_cast<int>(child.lVal - 1));
        });
    }

    template <typename Answer>
    HRESULT Standard(Answer&& answer) noexcept {
        if (entries_ == nullptr || standard_ == nullptr) return RPC_E_DISCONNECTED;
        return answer(*standard_);
    }

    // The standard proxy's answer for the list; none for an entry.
    template <typename Answer>
    HRESULT SelfOrNothing(const VARIANT& child, BSTR* out, Answer&& answer) noexcept {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsSelf(child)) return Standard(answer);
        return ForChild(child, [](AccessibleEntries&, int) { return S_FALSE; });
    }

    HRESULT String(const wchar_t* text, BSTR* out) const noexcept {
        *out = ole_.sysAllocString(text);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    LONG references_ = 1;
    HWND list_;
    AccessibleEntries* entries_;
    IAccessible* standard_;
    const OleFunctions& ole_;
};

LRESULT ListAccessibility::OnGetObject(HWND list, WPARAM wParam, LPARAM lParam, AccessibleEntries& entries) noexcept {
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return 0;
    const OleFunctions* ole = OleFunctions::Get();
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
    const LRESULT answer = ole->lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object_));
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
