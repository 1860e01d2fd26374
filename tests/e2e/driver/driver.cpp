// pelnor_driver: inspects and drives the windows of another program in the
// same Wine prefix (or Windows session) for the end-to-end tests.
//
// Usage: pelnor_driver <command> [options] [keys...]
// Every command prints exactly one JSON object on one line (ASCII only,
// other characters as \u escapes) and exits 0 when it did what was asked,
// 1 when a bounded wait ran out or the target was not found, 2 on bad usage.
// Every wait is bounded, and every message sent to the other process goes
// through SendMessageTimeout, so a hung target cannot hang the driver.
//
// Target window options (commands marked <target>):
//   --hwnd N            a window handle as printed by an earlier command
//   --class C --title T a visible top-level window with that class and/or title
//   --timeout MS        how long to look for it (default 5000)
//
// Commands:
//   windows [--class C] [--title T]       all top-level windows (hidden too)
//   wait-window [--class C] [--title T] [--timeout MS] [--any]
//                                         wait until a visible (or, with --any,
//                                         any) top-level window exists
//   wait-gone <target>                    wait until that window is destroyed
//   dump <target>                         rects, DPI, children, list entries, focus
//   msgbox [--title T] [--timeout MS] [--press ok|none|ID]
//                                         wait for a message box, describe it
//                                         (its and its buttons' rects and the
//                                         screen's work area too), then press a button
//                                         (default ok)
//   click <target> --id N                 post BM_CLICK to the child with that id
//   mouse-click <target> --id N [--x X --y Y] [--method post|input]
//                                         left click in a child (its client
//                                         coordinates, default its centre)
//   keys <target> [--method input|post] KEY...
//                                         KEY is tab, enter, space, escape, up,
//                                         down, left, right, home, end, pgup,
//                                         pgdn, f4, a single letter or digit,
//                                         each optionally prefixed by shift+,
//                                         ctrl+ or alt+ (input method only)
//   select <target> --id N --index I      LB_SETCURSEL on a list box child
//   close-child <target> --id N           send WM_CLOSE to a child, which
//                                         destroys it behind its program's
//                                         back; wait until it is gone
//   close <target>                        post WM_CLOSE
//   resize <target> --width W --height H [--at-least]
//                                         set the outer size in pixels, wait
//                                         for it (or, with --at-least, for
//                                         any size not below it), then print
//                                         the dump
//   watch --class C [--class C2...] --for MS [--until-file P] [--ready-file P]
//                                         poll top-level windows of those
//                                         classes for MS or until file P
//                                         exists, report what was ever seen;
//                                         creates the ready file once polling
//   hold-desktop --for MS --until-file P --ready-file P
//                                         stay a user of the desktop for MS or
//                                         until file P exists; creates the
//                                         ready file once the desktop is up
//   attrib --path P [--hidden] [--system] [--readonly]
//                                         add file attributes
//   find --pattern P                      what FindFirstFileW/FindNextFileW list
//   run --command-line TEXT [--cwd DIR] [--timeout MS]
//                                         CreateProcessW on exactly that
//                                         text, wait, print the exit code
//
// Commands for the window tests (section "Window tests" below):
//   mouse-move <target> --id N [--x X --y Y]
//                                         put the real pointer over a child
//                                         (its client coordinates, default its
//                                         centre) and give the cursor handle
//                                         that the target's thread then shows
//   list-view <target> --id N            a list box's count, top index (read
//                                         before and after) and the last
//                                         entry in full view (index, text)
//   show <target> --cmd minimize|maximize|restore
//                                         change the show state, wait for it,
//                                         then print the dump
//   colors <target> --id N [--rgb RRGGBB] [--top K]
//                                         the child's pixels on the screen: its
//                                         K (default 6) commonest colours, and
//                                         for --rgb, per pixel row, how many
//                                         pixels have that colour, the
//                                         longest unbroken run of it and the
//                                         first and last x that have it; also
//                                         the system's button face colour
//
// Commands for the accessibility tests, a client of the child's accessible
// object (AccessibleObjectFromWindow, OBJID_CLIENT) from this process:
//   acc <target> --id N                   the object's name, role, state,
//                                         child count, focus, selection, first
//                                         and last child, and per child its
//                                         name, role, state, default action,
//                                         location, the child hit at its
//                                         centre and the next child
//   acc-do <target> --id N --child C [--action default|select]
//                                         accDoDefaultAction (or accSelect with
//                                         focus and selection) on child C;
//                                         its HRESULT, the child's state after
//   acc-events <target> --id N --for MS [--until-file P] [--ready-file P]
//                                         an out-of-context WinEvent hook on
//                                         the target's process: the focus,
//                                         selection, state and name events for
//                                         the child, with the state or name
//                                         read through AccessibleObjectFromEvent
//   modules <target>                      the DLLs loaded in the window's process
//                                         (lower-case base names)
//   acc-late <target> --id N              holds the object, closes the window,
//                                         waits until the child is gone, then
//                                         calls it again: the HRESULTs

#include <windows.h>

#include <oleacc.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/StartWithNulHandles.h"
#include "platform/win32/UniqueHandle.h"

namespace {

constexpr UINT kSendTimeoutMs = 2000;
constexpr DWORD kPollMs = 20;

// ---------------------------------------------------------------- JSON output

std::string JsonString(const std::wstring& text)
{
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c == L'"') {
            out += "\\\"";
        } else if (c == L'\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c) & 0xffffu);
            out += buf;
        }
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ",";
        out += items[i];
    }
    return out + "]";
}

class JsonObject {
public:
    JsonObject& Raw(const char* key, const std::string& json)
    {
        if (!body_.empty()) body_ += ",";
        body_ += "\"";
        body_ += key;
        body_ += "\":";
        body_ += json;
        return *this;
    }
    JsonObject& Text(const char* key, const std::wstring& text) { return Raw(key, JsonString(text)); }
    JsonObject& Int(const char* key, long long n) { return Raw(key, std::to_string(n)); }
    JsonObject& Bool(const char* key, bool b) { return Raw(key, b ? "true" : "false"); }
    std::string Str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

std::string JsonRect(const RECT& r)
{
    return JsonObject()
        .Int("left", r.left).Int("top", r.top).Int("right", r.right).Int("bottom", r.bottom)
        .Int("width", r.right - r.left).Int("height", r.bottom - r.top)
        .Str();
}

// Prints the result and gives the process exit code.
int Emit(JsonObject result, bool ok)
{
    result.Bool("ok", ok);
    std::string line = result.Str() + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

int Fail(const std::wstring& error, JsonObject result = JsonObject())
{
    return Emit(result.Text("error", error), false);
}

// ------------------------------------------------------------------ arguments

struct UsageError {
    std::wstring text;
};

class Args {
public:
    Args(int argc, wchar_t** argv)
    {
        static const std::set<std::wstring> flags = {L"any", L"hidden", L"system", L"readonly", L"at-least"};
        for (int i = 2; i < argc; ++i) {
            std::wstring a = argv[i];
            if (a.rfind(L"--", 0) != 0) {
                positional_.push_back(a);
                continue;
            }
            std::wstring name = a.substr(2);
            if (flags.count(name)) {
                options_[name].push_back(L"1");
            } else if (i + 1 < argc) {
                options_[name].push_back(argv[++i]);
            } else {
                throw UsageError{L"option --" + name + L" needs a value"};
            }
        }
    }

    bool Has(const wchar_t* name) const { return options_.count(name) != 0; }
    std::wstring Get(const wchar_t* name, const std::wstring& fallback = L"") const
    {
        auto it = options_.find(name);
        return it == options_.end() ? fallback : it->second.back();
    }
    std::vector<std::wstring> All(const wchar_t* name) const
    {
        auto it = options_.find(name);
        return it == options_.end() ? std::vector<std::wstring>() : it->second;
    }
    long long Number(const wchar_t* name, long long fallback) const
    {
        if (!Has(name)) return fallback;
        std::wstring v = Get(name);
        wchar_t* end = nullptr;
        long long n = std::wcstoll(v.c_str(), &end, 0);
        if (v.empty() || *end) throw UsageError{L"--" + std::wstring(name) + L" wants a number, not " + v};
        return n;
    }
    long long Required(const wchar_t* name) const
    {
        if (!Has(name)) throw UsageError{L"missing --" + std::wstring(name)};
        return Number(name, 0);
    }
    const std::vector<std::wstring>& Positional() const { return positional_; }

private:
    std::map<std::wstring, std::vector<std::wstring>> options_;
    std::vector<std::wstring> positional_;
};

// ------------------------------------------------------------------ handles

using pelnor::win32::ScopedSelection;
using pelnor::win32::StartWithNulHandles;
using pelnor::win32::UniqueBitmap;
using pelnor::win32::UniqueFile;
using pelnor::win32::UniqueFind;
using pelnor::win32::UniqueMemoryDC;
using pelnor::win32::UniqueWindowDC;

// ---------------------------------------------------------------- window info

class Deadline {
public:
    explicit Deadline(long long ms) : end_(GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms)) {}
    bool Passed() const { return GetTickCount64() >= end_; }

private:
    ULONGLONG end_;
};

std::wstring ClassOf(HWND hwnd)
{
    wchar_t buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

// Not SMTO_ABORTIFHUNG: a thread that idled long in GetMessage counts as
// hung the moment a message arrives, until it wakes; the timeout bounds it.
bool Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result)
{
    return SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL, kSendTimeoutMs, result) != 0;
}

// WM_GETTEXT through SendMessageTimeout; a hung owner falls back to the
// caption the window manager keeps, which needs no answer from the owner.
std::wstring TextOf(HWND hwnd)
{
    DWORD_PTR length = 0;
    if (Send(hwnd, WM_GETTEXTLENGTH, 0, 0, &length)) {
        std::vector<wchar_t> buf(length + 2, L'\0');
        DWORD_PTR copied = 0;
        if (Send(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), &copied))
            return std::wstring(buf.data(), copied);
    }
    wchar_t buf[1024] = {};
    InternalGetWindowText(hwnd, buf, 1024);
    return buf;
}

// True once the window's thread has dispatched what was queued for it
// before the call. A sent message is handled ahead of queued ones, inside
// the GetMessage that then returns the first queued one; so the first round
// trip only proves that GetMessage ran, the second that the message it
// returned was dispatched, the third that the WM_CHAR that TranslateMessage
// posted for a key was too. A modal loop on that thread counts as well.
bool Settle(HWND hwnd)
{
    for (int round = 0; round < 3; ++round) {
        DWORD_PTR ignored = 0;
        if (!Send(hwnd, WM_NULL, 0, 0, &ignored)) return false;
    }
    return true;
}

DWORD ProcessOf(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

BOOL CALLBACK CollectForeignWindow(HWND hwnd, LPARAM lp)
{
    if (ProcessOf(hwnd) != GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> found;
    EnumWindows(CollectForeignWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> found;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) found.push_back(c);
    return found;
}

bool Matches(HWND hwnd, const std::wstring& cls, const std::wstring& title)
{
    if (!cls.empty() && _wcsicmp(ClassOf(hwnd).c_str(), cls.c_str()) != 0) return false;
    if (!title.empty()) {
        wchar_t buf[1024] = {};
        InternalGetWindowText(hwnd, buf, 1024);
        if (title != buf) return false;
    }
    return true;
}

std::string HwndJson(HWND hwnd)
{
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hwnd)));
}

JsonObject Describe(HWND hwnd)
{
    wchar_t title[1024] = {};
    InternalGetWindowText(hwnd, title, 1024);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    JsonObject o;
    o.Raw("hwnd", HwndJson(hwnd))
        .Text("class", ClassOf(hwnd))
        .Text("title", title)
        .Bool("visible", IsWindowVisible(hwnd) != 0)
        .Int("pid", ProcessOf(hwnd))
        .Raw("owner", HwndJson(owner))
        .Text("owner_class", owner ? ClassOf(owner) : L"");
    return o;
}

struct NotFound {
    std::wstring what;
};

HWND FindTopLevel(const std::wstring& cls, const std::wstring& title, bool visibleOnly)
{
    for (HWND hwnd : TopLevelWindows())
        if ((!visibleOnly || IsWindowVisible(hwnd)) && Matches(hwnd, cls, title)) return hwnd;
    return nullptr;
}

HWND WaitTopLevel(const std::wstring& cls, const std::wstring& title, bool visibleOnly, long long timeoutMs)
{
    Deadline deadline(timeoutMs);
    for (;;) {
        if (HWND hwnd = FindTopLevel(cls, title, visibleOnly)) return hwnd;
        if (deadline.Passed()) return nullptr;
        Sleep(kPollMs);
    }
}

HWND Target(const Args& args)
{
    if (args.Has(L"hwnd")) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(args.Required(L"hwnd")));
        if (!IsWindow(hwnd)) throw NotFound{L"no window " + args.Get(L"hwnd")};
        return hwnd;
    }
    std::wstring cls = args.Get(L"class"), title = args.Get(L"title");
    if (cls.empty() && title.empty()) throw UsageError{L"give --hwnd, or --class and/or --title"};
    HWND hwnd = WaitTopLevel(cls, title, true, args.Number(L"timeout", 5000));
    if (!hwnd) throw NotFound{L"no visible window class=" + cls + L" title=" + title};
    return hwnd;
}

HWND ChildById(HWND parent, long long id)
{
    for (HWND c : Children(parent))
        if (GetDlgCtrlID(c) == id) return c;
    throw NotFound{L"no child with id " + std::to_wstring(id)};
}

RECT ScreenClientRect(HWND hwnd)
{
    RECT r = {};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// ------------------------------------------------------------------- dumping

// A list entry's text. The list may change it between the two questions (a
// run appends its mark), so the buffer leaves room beyond the length given.
std::wstring ListEntryText(HWND list, DWORD_PTR index)
{
    DWORD_PTR length = 0, copied = 0;
    if (!Send(list, LB_GETTEXTLEN, index, 0, &length) || static_cast<LONG_PTR>(length) < 0) return {};
    std::vector<wchar_t> buf(length + 1024, L'\0');
    if (!Send(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buf.data()), &copied) ||
        static_cast<LONG_PTR>(copied) < 0)
        return {};
    return std::wstring(buf.data(), std::min<DWORD_PTR>(copied, buf.size() - 1));
}

std::string ListEntries(HWND list)
{
    DWORD_PTR count = 0;
    if (!Send(list, LB_GETCOUNT, 0, 0, &count) || static_cast<LONG_PTR>(count) < 0) return "null";
    std::vector<std::string> entries;
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR copied = 0, data = 0;
        const std::wstring text = ListEntryText(list, i);
        Send(list, LB_GETITEMDATA, i, 0, &data);
        RECT r = {};
        Send(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r), &copied);
        entries.push_back(JsonObject()
                              .Int("index", static_cast<long long>(i))
                              .Text("text", text)
                              .Bool("ticked", data == 0)
                              .Raw("rect", JsonRect(r))
                              .Str());
    }
    return JsonArray(entries);
}

JsonObject ListState(HWND list)
{
    DWORD_PTR count = 0, sel = 0, top = 0, height = 0, extent = 0;
    Send(list, LB_GETCOUNT, 0, 0, &count);
    Send(list, LB_GETCURSEL, 0, 0, &sel);
    Send(list, LB_GETTOPINDEX, 0, 0, &top);
    Send(list, LB_GETITEMHEIGHT, 0, 0, &height);
    Send(list, LB_GETHORIZONTALEXTENT, 0, 0, &extent);
    RECT client = {};
    GetClientRect(list, &client);
    JsonObject o;
    o.Int("count", static_cast<LONG_PTR>(count))
        .Int("selected", static_cast<LONG_PTR>(sel))
        .Int("top_index", static_cast<LONG_PTR>(top))
        .Int("item_height", static_cast<LONG_PTR>(height))
        .Int("horizontal_extent", static_cast<LONG_PTR>(extent))
        .Int("client_width", static_cast<LONG_PTR>(client.right - client.left))
        .Raw("entries", ListEntries(list));
    return o;
}

std::string ChildJson(HWND child, const RECT& parentClient)
{
    RECT r = {};
    GetWindowRect(child, &r);
    OffsetRect(&r, -parentClient.left, -parentClient.top);
    JsonObject o;
    o.Raw("hwnd", HwndJson(child))
        .Int("id", GetDlgCtrlID(child))
        .Text("class", ClassOf(child))
        .Text("text", TextOf(child))
        .Raw("rect", JsonRect(r))
        .Bool("visible", IsWindowVisible(child) != 0)
        .Bool("enabled", IsWindowEnabled(child) != 0)
        .Int("style", static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)))
        .Int("exstyle", static_cast<unsigned long>(GetWindowLongW(child, GWL_EXSTYLE)));
    if (_wcsicmp(ClassOf(child).c_str(), L"ListBox") == 0) o.Raw("list", ListState(child).Str());
    return o.Str();
}

std::string FocusJson(HWND hwnd)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD tid = GetWindowThreadProcessId(hwnd, nullptr);
    JsonObject o;
    if (!GetGUIThreadInfo(tid, &info)) return "null";
    o.Raw("hwnd", HwndJson(info.hwndFocus))
        .Int("id", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0)
        .Text("class", info.hwndFocus ? ClassOf(info.hwndFocus) : L"")
        .Raw("active", HwndJson(info.hwndActive))
        .Raw("foreground", HwndJson(GetForegroundWindow()));
    return o.Str();
}

int ScreenDpi()
{
    UniqueWindowDC screen(nullptr);
    return GetDeviceCaps(screen.Get(), LOGPIXELSX);
}

JsonObject Dump(HWND hwnd)
{
    RECT outer = {};
    GetWindowRect(hwnd, &outer);
    RECT client = ScreenClientRect(hwnd);
    std::vector<std::string> children;
    for (HWND c : Children(hwnd)) children.push_back(ChildJson(c, client));
    JsonObject o = Describe(hwnd);
    o.Raw("outer", JsonRect(outer))
        .Raw("client", JsonRect(client))
        .Int("dpi", ScreenDpi())
        .Bool("minimized", IsIconic(hwnd) != 0)
        .Int("style", static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)))
        .Raw("children", JsonArray(children))
        .Raw("focus", FocusJson(hwnd));
    return o;
}

// ------------------------------------------------------- message-box icons

// 32-bit top-down pixels of a DIB section; owns the bitmap and its DC.
class Pixels {
public:
    Pixels(int w, int h) : w_(w), h_(h), dc_(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        bitmap_.Reset(CreateDIBSection(dc_.Get(), &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0));
        if (bitmap_) selection_.emplace(dc_.Get(), bitmap_.Get());
    }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    bool Valid() const { return bits_ != nullptr; }
    HDC Dc() const { return dc_.Get(); }
    DWORD At(int i) const { return bits_[i] & 0xffffffu; }
    int Count() const { return w_ * h_; }
    void Fill(DWORD value)
    {
        GdiFlush();
        for (int i = 0; i < Count(); ++i) bits_[i] = value;
    }

private:
    int w_, h_;
    // In this order, so that the bitmap is deselected before it is deleted
    // and the DC goes last.
    UniqueMemoryDC dc_;
    UniqueBitmap bitmap_;
    std::optional<ScopedSelection> selection_;
    DWORD* bits_ = nullptr;
};

struct IconCandidate {
    const wchar_t* name;
    LPCWSTR id;
};

const IconCandidate kIcons[] = {
    {L"stop", MAKEINTRESOURCEW(32513)},         // IDI_HAND
    {L"question", MAKEINTRESOURCEW(32514)},     // IDI_QUESTION
    {L"exclamation", MAKEINTRESOURCEW(32515)},  // IDI_EXCLAMATION
    {L"information", MAKEINTRESOURCEW(32516)},  // IDI_ASTERISK
};

// Share of the icon's opaque pixels that the screen shows unchanged; the
// icon is drawn on black and on white, and only pixels that come out the
// same on both are opaque.
double IconScore(HICON icon, const Pixels& screen, int w, int h)
{
    Pixels onBlack(w, h), onWhite(w, h);
    if (!onBlack.Valid() || !onWhite.Valid()) return 0;
    onBlack.Fill(0x000000);
    onWhite.Fill(0xffffff);
    DrawIconEx(onBlack.Dc(), 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
    DrawIconEx(onWhite.Dc(), 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
    GdiFlush();
    int opaque = 0, same = 0;
    for (int i = 0; i < onBlack.Count(); ++i) {
        if (onBlack.At(i) != onWhite.At(i)) continue;
        ++opaque;
        if (onBlack.At(i) == screen.At(i)) ++same;
    }
    return opaque < w * h / 8 ? 0 : static_cast<double>(same) / opaque;
}

// True when no other top-level window covers the corners and the centre of
// the rectangle, so that the screen shows what the window drew there.
bool OnTop(HWND hwnd, const RECT& r)
{
    HWND root = GetAncestor(hwnd, GA_ROOT);
    const POINT points[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1},
                            {r.right - 1, r.bottom - 1}, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
    for (POINT p : points)
        if (GetAncestor(WindowFromPoint(p), GA_ROOT) != root) return false;
    return true;
}

// Has the window paint itself afresh and waits until it has: a window that
// was covered until now may still show the pixels of the one above it.
bool Repainted(HWND hwnd)
{
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    Deadline deadline(1000);
    while (GetUpdateRect(hwnd, nullptr, FALSE)) {
        if (deadline.Passed()) return false;
        Sleep(kPollMs);
    }
    Sleep(50);  // the X server draws a little after the window's EndPaint
    return true;
}

// Names the system icon that a message box's SS_ICON static shows. Windows
// shares the system icons between processes, so the handle itself tells;
// Wine gives each process its own handles, so there the pixels on the screen
// are compared with each icon drawn by this process.
std::wstring IdentifyIcon(HWND iconStatic, double* score)
{
    *score = 0;
    DWORD_PTR foreign = 0;
    if (!Send(iconStatic, STM_GETICON, 0, 0, &foreign) || !foreign) return L"none";
    for (const IconCandidate& c : kIcons) {
        if (reinterpret_cast<HICON>(foreign) == LoadIconW(nullptr, c.id)) {
            *score = 1;
            return c.name;
        }
    }
    RECT r = ScreenClientRect(iconStatic);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || !OnTop(iconStatic, r) || !Repainted(iconStatic)) return L"unknown";
    Pixels screen(w, h);
    if (!screen.Valid()) return L"unknown";
    {
        UniqueWindowDC screenDc(nullptr);
        BitBlt(screen.Dc(), 0, 0, w, h, screenDc.Get(), r.left, r.top, SRCCOPY);
    }
    GdiFlush();
    std::wstring best = L"unknown";
    for (const IconCandidate& c : kIcons) {
        double s = IconScore(LoadIconW(nullptr, c.id), screen, w, h);
        if (s > *score) {
            *score = s;
            best = c.name;
        }
    }
    return *score >= 0.9 ? best : L"unknown";
}

bool IsIconStatic(HWND child)
{
    return _wcsicmp(ClassOf(child).c_str(), L"Static") == 0 &&
           (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// ------------------------------------------------------------------ commands

int CmdWindows(const Args& args)
{
    std::vector<std::string> list;
    for (HWND hwnd : TopLevelWindows())
        if (Matches(hwnd, args.Get(L"class"), args.Get(L"title"))) list.push_back(Describe(hwnd).Str());
    return Emit(JsonObject().Raw("windows", JsonArray(list)), true);
}

int CmdWaitWindow(const Args& args)
{
    HWND hwnd = WaitTopLevel(args.Get(L"class"), args.Get(L"title"), !args.Has(L"any"), args.Number(L"timeout", 10000));
    if (!hwnd) return Fail(L"timeout");
    return Emit(Describe(hwnd), true);
}

int CmdWaitGone(const Args& args)
{
    HWND hwnd = Target(args);
    Deadline deadline(args.Number(L"timeout", 5000));
    while (IsWindow(hwnd)) {
        if (deadline.Passed()) return Fail(L"timeout", Describe(hwnd));
        Sleep(kPollMs);
    }
    return Emit(JsonObject().Raw("hwnd", HwndJson(hwnd)), true);
}

int CmdDump(const Args& args)
{
    return Emit(Dump(Target(args)), true);
}

int CmdMsgBox(const Args& args)
{
    std::wstring press = args.Get(L"press", L"ok");
    HWND box = WaitTopLevel(L"#32770", args.Get(L"title"), true, args.Number(L"timeout", 10000));
    if (!box) return Fail(L"timeout");

    // The box is shown before it is painted; give the icon a moment to
    // reach the screen before calling it unknown.
    std::wstring text, icon = L"none";
    double score = 0;
    std::vector<std::string> buttons;
    Deadline paintDeadline(1500);
    do {
        Settle(box);
        text.clear();
        buttons.clear();
        icon = L"none";
        for (HWND c : Children(box)) {
            std::wstring cls = ClassOf(c);
            if (IsIconStatic(c)) {
                icon = IdentifyIcon(c, &score);
            } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
                text += TextOf(c);
            } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
                RECT r{};
                GetWindowRect(c, &r);
                buttons.push_back(
                    JsonObject().Int("id", GetDlgCtrlID(c)).Text("text", TextOf(c)).Raw("rect", JsonRect(r)).Str());
            }
        }
        if (icon != L"unknown") break;
        // Another window may cover it, such as an earlier box at the same place.
        SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
        Sleep(100);
    } while (!paintDeadline.Passed());

    JsonObject o = Describe(box);
    RECT workArea{}, boxRect{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    GetWindowRect(box, &boxRect);
    o.Raw("rect", JsonRect(boxRect));
    o.Text("text", text).Text("icon", icon).Raw("icon_score", std::to_string(score)).Raw("buttons", JsonArray(buttons));
    o.Raw("work_area", JsonRect(workArea));
    if (press == L"none") return Emit(o, true);

    long long id = press == L"ok" ? IDOK : std::wcstoll(press.c_str(), nullptr, 0);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, static_cast<int>(id))));
    Deadline closeDeadline(args.Number(L"timeout", 10000));
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (closeDeadline.Passed()) return Fail(L"box did not close", o);
        Sleep(kPollMs);
    }
    o.Int("pressed", id);
    return Emit(o, true);
}

int CmdClick(const Args& args)
{
    HWND hwnd = Target(args);
    HWND button = ChildById(hwnd, args.Required(L"id"));
    // Posted, not sent: the click may open a modal box that would block a send.
    PostMessageW(button, BM_CLICK, 0, 0);
    return Emit(JsonObject().Bool("settled", Settle(hwnd)), true);
}

// Brings the window to the front so that real input reaches it.
bool MakeForeground(HWND hwnd)
{
    Deadline deadline(2000);
    while (GetForegroundWindow() != hwnd) {
        if (deadline.Passed()) return false;
        SetForegroundWindow(hwnd);
        Sleep(kPollMs);
    }
    return true;
}

bool SendInputs(std::vector<INPUT>& inputs)
{
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

int CmdMouseClick(const Args& args)
{
    HWND hwnd = Target(args);
    HWND child = ChildById(hwnd, args.Required(L"id"));
    RECT client = {};
    GetClientRect(child, &client);
    POINT p = {static_cast<LONG>(args.Number(L"x", client.right / 2)), static_cast<LONG>(args.Number(L"y", client.bottom / 2))};
    std::wstring method = args.Get(L"method", L"post");
    if (method == L"post") {
        LPARAM at = MAKELPARAM(p.x, p.y);
        PostMessageW(child, WM_MOUSEMOVE, 0, at);
        PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(child, WM_LBUTTONUP, 0, at);
    } else if (method == L"input") {
        if (!MakeForeground(hwnd)) return Fail(L"could not make the window the foreground window");
        ClientToScreen(child, &p);
        SetCursorPos(p.x, p.y);
        std::vector<INPUT> inputs(2);
        inputs[0].type = inputs[1].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        if (!SendInputs(inputs)) return Fail(L"SendInput failed");
    } else {
        throw UsageError{L"--method is post or input"};
    }
    return Emit(JsonObject().Bool("settled", Settle(hwnd)), true);
}

struct KeyStroke {
    WORD vk = 0;
    std::vector<WORD> modifiers;
};

KeyStroke ParseKey(std::wstring name)
{
    static const std::map<std::wstring, WORD> modifiers = {{L"shift", VK_SHIFT}, {L"ctrl", VK_CONTROL}, {L"alt", VK_MENU}};
    static const std::map<std::wstring, WORD> keys = {
        {L"tab", VK_TAB},   {L"enter", VK_RETURN}, {L"space", VK_SPACE}, {L"escape", VK_ESCAPE},
        {L"up", VK_UP},     {L"down", VK_DOWN},    {L"left", VK_LEFT},   {L"right", VK_RIGHT},
        {L"home", VK_HOME}, {L"end", VK_END},      {L"pgup", VK_PRIOR},  {L"pgdn", VK_NEXT},
        {L"f4", VK_F4},
    };
    KeyStroke k;
    for (size_t plus; (plus = name.find(L'+')) != std::wstring::npos;) {
        auto m = modifiers.find(name.substr(0, plus));
        if (m == modifiers.end()) throw UsageError{L"unknown modifier in " + name};
        k.modifiers.push_back(m->second);
        name = name.substr(plus + 1);
    }
    auto it = keys.find(name);
    if (it != keys.end()) {
        k.vk = it->second;
    } else if (name.size() == 1 && iswalnum(name[0])) {
        k.vk = static_cast<WORD>(towupper(name[0]));
    } else {
        throw UsageError{L"unknown key " + name};
    }
    return k;
}

INPUT KeyInput(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

HWND FocusOf(HWND hwnd)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) && info.hwndFocus) return info.hwndFocus;
    return hwnd;
}

int CmdKeys(const Args& args)
{
    HWND hwnd = Target(args);
    std::wstring method = args.Get(L"method", L"input");
    if (method != L"input" && method != L"post") throw UsageError{L"--method is input or post"};
    std::vector<KeyStroke> strokes;
    for (const std::wstring& name : args.Positional()) strokes.push_back(ParseKey(name));
    if (strokes.empty()) throw UsageError{L"no keys given"};

    bool settled = true;
    for (const KeyStroke& k : strokes) {
        if (method == L"input") {
            if (!MakeForeground(hwnd)) return Fail(L"could not make the window the foreground window");
            std::vector<INPUT> inputs;
            for (WORD m : k.modifiers) inputs.push_back(KeyInput(m, false));
            inputs.push_back(KeyInput(k.vk, false));
            inputs.push_back(KeyInput(k.vk, true));
            for (auto m = k.modifiers.rbegin(); m != k.modifiers.rend(); ++m) inputs.push_back(KeyInput(*m, true));
            if (!SendInputs(inputs)) return Fail(L"SendInput failed");
        } else {
            if (!k.modifiers.empty()) throw UsageError{L"modifiers need --method input"};
            // Posted to whatever has the focus now: a Tab before may have moved it.
            HWND focus = FocusOf(hwnd);
            UINT scan = MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC);
            PostMessageW(focus, WM_KEYDOWN, k.vk, static_cast<LPARAM>(1 | (scan << 16)));
            PostMessageW(focus, WM_KEYUP, k.vk, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
        }
        settled = Settle(hwnd) && settled;
    }
    return Emit(JsonObject().Bool("settled", settled).Raw("focus", FocusJson(hwnd)), true);
}

int CmdSelect(const Args& args)
{
    HWND hwnd = Target(args);
    HWND list = ChildById(hwnd, args.Required(L"id"));
    long long index = args.Required(L"index");
    DWORD_PTR result = 0;
    if (!Send(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0, &result)) return Fail(L"the list did not answer");
    if (static_cast<LONG_PTR>(result) != index) return Fail(L"LB_SETCURSEL refused the index");
    return Emit(JsonObject().Int("selected", index), true);
}

int CmdCloseChild(const Args& args)
{
    HWND child = ChildById(Target(args), args.Required(L"id"));
    DWORD_PTR result = 0;
    // A child's default answer to WM_CLOSE is to destroy itself.
    if (!Send(child, WM_CLOSE, 0, 0, &result)) return Fail(L"the child did not answer");
    return Emit(JsonObject().Bool("gone", !IsWindow(child)), true);
}

int CmdClose(const Args& args)
{
    HWND hwnd = Target(args);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return Emit(JsonObject().Raw("hwnd", HwndJson(hwnd)), true);
}

int CmdResize(const Args& args)
{
    HWND hwnd = Target(args);
    int w = static_cast<int>(args.Required(L"width")), h = static_cast<int>(args.Required(L"height"));
    // Asynchronous, so that a busy target cannot block the driver; then wait
    // until the new size has arrived and the target has handled its WM_SIZE.
    // With --at-least, a window that keeps a larger smallest size may take
    // that instead: any size that is not smaller, once it has changed (or
    // needs no change).
    const bool atLeast = args.Has(L"at-least");
    RECT before = {};
    GetWindowRect(hwnd, &before);
    const bool unchanged = before.right - before.left >= w && before.bottom - before.top >= h;
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_ASYNCWINDOWPOS | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Deadline deadline(args.Number(L"timeout", 5000));
    for (;;) {
        RECT r = {};
        GetWindowRect(hwnd, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        const bool taken = atLeast ? width >= w && height >= h && (unchanged || !EqualRect(&r, &before))
                                   : width == w && height == h;
        if (taken && Settle(hwnd)) break;
        if (deadline.Passed()) return Fail(L"the window did not take the size", Dump(hwnd));
        Sleep(kPollMs);
    }
    return Emit(Dump(hwnd), true);
}

int CmdWatch(const Args& args)
{
    struct Seen {
        size_t maxVisible = 0, maxExisting = 0;
        std::set<std::wstring> titles;
        std::set<DWORD> pids;
    };
    std::vector<std::wstring> classes = args.All(L"class");
    if (classes.empty()) throw UsageError{L"give at least one --class"};
    std::map<std::wstring, Seen> seen;
    std::wstring untilFile = args.Get(L"until-file"), readyFile = args.Get(L"ready-file");
    Deadline deadline(args.Required(L"for"));
    bool stopped = false;
    while (!deadline.Passed() && !stopped) {
        // Checked before the poll, so the poll after the file appeared still counts.
        stopped = !untilFile.empty() && GetFileAttributesW(untilFile.c_str()) != INVALID_FILE_ATTRIBUTES;
        std::vector<HWND> windows = TopLevelWindows();
        for (const std::wstring& cls : classes) {
            Seen& s = seen[cls];
            size_t visible = 0, existing = 0;
            for (HWND hwnd : windows) {
                if (!Matches(hwnd, cls, L"")) continue;
                ++existing;
                if (!IsWindowVisible(hwnd)) continue;
                ++visible;
                wchar_t title[1024] = {};
                InternalGetWindowText(hwnd, title, 1024);
                s.titles.insert(title);
                s.pids.insert(ProcessOf(hwnd));
            }
            if (visible > s.maxVisible) s.maxVisible = visible;
            if (existing > s.maxExisting) s.maxExisting = existing;
        }
        if (!readyFile.empty()) {
            // Tells the caller that from now on nothing shown is missed.
            UniqueFile ready(CreateFileW(readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            readyFile.clear();
        }
        Sleep(10);
    }
    JsonObject all;
    for (const std::wstring& cls : classes) {
        const Seen& s = seen[cls];
        std::vector<std::string> titles, pids;
        for (const std::wstring& t : s.titles) titles.push_back(JsonString(t));
        for (DWORD p : s.pids) pids.push_back(std::to_string(p));
        std::string key(cls.begin(), cls.end());
        all.Raw(key.c_str(), JsonObject()
                                 .Int("max_visible", static_cast<long long>(s.maxVisible))
                                 .Int("max_existing", static_cast<long long>(s.maxExisting))
                                 .Raw("titles", JsonArray(titles))
                                 .Raw("pids", JsonArray(pids))
                                 .Str());
    }
    return Emit(JsonObject().Raw("classes", all.Str()).Bool("stopped_by_file", stopped), true);
}

// Wine closes a desktop about a second after its last program ends, and its
// RPC service goes with it; the next program then waits up to 10 s for both
// to come back. One quiet user of the desktop keeps it, so that no case pays
// for that wait by chance.
int CmdHoldDesktop(const Args& args)
{
    const std::wstring untilFile = args.Get(L"until-file"), readyFile = args.Get(L"ready-file");
    if (untilFile.empty() || readyFile.empty()) throw UsageError{L"give --until-file and --ready-file"};
    Deadline deadline(args.Required(L"for"));
    if (!GetDesktopWindow()) throw NotFound{L"no desktop"};
    {
        UniqueFile ready(CreateFileW(readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    bool stopped = false;
    while (!deadline.Passed() && !stopped) {
        stopped = GetFileAttributesW(untilFile.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!stopped) Sleep(100);
    }
    return Emit(JsonObject().Bool("stopped_by_file", stopped), true);
}

int CmdAttrib(const Args& args)
{
    std::wstring path = args.Get(L"path");
    if (path.empty()) throw UsageError{L"missing --path"};
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return Fail(L"no such file: " + path);
    if (args.Has(L"hidden")) attrs |= FILE_ATTRIBUTE_HIDDEN;
    if (args.Has(L"system")) attrs |= FILE_ATTRIBUTE_SYSTEM;
    if (args.Has(L"readonly")) attrs |= FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesW(path.c_str(), attrs)) return Fail(L"SetFileAttributesW failed, error " + std::to_wstring(GetLastError()));
    return Emit(JsonObject().Int("attributes", GetFileAttributesW(path.c_str())), true);
}

// Lists what FindFirstFileW/FindNextFileW return for a pattern, with each
// name's attributes and 8.3 alias: what a program that searches sees.
int CmdFind(const Args& args)
{
    std::wstring pattern = args.Get(L"pattern");
    if (pattern.empty()) throw UsageError{L"missing --pattern"};
    std::vector<std::string> found;
    WIN32_FIND_DATAW data = {};
    UniqueFind find(FindFirstFileW(pattern.c_str(), &data));
    if (find) {
        do {
            found.push_back(JsonObject()
                                .Text("name", data.cFileName)
                                .Text("short_name", data.cAlternateFileName)
                                .Int("attributes", data.dwFileAttributes)
                                .Str());
        } while (FindNextFileW(find.Get(), &data));
    }
    return Emit(JsonObject().Raw("files", JsonArray(found)), true);
}

// Runs a command line exactly as given, as Pelnor's CreateProcessW would,
// with NUL standard handles; a program still running at the timeout is ended.
int CmdRun(const Args& args)
{
    std::wstring commandLine = args.Get(L"command-line");
    if (commandLine.empty()) throw UsageError{L"missing --command-line"};
    std::wstring cwd = args.Get(L"cwd");
    pelnor::win32::StartedProcess started =
        StartWithNulHandles(nullptr, commandLine, cwd.empty() ? nullptr : cwd.c_str(), CREATE_NO_WINDOW, nullptr);
    if (!started.process)
        return Fail(L"CreateProcessW failed", JsonObject().Int("win32_error", started.error));
    const pelnor::win32::UniqueHandle& process = started.process;
    DWORD timeoutMs = static_cast<DWORD>(args.Number(L"timeout", 60000));
    bool timedOut = WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0;
    if (timedOut) TerminateProcess(process.Get(), 259);
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    JsonObject o;
    o.Int("exit_code", code).Bool("timed_out", timedOut);
    return timedOut ? Fail(L"timeout", o) : Emit(o, true);
}

// -------------------------------------------------------------- window tests

HCURSOR CurrentCursor()
{
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

POINT ChildPoint(const Args& args, HWND child)
{
    RECT client = {};
    GetClientRect(child, &client);
    POINT p = {static_cast<LONG>(args.Number(L"x", client.right / 2)),
               static_cast<LONG>(args.Number(L"y", client.bottom / 2))};
    ClientToScreen(child, &p);
    return p;
}

int CmdMouseMove(const Args& args)
{
    HWND hwnd = Target(args);
    HWND child = ChildById(hwnd, args.Required(L"id"));
    if (!MakeForeground(hwnd)) return Fail(L"could not make the window the foreground window");
    POINT p = ChildPoint(args, child);
    // Two steps, so that the last one is a real move onto the point even when
    // the pointer was already there.
    SetCursorPos(p.x + 1, p.y + 1);
    Sleep(50);
    SetCursorPos(p.x, p.y);
    // The target sets its cursor in answer to the move; wait for it to settle.
    Deadline deadline(1000);
    HCURSOR shown = CurrentCursor();
    do {
        Sleep(100);
        Settle(hwnd);
        HCURSOR now = CurrentCursor();
        if (now == shown) break;
        shown = now;
    } while (!deadline.Passed());
    POINT at = {};
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    return Emit(JsonObject()
                    .Raw("cursor", std::to_string(reinterpret_cast<ULONG_PTR>(shown)))
                    .Int("x", at.x)
                    .Int("y", at.y)
                    .Int("under_id", under ? GetDlgCtrlID(under) : 0)
                    .Text("under_class", under ? ClassOf(under) : L""),
                true);
}

int CmdListView(const Args& args)
{
    HWND hwnd = Target(args);
    HWND list = ChildById(hwnd, args.Required(L"id"));
    DWORD_PTR count = 0, top = 0, height = 0;
    if (!Send(list, LB_GETCOUNT, 0, 0, &count) || !Send(list, LB_GETTOPINDEX, 0, 0, &top) ||
        !Send(list, LB_GETITEMHEIGHT, 0, 0, &height) || static_cast<LONG_PTR>(height) <= 0)
        return Fail(L"the list did not answer");
    RECT client = {};
    GetClientRect(list, &client);
    // Only the last entry in full view, so that a busy list is asked little.
    LONG rows = client.bottom / static_cast<LONG>(height);
    DWORD_PTR last = std::min<DWORD_PTR>(top + static_cast<DWORD_PTR>(std::max<LONG>(rows, 1)), count) - 1;
    const std::wstring text = count > 0 ? ListEntryText(list, last) : std::wstring();
    // Read again: a list that scrolled meanwhile showed other entries too.
    DWORD_PTR topAfter = top;
    Send(list, LB_GETTOPINDEX, 0, 0, &topAfter);
    return Emit(JsonObject()
                    .Int("count", static_cast<LONG_PTR>(count))
                    .Int("top_index", static_cast<LONG_PTR>(top))
                    .Int("top_index_after", static_cast<LONG_PTR>(topAfter))
                    .Raw("last_shown", JsonObject().Int("index", static_cast<long long>(last)).Text("text", text).Str()),
                true);
}

int CmdShow(const Args& args)
{
    HWND hwnd = Target(args);
    std::wstring cmd = args.Get(L"cmd");
    int show = 0;
    if (cmd == L"minimize") show = SW_MINIMIZE;
    else if (cmd == L"maximize") show = SW_MAXIMIZE;
    else if (cmd == L"restore") show = SW_RESTORE;
    else throw UsageError{L"--cmd is minimize, maximize or restore"};
    // Restoring a window minimised from maximised makes it maximised again.
    bool wasIconic = IsIconic(hwnd) != 0;
    // Asynchronous, like resize, so that a busy target cannot block the driver.
    ShowWindowAsync(hwnd, show);
    Deadline deadline(args.Number(L"timeout", 5000));
    for (;;) {
        bool there = show == SW_MINIMIZE ? IsIconic(hwnd) != 0
                   : show == SW_MAXIMIZE ? IsZoomed(hwnd) != 0
                                         : !IsIconic(hwnd) && (wasIconic || !IsZoomed(hwnd));
        if (there && Settle(hwnd)) break;
        if (deadline.Passed()) return Fail(L"the window did not take the show state", Dump(hwnd));
        Sleep(kPollMs);
    }
    return Emit(Dump(hwnd), true);
}

int CmdColors(const Args& args)
{
    HWND hwnd = Target(args);
    HWND child = ChildById(hwnd, args.Required(L"id"));
    RECT r = ScreenClientRect(child);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return Fail(L"the control has no area");
    if (!OnTop(child, r)) return Fail(L"another window covers the control");
    if (!Repainted(child)) return Fail(L"the control did not repaint");
    Pixels screen(w, h);
    if (!screen.Valid()) return Fail(L"no bitmap");
    {
        UniqueWindowDC screenDc(nullptr);
        BitBlt(screen.Dc(), 0, 0, w, h, screenDc.Get(), r.left, r.top, SRCCOPY);
    }
    GdiFlush();

    // The DIB holds 0x00RRGGBB, which prints as RRGGBB.
    std::map<DWORD, long long> counts;
    for (int i = 0; i < screen.Count(); ++i) ++counts[screen.At(i)];
    std::vector<std::pair<long long, DWORD>> byCount;
    for (const auto& c : counts) byCount.push_back({c.second, c.first});
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> top;
    for (size_t i = 0; i < byCount.size() && static_cast<long long>(i) < args.Number(L"top", 6); ++i) {
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%06lx", static_cast<unsigned long>(byCount[i].second));
        top.push_back(JsonObject().Text("rgb", std::wstring(rgb, rgb + 6)).Int("count", byCount[i].first).Str());
    }
    JsonObject o;
    // GetSysColor gives 0x00BBGGRR; turned round to match the pixels.
    DWORD bgr = GetSysColor(COLOR_BTNFACE);
    char face[8];
    std::snprintf(face, sizeof face, "%02lx%02lx%02lx", static_cast<unsigned long>(GetRValue(bgr)),
                  static_cast<unsigned long>(GetGValue(bgr)), static_cast<unsigned long>(GetBValue(bgr)));
    o.Int("width", w).Int("height", h).Text("button_face", std::wstring(face, face + 6)).Raw("colors", JsonArray(top));
    if (args.Has(L"rgb")) {
        DWORD wanted = static_cast<DWORD>(std::wcstoul(args.Get(L"rgb").c_str(), nullptr, 16));
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            int count = 0, run = 0, longest = 0, first = -1, last = -1;
            for (int x = 0; x < w; ++x) {
                bool match = screen.At(y * w + x) == wanted;
                count += match;
                run = match ? run + 1 : 0;
                if (run > longest) longest = run;
                if (match && first < 0) first = x;
                if (match) last = x;
            }
            rows.push_back(JsonObject()
                               .Int("count", count)
                               .Int("longest_run", longest)
                               .Int("first", first)
                               .Int("last", last)
                               .Str());
        }
        o.Raw("rows", JsonArray(rows));
    }
    return Emit(o, true);
}

// ------------------------------------------------------------ accessibility

// COM on this thread for as long as it lives.
class ComApartment {
public:
    ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment()
    {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

// One reference to a COM interface, released with it.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (p_) p_->Release();
    }
    T** Out() { return &p_; }
    void** OutVoid() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

std::string Hresult(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08lx\"", static_cast<unsigned long>(hr));
    return text;
}

VARIANT Child(long id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// A VARIANT answer that names a child: its id, 0 for the object itself, -1
// for none (VT_EMPTY), -2 for anything else.
long ChildIdOf(const VARIANT& v)
{
    if (v.vt == VT_I4) return v.lVal;
    if (v.vt == VT_EMPTY) return -1;
    return -2;
}

// A BSTR answer as JSON: the text, or null when there was none.
std::string BstrJson(HRESULT hr, BSTR text)
{
    std::string json = hr == S_OK && text ? JsonString(std::wstring(text, SysStringLen(text))) : "null";
    if (text) SysFreeString(text);
    return json;
}

std::string NameJson(IAccessible* acc, long id)
{
    BSTR name = nullptr;
    HRESULT hr = acc->get_accName(Child(id), &name);
    return BstrJson(hr, name);
}

long long StateOf(IAccessible* acc, long id)
{
    VARIANT state;
    VariantInit(&state);
    if (FAILED(acc->get_accState(Child(id), &state)) || state.vt != VT_I4) return -1;
    return state.lVal;
}

JsonObject Element(IAccessible* acc, long id)
{
    JsonObject o;
    o.Int("id", id).Raw("name", NameJson(acc, id));
    VARIANT role;
    VariantInit(&role);
    acc->get_accRole(Child(id), &role);
    o.Int("role", role.vt == VT_I4 ? role.lVal : -1);
    VariantClear(&role);
    o.Int("state", StateOf(acc, id));
    BSTR action = nullptr;
    HRESULT hr = acc->get_accDefaultAction(Child(id), &action);
    o.Raw("default_action", BstrJson(hr, action));
    long left = 0, top = 0, width = 0, height = 0;
    hr = acc->accLocation(&left, &top, &width, &height, Child(id));
    o.Raw("location",
          SUCCEEDED(hr) ? JsonObject().Int("left", left).Int("top", top).Int("width", width).Int("height", height).Str()
                        : "null");
    return o;
}

// COM on this thread, and the accessible object of the target's child.
struct ListClient {
    explicit ListClient(const Args& args)
        : list(ChildById(Target(args), args.Required(L"id"))),
          hr(AccessibleObjectFromWindow(list, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, object.OutVoid()))
    {
    }
    int Failure() const { return Fail(L"AccessibleObjectFromWindow failed", JsonObject().Raw("hresult", Hresult(hr))); }

    ComApartment com;
    HWND list;
    ComRef<IAccessible> object;
    HRESULT hr;
};

int CmdAcc(const Args& args)
{
    ListClient client(args);
    if (FAILED(client.hr)) return client.Failure();
    IAccessible* acc = client.object.Get();
    long count = -1;
    HRESULT hr = acc->get_accChildCount(&count);
    JsonObject o = Element(acc, CHILDID_SELF);
    o.Int("child_count", count).Raw("child_count_hresult", Hresult(hr));
    VARIANT v;
    VariantInit(&v);
    acc->get_accFocus(&v);
    o.Int("focus", ChildIdOf(v));
    VariantClear(&v);
    acc->get_accSelection(&v);
    o.Int("selection", ChildIdOf(v));
    VariantClear(&v);
    acc->accNavigate(NAVDIR_FIRSTCHILD, Child(CHILDID_SELF), &v);
    o.Int("first_child", ChildIdOf(v));
    VariantClear(&v);
    acc->accNavigate(NAVDIR_LASTCHILD, Child(CHILDID_SELF), &v);
    o.Int("last_child", ChildIdOf(v));
    VariantClear(&v);
    std::vector<std::string> children;
    for (long id = 1; id <= count; ++id) {
        JsonObject c = Element(acc, id);
        long left = 0, top = 0, width = 0, height = 0;
        long hit = -1;
        if (SUCCEEDED(acc->accLocation(&left, &top, &width, &height, Child(id)))) {
            if (SUCCEEDED(acc->accHitTest(left + width / 2, top + height / 2, &v))) hit = ChildIdOf(v);
            VariantClear(&v);
        }
        c.Int("hit_at_centre", hit);
        acc->accNavigate(NAVDIR_NEXT, Child(id), &v);
        c.Int("next", ChildIdOf(v));
        VariantClear(&v);
        children.push_back(c.Str());
    }
    o.Raw("children", JsonArray(children));
    return Emit(o, true);
}

int CmdAccDo(const Args& args)
{
    ListClient client(args);
    if (FAILED(client.hr)) return client.Failure();
    IAccessible* acc = client.object.Get();
    const long id = static_cast<long>(args.Required(L"child"));
    const std::wstring action = args.Get(L"action", L"default");
    HRESULT hr = E_FAIL;
    if (action == L"default") {
        hr = acc->accDoDefaultAction(Child(id));
    } else if (action == L"select") {
        hr = acc->accSelect(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION, Child(id));
    } else {
        throw UsageError{L"--action is default or select"};
    }
    // What the list drew for it is painted by the time its thread answers.
    Settle(GetAncestor(client.list, GA_ROOT));
    return Emit(JsonObject().Raw("hresult", Hresult(hr)).Int("state_after", StateOf(acc, id)), true);
}

// The events that one hook saw, with what was read for each.
struct SeenEvents {
    HWND list = nullptr;
    std::vector<std::string> events;
};
SeenEvents* g_seen = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD, DWORD)
{
    if (!g_seen || hwnd != g_seen->list) return;
    JsonObject o;
    o.Int("event", event).Int("object", idObject).Int("child", idChild);
    if (event == EVENT_OBJECT_STATECHANGE || event == EVENT_OBJECT_NAMECHANGE) {
        ComRef<IAccessible> acc;
        VARIANT child;
        VariantInit(&child);
        if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, idObject, idChild, acc.Out(), &child))) {
            o.Int("state", StateOf(acc.Get(), ChildIdOf(child)));
            o.Raw("name", NameJson(acc.Get(), ChildIdOf(child)));
        }
        VariantClear(&child);
    }
    g_seen->events.push_back(o.Str());
}

int CmdAccEvents(const Args& args)
{
    ComApartment com;
    HWND hwnd = Target(args);
    SeenEvents seen;
    seen.list = ChildById(hwnd, args.Required(L"id"));
    g_seen = &seen;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr, OnWinEvent,
                                         ProcessOf(hwnd), 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) return Fail(L"SetWinEventHook failed");
    std::wstring untilFile = args.Get(L"until-file"), readyFile = args.Get(L"ready-file");
    if (!readyFile.empty()) {
        UniqueFile ready(CreateFileW(readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    Deadline deadline(args.Required(L"for"));
    bool stopped = false;
    while (!deadline.Passed() && !stopped) {
        // The events come as messages to this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        stopped = !untilFile.empty() && GetFileAttributesW(untilFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // What came in before the stop file was seen.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    UnhookWinEvent(hook);
    g_seen = nullptr;
    return Emit(JsonObject().Raw("events", JsonArray(seen.events)).Bool("stopped_by_file", stopped), true);
}

int CmdAccLate(const Args& args)
{
    ListClient client(args);
    if (FAILED(client.hr)) return client.Failure();
    IAccessible* acc = client.object.Get();
    long before = -1;
    HRESULT beforeHr = acc->get_accChildCount(&before);
    PostMessageW(GetAncestor(client.list, GA_ROOT), WM_CLOSE, 0, 0);
    Deadline deadline(args.Number(L"timeout", 5000));
    while (IsWindow(client.list)) {
        if (deadline.Passed()) return Fail(L"the window did not go");
        Sleep(kPollMs);
    }
    long after = -1;
    HRESULT countHr = acc->get_accChildCount(&after);
    BSTR name = nullptr;
    HRESULT nameHr = acc->get_accName(Child(1), &name);
    const std::string nameJson = BstrJson(nameHr, name);
    HRESULT actionHr = acc->accDoDefaultAction(Child(1));
    return Emit(JsonObject()
                    .Int("count_before", before)
                    .Raw("count_before_hresult", Hresult(beforeHr))
                    .Raw("count_hresult", Hresult(countHr))
                    .Raw("name_hresult", Hresult(nameHr))
                    .Raw("name", nameJson)
                    .Raw("action_hresult", Hresult(actionHr)),
                true);
}

int CmdModules(const Args& args)
{
    const DWORD pid = ProcessOf(Target(args));
    pelnor::win32::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid));
    if (!snapshot) return Fail(L"CreateToolhelp32Snapshot failed");
    std::vector<std::string> names;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot.Get(), &module); more; more = Module32NextW(snapshot.Get(), &module)) {
        std::wstring name = module.szModule;
        for (wchar_t& c : name) c = towlower(c);
        names.push_back(JsonString(name));
    }
    return Emit(JsonObject().Raw("modules", JsonArray(names)), true);
}

struct Command {
    const wchar_t* name;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {L"windows", CmdWindows}, {L"wait-window", CmdWaitWindow}, {L"wait-gone", CmdWaitGone},
    {L"dump", CmdDump},       {L"msgbox", CmdMsgBox},          {L"click", CmdClick},
    {L"mouse-click", CmdMouseClick}, {L"keys", CmdKeys},       {L"select", CmdSelect},
    {L"close-child", CmdCloseChild},
    {L"close", CmdClose},     {L"resize", CmdResize},          {L"watch", CmdWatch},
    {L"attrib", CmdAttrib},   {L"find", CmdFind},           {L"run", CmdRun},
    {L"hold-desktop", CmdHoldDesktop},
    // Window tests
    {L"mouse-move", CmdMouseMove}, {L"show", CmdShow},      {L"colors", CmdColors},
    {L"list-view", CmdListView},
    // Accessibility tests
    {L"acc", CmdAcc}, {L"acc-do", CmdAccDo}, {L"acc-events", CmdAccEvents}, {L"acc-late", CmdAccLate},
    {L"modules", CmdModules},
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Physical pixels, whatever DPI the prefix is set to.
    SetProcessDPIAware();
    std::wstring name = argc > 1 ? argv[1] : L"";
    try {
        for (const Command& c : kCommands)
            if (name == c.name) return c.run(Args(argc, argv));
        throw UsageError{L"unknown command '" + name + L"'; see the head of driver.cpp"};
    } catch (const UsageError& e) {
        Fail(e.text);
        return 2;
    } catch (const NotFound& e) {
        return Fail(e.what);
    }
}
