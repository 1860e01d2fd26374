#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "PlatformContract.h"
#include "platform/win32/StartWithNulHandles.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WideText.h"
#include "ui/CheckList.h"
#include "ui/MessagePump.h"

namespace pelnor::contract {
namespace {

using win32::AsWide;
using win32::ThrowLastError;
using win32::ToText;

const wchar_t kWindowClass[] = L"PelnorContractWindow";

// How far the list has come: still being filled, before its window is
// shown (its entries kept aside), or taking input in a hidden or a shown
// window (a shown list repaints the entries that change).
enum class ListState { Filling, Hidden, Shown };

// A List1 made as frmPelnor makes it, in a window of its own kind. The window
// is made once and kept (under Wine, destroying a shown window takes
// seconds); each list in it has an ID of its own, by which it gets its
// owner-draw messages.
class ContractWindow final : public win32::WindowHost {
public:
    explicit ContractWindow(ListState state)
        : window_(Parent(state == ListState::Shown)), list_(scale_), id_(NextId()) {
        Lists()[id_] = this;
        list_.SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        HWND list = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED |
                                          LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                                      0, 0, 280, 60, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                                      ::GetModuleHandleW(nullptr), nullptr);
        if (list == nullptr) ThrowLastError("CreateWindowExW(LISTBOX)");
        list_.Attach(list);
        if (state != ListState::Filling) TakeInput();
    }
    ContractWindow(const ContractWindow&) = delete;
    ContractWindow& operator=(const ContractWindow&) = delete;
    ~ContractWindow() {
        HWND list = list_.Handle();
        list_.Release();
        ::DestroyWindow(list);
        Lists().erase(id_);
    }

    HWND Window() const noexcept override { return window_; }
    EntryList& List1() { return list_; }
    bool PumpMessages(bool dropInput) override { return pelnor::PumpMessages(*this, dropInput); }
    // The contract window has no pointer of its own to show.
    void ShowWaitPointer(bool) override {}

    HWND ListHandle() const { return list_.Handle(); }
    // Ends the fill, as showing the window does; once only.
    void TakeInput() {
        if (takingInput_) return;
        list_.TakeInput();
        takingInput_ = true;
    }

private:
    static HWND Parent(bool shown) {
        static const ATOM registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = WindowProc;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kWindowClass;
            return ::RegisterClassExW(&windowClass);
        }();
        if (registered == 0) ThrowLastError("RegisterClassExW");
        static HWND windows[2] = {};
        HWND& window = windows[shown ? 1 : 0];
        if (window != nullptr) return window;
        window = ::CreateWindowExW(0, kWindowClass, L"Contract", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) ThrowLastError("CreateWindowExW");
        if (shown) {
            ::ShowWindow(window, SW_SHOWNOACTIVATE);
            ::UpdateWindow(window);
        }
        return window;
    }

    static std::map<UINT, ContractWindow*>& Lists() {
        static std::map<UINT, ContractWindow*> lists;
        return lists;
    }
    static UINT NextId() {
        static UINT next = 100;
        return ++next;
    }
    static ContractWindow* Owner(UINT id) {
        const auto found = Lists().find(id);
        return found == Lists().end() ? nullptr : found->second;
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_MEASUREITEM) {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (ContractWindow* owner = Owner(item.CtlID)) {
                owner->list_.OnMeasureItem(item);
                return TRUE;
            }
        }
        if (message == WM_DRAWITEM) {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (ContractWindow* owner = Owner(item.CtlID)) {
                owner->list_.OnDrawItem(item);
                return TRUE;
            }
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    const win32::ScreenScale scale_;
    HWND window_;
    CheckList list_;
    UINT id_;
    bool takingInput_ = false;
};

Text ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) ThrowLastError("GetModuleFileNameW");
    Text text = ToText(path, length);
    return text.substr(0, text.rfind(u'\\') + 1);
}

void RemoveTree(const Text& folder) {
    WIN32_FIND_DATAW data;
    win32::UniqueFind find(::FindFirstFileW(AsWide(folder + u"*"), &data));
    if (find) {
        do {
            const Text name = ToText(data.cFileName);
            if (name == u"." || name == u"..") continue;
            const Text path = folder + name;
            ::SetFileAttributesW(AsWide(path), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path + u"\\");
            } else {
                ::DeleteFileW(AsWide(path));
            }
        } while (::FindNextFileW(find.Get(), &data));
    }
    ::RemoveDirectoryW(AsWide(folder.substr(0, folder.size() - 1)));
}

// The folders a subject made, removed with all they hold.
class Folders {
public:
    Folders() = default;
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;
    ~Folders() {
        for (const Text& folder : made_) RemoveTree(folder);
    }

    // A new empty folder in the temporary folder, ending in "\".
    Text Make() {
        static int made = 0;
        wchar_t temporary[MAX_PATH];
        const DWORD length = ::GetTempPathW(MAX_PATH, temporary);
        if (length == 0 || length > MAX_PATH) ThrowLastError("GetTempPathW");
        for (;;) {
            const std::wstring name = L"pelnor-contract-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(++made);
            const Text folder = ToText(temporary, length) + ToText(name.c_str());
            // A run that was cut short may have left one of that name.
            if (::CreateDirectoryW(AsWide(folder), nullptr)) {
                made_.push_back(folder + u"\\");
                return made_.back();
            }
            if (::GetLastError() != ERROR_ALREADY_EXISTS) ThrowLastError("CreateDirectoryW");
        }
    }

private:
    std::vector<Text> made_;
};

// The real roles on real files in the temporary folder, real programs and a
// real list.
template <ListState State>
class Win32Subject {
public:
    Win32Subject() : window_(State) { platform_.AttachWindow(&window_); }
    Win32Subject(const Win32Subject&) = delete;
    Win32Subject& operator=(const Win32Subject&) = delete;

    EntryList& entries() { return window_.List1(); }
    FileSystem& files() { return platform_.files; }
    Servers& servers() { return platform_.servers; }
    System& system() { return platform_.system; }
    Shell& shell() { return platform_.shell; }

    Text NewFolder() { return folders_.Make(); }
    void MakeFile(const Text& path, const std::string& content, std::uint32_t attributes = 0) {
        win32::UniqueFile file(
            ::CreateFileW(AsWide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) ThrowLastError("CreateFileW");
        DWORD written = 0;
        if (!::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr)) {
            ThrowLastError("WriteFile");
        }
        file.Reset();
        if (attributes != 0 && !::SetFileAttributesW(AsWide(path), attributes)) ThrowLastError("SetFileAttributesW");
    }
    void RemoveFile(const Text& path) {
        if (!::DeleteFileW(AsWide(path))) ThrowLastError("DeleteFileW");
    }
    void MakeFolder(const Text& path, std::uint32_t attributes = 0) {
        if (!::CreateDirectoryW(AsWide(path), nullptr)) ThrowLastError("CreateDirectoryW");
        if (attributes != 0 && !::SetFileAttributesW(AsWide(path), attributes | FILE_ATTRIBUTE_DIRECTORY)) {
            ThrowLastError("SetFileAttributesW");
        }
    }
    std::optional<std::string> ReadFile(const Text& path) {
        win32::UniqueFile file(::CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return std::nullopt;
        std::string content(4096, '\0');
        DWORD read = 0;
        if (!::ReadFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr)) {
            ThrowLastError("ReadFile");
        }
        content.resize(read);
        return content;
    }
    std::vector<Text> Names(const Text& folder) {
        std::vector<Text> names;
        WIN32_FIND_DATAW data;
        win32::UniqueFind find(::FindFirstFileW(AsWide(folder + u"*"), &data));
        if (!find) ThrowLastError("FindFirstFileW");
        do {
            const Text name = ToText(data.cFileName);
            if (name != u"." && name != u"..") names.push_back(name);
        } while (::FindNextFileW(find.Get(), &data));
        std::sort(names.begin(), names.end());
        return names;
    }

    Text ProgramExiting(std::uint32_t exitCode) { return Child(u"exit", exitCode); }
    Text ProgramRunning() { return Child(u"sleep", 5000); }

    // Only a list that takes input can be selected in: a list being filled
    // has its fill ended first.
    void SelectEntry(std::int16_t index) {
        window_.TakeInput();
        if (::SendMessageW(window_.ListHandle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0) == LB_ERR) {
            win32::ThrowError("LB_SETCURSEL", ERROR_INVALID_INDEX);
        }
    }
    ContractWindow& Window() { return window_; }

    // Only a list that holds its entries has a view: a list being filled has
    // its fill ended first.
    std::pair<int, int> View() {
        window_.TakeInput();
        HWND list = window_.ListHandle();
        RECT client{};
        ::GetClientRect(list, &client);
        const auto height = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        return {static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)),
                height > 0 ? static_cast<int>(client.bottom) / height : 0};
    }
    std::optional<std::int16_t> SelectedEntry() {
        const LRESULT selected = ::SendMessageW(window_.ListHandle(), LB_GETCURSEL, 0, 0);
        if (selected == LB_ERR) return std::nullopt;
        return static_cast<std::int16_t>(selected);
    }

private:
    static Text Child(const Text& verb, std::uint32_t value) {
        Text line = u"\"";
        line += ProgramFolder();
        line += u"contract_child.exe\" ";
        line += verb;
        line += u" ";
        line += ToText(std::to_wstring(value).c_str());
        return line;
    }

    // Removed last: the platform may hold a listing open in one of them.
    Folders folders_;
    ContractWindow window_;
    win32::Win32Platform platform_;
};

using FillingList = Win32Subject<ListState::Filling>;
using HiddenList = Win32Subject<ListState::Hidden>;
using ShownList = Win32Subject<ListState::Shown>;
using Subjects = ::testing::Types<FillingList, HiddenList, ShownList>;
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PlatformContract, Subjects);

// The list's order is the system's own compare of texts with letter case
// ignored; entries that compare equal stay in the order they came. Checked on
// the entries kept aside during the fill, on the same entries once the fill
// has put them into the list, and on entries put each at its place.
template <typename Subject>
void CheckOrderIsCompareStringIgnoringCase(bool endFill) {
    std::vector<Text> added;
    for (const SortCase& c : kSortCases) added.insert(added.end(), c.added.begin(), c.added.end());
    for (const char16_t* more : {u"Zebra.ocx", u"\u00c4rger.ocx", u"arg.ocx", u"~tilde.ocx", u" lead.ocx",
                                 u"a b.ocx", u"\u0416uk.ocx", u"\u03b1lpha.ocx", u"a.b.ocx", u"ab.ocx"}) {
        added.push_back(more);
    }
    // Each text once, so that its arrival is its index here.
    std::vector<Text> once;
    for (const Text& text : added) {
        if (std::find(once.begin(), once.end(), text) == once.end()) once.push_back(text);
    }
    added = once;
    Subject subject;
    for (const Text& text : added) subject.entries().AddEntry(text);
    if (endFill) subject.Window().TakeInput();
    ASSERT_EQ(subject.entries().GetEntryCount(), static_cast<std::int16_t>(added.size()));

    auto arrival = [&](const Text& text) { return std::find(added.begin(), added.end(), text) - added.begin(); };
    for (std::int16_t index = 1; index < subject.entries().GetEntryCount(); ++index) {
        const Text before = subject.entries().GetEntryText(static_cast<std::int16_t>(index - 1));
        const Text after = subject.entries().GetEntryText(index);
        SCOPED_TRACE(::testing::PrintToString(before) + " then " + ::testing::PrintToString(after));
        const int order = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, AsWide(before), -1, AsWide(after), -1);
        ASSERT_NE(order, 0);
        EXPECT_NE(order, CSTR_GREATER_THAN);
        if (order == CSTR_EQUAL) {
            EXPECT_LT(arrival(before), arrival(after));
        }
    }
}

TEST(Win32List, OrderIsCompareStringIgnoringCase) {
    {
        SCOPED_TRACE("kept aside");
        CheckOrderIsCompareStringIgnoringCase<FillingList>(false);
    }
    {
        SCOPED_TRACE("put into the list by the end of the fill");
        CheckOrderIsCompareStringIgnoringCase<FillingList>(true);
    }
    {
        SCOPED_TRACE("each put at its place");
        CheckOrderIsCompareStringIgnoringCase<HiddenList>(false);
    }
}

// The end of the fill puts the entries into the list itself, in order, each
// with its tick as its item data (0: ticked), which other programs read, and
// makes the list wide enough to scroll to the end of the widest.
TEST(Win32List, EndOfTheFillPutsTheEntriesIntoTheListWithTheirTicks) {
    FillingList subject;
    for (const char16_t* text : {u"d.ocx", u"B.ocx", u"a_c.ocx", u"ab.ocx", u"c.ocx",
                                 u"e with a name long enough to reach past the right edge of the list.ocx"}) {
        subject.entries().AddEntry(text);
    }
    subject.entries().SetEntryTicked(0, true);
    subject.entries().SetEntryTicked(3, true);
    subject.entries().SetEntryTicked(4, true);
    subject.entries().SetEntryTicked(4, false);
    HWND list = subject.Window().ListHandle();
    EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 0);  // nothing in the list until then

    subject.Window().TakeInput();

    const struct {
        const wchar_t* text;
        bool ticked;
    } expected[] = {{L"a_c.ocx", true}, {L"ab.ocx", false}, {L"B.ocx", false}, {L"c.ocx", true}, {L"d.ocx", false},
                    {L"e with a name long enough to reach past the right edge of the list.ocx", false}};
    ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(expected)));
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        SCOPED_TRACE(index);
        wchar_t text[128] = {};
        ASSERT_NE(::SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text)), LB_ERR);
        EXPECT_STREQ(text, expected[index].text);
        EXPECT_EQ(::SendMessageW(list, LB_GETITEMDATA, index, 0) == 0, expected[index].ticked);
        EXPECT_EQ(subject.entries().IsEntryTicked(static_cast<std::int16_t>(index)), expected[index].ticked);
    }
    EXPECT_EQ(subject.entries().GetTickedCount(), 2);
    RECT client{};
    ASSERT_TRUE(::GetClientRect(list, &client));
    EXPECT_GT(::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), client.right);
    // Later entries go to their place in the list.
    subject.entries().AddEntry(u"b.ocx");
    EXPECT_EQ(subject.entries().GetEntryText(3), u"b.ocx");
    EXPECT_FALSE(subject.entries().IsEntryTicked(3));
}

// What another thread reads from the list, as a test driver or another
// program would: each entry's text and tick, and the selection.
struct ListReader {
    explicit ListReader(HWND read) : list(read) {}
    HWND list;
    std::vector<std::wstring> texts;
    std::vector<bool> ticked;
    LRESULT selected = LB_ERR;
};

DWORD WINAPI ReadList(void* context) {
    auto& self = *static_cast<ListReader*>(context);
    DWORD_PTR count = 0;
    if (!::SendMessageTimeoutW(self.list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 5000, &count)) return 1;
    for (WPARAM index = 0; index < count; ++index) {
        wchar_t text[128] = {};
        DWORD_PTR data = 0;
        ::SendMessageTimeoutW(self.list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, nullptr);
        ::SendMessageTimeoutW(self.list, LB_GETITEMDATA, index, 0, SMTO_NORMAL, 5000, &data);
        self.texts.push_back(text);
        self.ticked.push_back(data == 0);
    }
    DWORD_PTR selected = 0;
    ::SendMessageTimeoutW(self.list, LB_GETCURSEL, 0, 0, SMTO_NORMAL, 5000, &selected);
    self.selected = static_cast<LRESULT>(selected);
    return 0;
}

// Reads the list from another thread, answering it meanwhile.
ListReader ReadFromAnotherThread(HWND list) {
    ListReader reader(list);
    win32::UniqueHandle thread(::CreateThread(nullptr, 0, ReadList, &reader, 0, nullptr));
    if (!thread) ThrowLastError("CreateThread");
    HANDLE handle = thread.Get();
    while (::MsgWaitForMultipleObjects(1, &handle, FALSE, 10000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return reader;
}

// Whatever paints or reads a shown list finds every text given to it at
// once, each entry with its tick and the selection where they were.
TEST(Win32List, AShownListHoldsEveryTextGivenWhenItPaintsOrIsRead) {
    const struct {
        const char* by;
        bool paint;  // otherwise another thread reads it first
    } cases[] = {{"a paint", true}, {"another thread's read", false}};
    // Neither reads through the platform, which answers from the texts given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        ShownList subject;
        for (const char16_t* text : {u"b.ocx", u"d.ocx", u"f.ocx"}) subject.entries().AddEntry(text);
        subject.entries().SetEntryTicked(0, true);
        subject.entries().SetEntryTicked(2, true);
        subject.SelectEntry(1);
        HWND list = subject.Window().ListHandle();
        ASSERT_TRUE(::UpdateWindow(list));

        subject.entries().SetEntryText(0, u"z.ocx Done");
        subject.entries().SetEntryText(1, u"d.ocx Failed");
        subject.entries().SetEntryText(1, u"a.ocx Done");  // the last text given holds
        EXPECT_EQ(subject.entries().GetEntryText(1), u"a.ocx Done");

        ListReader seen(list);
        if (c.paint) {
            ::InvalidateRect(list, nullptr, FALSE);
            ASSERT_TRUE(::UpdateWindow(list));
            // Read on this thread, which the list does not wait for.
            ASSERT_EQ(ReadList(&seen), 0u);
        } else {
            seen = ReadFromAnotherThread(list);
        }
        EXPECT_EQ(seen.texts, (std::vector<std::wstring>{L"z.ocx Done", L"a.ocx Done", L"f.ocx"}));
        EXPECT_EQ(seen.ticked, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(seen.selected, 1);
        EXPECT_EQ(subject.entries().GetTickedCount(), 2);
    }
}


// --- Waits with a window: what only the real platform shows --------------

// Posts a message to the window and looks at the programs once, so that the
// look handles the queue; the next look at the queue is then due only later.
void LookAtTheQueue(ShownList& subject, ProgramId program) {
    ::PostMessageW(subject.Window().Window(), WM_NULL, 0, 0);
    EXPECT_EQ(Ended(subject.servers().WaitForFirstProgram({program}, 0)), std::nullopt);
}

TEST(Win32Waits, TimeoutsShorterThanThePauseBetweenLooksAreKept) {
    ShownList subject;
    const ProgramId running = subject.servers().StartProgram(subject.ProgramRunning(), kShowNormal);
    for (const std::uint32_t timeout : {0u, 40u, 120u}) {
        SCOPED_TRACE(timeout);
        LookAtTheQueue(subject, running);
        const std::uint64_t before = subject.servers().ReadClock();
        EXPECT_EQ(Ended(subject.servers().WaitForFirstProgram({running}, timeout)), std::nullopt);
        const std::uint64_t waited = subject.servers().ReadClock() - before;
        // The clock ticks in steps of up to 16 ms.
        EXPECT_GE(waited + 32u, timeout);
        EXPECT_LT(waited, timeout + 60u);
    }
}

// A test driver or another program asking the window while the run waits.
struct Asker {
    HWND window;
    DWORD longestMs = 0;
    int answered = 0;
};

DWORD WINAPI Ask(void* context) {
    auto& self = *static_cast<Asker*>(context);
    for (int question = 0; question < 4; ++question) {
        ::Sleep(150);
        const ULONGLONG before = ::GetTickCount64();
        DWORD_PTR ignored = 0;
        if (::SendMessageTimeoutW(self.window, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &ignored)) ++self.answered;
        self.longestMs = std::max(self.longestMs, static_cast<DWORD>(::GetTickCount64() - before));
    }
    return 0;
}

TEST(Win32Waits, OtherThreadsAreAnsweredDuringALongWait) {
    ShownList subject;
    const ProgramId running = subject.servers().StartProgram(subject.ProgramRunning(), kShowNormal);
    Asker asker{subject.Window().Window()};
    win32::UniqueHandle thread(::CreateThread(nullptr, 0, Ask, &asker, 0, nullptr));
    ASSERT_TRUE(thread);
    EXPECT_EQ(Ended(subject.servers().WaitForFirstProgram({running}, 1800)), std::nullopt);
    ASSERT_EQ(::WaitForSingleObject(thread.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(asker.answered, 4);
    // At most one pause between looks, and some slack for a loaded machine.
    EXPECT_LT(asker.longestMs, 600u);
}

TEST(Win32Waits, TheWindowTakesNoInputWhileTheWaitPointerShows) {
    ShownList subject;
    HWND window = subject.Window().Window();
    HWND list = subject.Window().ListHandle();
    ::SetFocus(list);
    const ProgramId quick = subject.servers().StartProgram(subject.ProgramExiting(0), kShowNormal);
    subject.shell().ShowWaitPointer(true);
    EXPECT_FALSE(::IsWindowEnabled(window));
    EXPECT_EQ(Ended(subject.servers().WaitForFirstProgram({quick}, 20000)), std::make_pair(quick, 0u));
    // Still held after the wait, until the pointer goes.
    EXPECT_FALSE(::IsWindowEnabled(window));
    subject.shell().ShowWaitPointer(false);
    EXPECT_TRUE(::IsWindowEnabled(window));
    EXPECT_EQ(::GetFocus(), list);
}

// --- Starts: done in the background, reported by the wait ----------------

TEST(Win32Starts, AProgramThatCannotBeStartedIsReportedByTheWaitAmongOthers) {
    ShownList subject;
    const ProgramId running = subject.servers().StartProgram(subject.ProgramRunning(), kShowNormal);
    Text missingLine = u"\"";
    missingLine += subject.NewFolder();
    missingLine += u"missing.exe\" /s";
    const ProgramId missing = subject.servers().StartProgram(missingLine, kShowNormal);
    const ProgramId quick = subject.servers().StartProgram(subject.ProgramExiting(7), kShowNormal);

    std::vector<ProgramId> watched = {running, missing, quick};
    std::map<ProgramId, ProgramEnd> ends;
    while (ends.size() < 2) {
        const std::optional<ProgramEnd> end = subject.servers().WaitForFirstProgram(watched, 20000);
        ASSERT_TRUE(end.has_value());
        ends.emplace(end->program, *end);
        watched.erase(std::find(watched.begin(), watched.end(), end->program));
    }

    ASSERT_EQ(ends.count(missing), 1u);
    const ProgramEnd& failed = ends.at(missing);
    ASSERT_TRUE(failed.startFailure.has_value());
    EXPECT_EQ(failed.startFailure->Operation(), "CreateProcessW");
    EXPECT_EQ(failed.startFailure->Code(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(failed.startFailure->Message().empty());
    ASSERT_EQ(ends.count(quick), 1u);
    EXPECT_FALSE(ends.at(quick).startFailure.has_value());
    EXPECT_EQ(ends.at(quick).exitCode, 7u);
    // Reported, the failed one is no longer known; the others are untouched.
    EXPECT_THROW(subject.servers().WaitForFirstProgram({missing}, 0), PlatformError);
    EXPECT_EQ(Ended(subject.servers().WaitForFirstProgram({running}, 0)), std::nullopt);
}

// The reason of a failed start is the one the failing call gave, whatever the
// thread's last error says afterwards.
TEST(Win32Starts, AFailedStartCarriesTheErrorOfTheFailingCall) {
    Folders folders;
    const std::wstring missing = std::wstring(AsWide(folders.Make())) + L"missing.exe";
    win32::StartedProcess started =
        win32::StartWithNulHandles(missing.c_str(), L"\"" + missing + L"\"", nullptr, 0, nullptr);
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Win32Starts, ManyStartsAtOnceAreEachWaitedForToTheirOwnEnd) {
    ShownList subject;
    std::map<ProgramId, std::uint32_t> expected;
    for (std::uint32_t code = 1; code <= 12; ++code) {
        expected[subject.servers().StartProgram(subject.ProgramExiting(code), kShowNormal)] = code;
    }
    std::vector<ProgramId> watched;
    for (const auto& [program, code] : expected) watched.push_back(program);
    std::map<ProgramId, std::uint32_t> seen;
    while (!watched.empty()) {
        const std::optional<ProgramEnd> end = subject.servers().WaitForFirstProgram(watched, 20000);
        ASSERT_TRUE(end.has_value());
        EXPECT_FALSE(end->startFailure.has_value());
        seen[end->program] = end->exitCode;
        watched.erase(std::find(watched.begin(), watched.end(), end->program));
    }
    EXPECT_EQ(seen, expected);
}


// --- The 64-bit system folder, from this 32-bit process ----------------------
// The tests run in a 64-bit Wine prefix, as the end-to-end tests do.

TEST(Win32Native, MachineIsX64WithOrWithoutIsWow64Process2) {
    win32::Win32System system;
    EXPECT_EQ(system.GetNativeMachine(), IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(win32::NativeMachineOfOlderWindows(), IMAGE_FILE_MACHINE_AMD64);
}

Text WindowsFolderOf(FileSystem& files) {
    Text windows = files.GetWindowsFolder();
    if (windows.back() != u'\\') windows += u'\\';
    return windows;
}

// A name of this run's own in the 64-bit system folder, removed again with
// its namesake in the 32-bit one.
class WideSystemFile {
public:
    explicit WideSystemFile(FileSystem& files) : wideFolder_(WindowsFolderOf(files) + u"Sysnative\\") {
        wchar_t wow64[MAX_PATH];
        const UINT length = ::GetSystemWow64DirectoryW(wow64, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) ThrowLastError("GetSystemWow64DirectoryW");
        wow64Folder_ = ToText(wow64, length) + u"\\";
        name_ = u"pelnor-contract-" + ToText(std::to_wstring(::GetCurrentProcessId()).c_str()) + u".ocx";
    }
    WideSystemFile(const WideSystemFile&) = delete;
    WideSystemFile& operator=(const WideSystemFile&) = delete;
    ~WideSystemFile() {
        ::DeleteFileW(AsWide(Path()));
        ::DeleteFileW(AsWide(Wow64Path()));
    }

    const Text& Name() const { return name_; }
    // Through Sysnative, as Pelnor reaches it.
    Text Path() const { return wideFolder_ + name_; }
    const Text& WideFolder() const { return wideFolder_; }
    // The same name in the folder that this process's system32 leads to.
    Text Wow64Path() const { return wow64Folder_ + name_; }

private:
    Text wideFolder_, wow64Folder_, name_;
};

TEST(Win32Sysnative, CopyListReadAndDeleteReachThe64BitSystemFolderAlone) {
    ShownList subject;
    FileSystem& files = subject.files();
    const WideSystemFile target(files);
    const Text from = subject.NewFolder();
    const std::string content = "64-bit build";
    subject.MakeFile(from + target.Name(), content);

    EXPECT_EQ(files.FirstMatchingFile(target.Path(), kAttributeHidden | kAttributeSystem), Text());
    files.CopyFileTo(from + target.Name(), target.Path(), std::vector<std::uint8_t>(content.begin(), content.end()));

    EXPECT_EQ(files.FirstMatchingFile(target.Path(), kAttributeHidden | kAttributeSystem), target.Name());
    EXPECT_EQ(files.ReadFileBytes(target.Path()), std::vector<std::uint8_t>(content.begin(), content.end()));
    // Nothing of it in the 32-bit folder, and no temporary file beside it.
    EXPECT_EQ(::GetFileAttributesW(AsWide(target.Wow64Path())), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(files.FirstMatchingFile(target.WideFolder() + u"pel*.tmp", kAttributeHidden | kAttributeSystem), Text());
    // Never copied over.
    subject.MakeFile(from + u"other.ocx", "other");
    const std::string other = "other";
    EXPECT_THROW(files.CopyFileTo(from + u"other.ocx", target.Path(), std::vector<std::uint8_t>(other.begin(), other.end())),
                 PlatformError);
    EXPECT_EQ(files.ReadFileBytes(target.Path()), std::vector<std::uint8_t>(content.begin(), content.end()));

    files.DeleteFileAt(target.Path());
    EXPECT_EQ(files.FirstMatchingFile(target.Path(), kAttributeHidden | kAttributeSystem), Text());
}

TEST(Win32Sysnative, The64BitServerStartsAndIsGivenThePathAs64BitSeesIt) {
    ShownList subject;
    FileSystem& files = subject.files();
    const WideSystemFile target(files);
    const Text windows = WindowsFolderOf(files);
    Text system(MAX_PATH, u' ');
    system.resize(subject.system().GetSystemDirectoryA(system, MAX_PATH));
    system += u"\\";
    // A 64-bit component whose DllRegisterServer fails (5) and writes nothing,
    // built beside these tests.
    Text fixture = ProgramFolder();
    fixture += u"..\\fixtures\\fixture_wide64_failing.ocx";
    const std::vector<std::uint8_t> bytes = files.ReadFileBytes(fixture);
    files.CopyFileTo(fixture, target.Path(), bytes);
    files.CopyFileTo(fixture, target.Wow64Path(), bytes);

    const auto exitCode = [&](const Text& server, const Text& folder) {
        const Text line = u"\"" + server + u"\" /s \"" + folder + target.Name() + u"\"";
        const ProgramId program = subject.servers().StartProgram(line, kShowMinimized);
        const std::optional<ProgramEnd> end = subject.servers().WaitForFirstProgram({program}, 60000);
        if (!end || end->startFailure) return std::uint32_t{0xFFFFFFFF};
        return end->exitCode;
    };
    const Text wideServer = windows + u"Sysnative\\regsvr32.exe";
    // Loaded and called: the 64-bit server, given the path as a 64-bit
    // process sees it.
    EXPECT_EQ(exitCode(wideServer, system), 5u);
    // Not loaded: given the Sysnative path.
    EXPECT_EQ(exitCode(wideServer, target.WideFolder()), 3u);
    // Nor by the 32-bit server, which finds the file in its own system
    // folder, once no 64-bit file of that name could be handed over.
    files.DeleteFileAt(target.Path());
    EXPECT_EQ(exitCode(system + u"regsvr32.exe", system), 3u);
}

}  // namespace
}  // namespace pelnor::contract
