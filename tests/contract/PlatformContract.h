/*
 * Defines a type-parameterised GoogleTest suite in a header, so that a platform's test file can
 * include it and instantiate it with its own Subject. GoogleTest builds a new fixture, and with it
 * a new Subject, for each test, so no files, entries or programs carry over through it. A test
 * typically prepares the ground through the Subject, acts through a role's interface, and looks at
 * the outcome through the Subject again, so that a role is not judged only by its own report. A
 * new test must also be named in the registration at the end.
 */
#pragma once

// What every implementation of the platform's roles must do alike, checked on
// each through a Subject that gives its roles and sets up its files, programs
// and list:
//
//   EntryList& entries();
//   FileSystem& files();
//   Servers& servers();
//   System& system();
//   Text NewFolder();                      // fresh and empty, ends in "\"
//   void MakeFile(const Text& path, const std::string& content, std::uint32_t attributes = 0);
//   void RemoveFile(const Text& path);
//   void MakeFolder(const Text& path, std::uint32_t attributes = 0);
//   std::optional<std::string> ReadFile(const Text& path);   // nothing when absent
//   std::vector<Text> Names(const Text& folder);             // every entry, sorted
//   Text ProgramExiting(std::uint32_t exitCode);             // a command line
//   Text ProgramRunning();                 // runs for a few seconds, then ends
//   void SelectEntry(std::int16_t index);
//   std::optional<std::int16_t> SelectedEntry();
//   std::pair<int, int> View();            // List1's top index, whole rows shown

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/EntryList.h"
#include "platform/FileSystem.h"
#include "platform/Servers.h"
#include "platform/System.h"

namespace pelnor::contract {

// The base class depends on Subject, so the tests must reach these members through `this->`; a
// bare name would not be looked up here.
template <typename Subject>
class PlatformContract : public ::testing::Test {
protected:
    Subject subject_;
    EntryList& entries() { return subject_.entries(); }
    FileSystem& files() { return subject_.files(); }
    Servers& servers() { return subject_.servers(); }
    System& system() { return subject_.system(); }

    // Reads the list by index from the top, so the result shows the order in which the list holds
    // its entries.
    std::vector<Text> EntryTexts() {
        std::vector<Text> texts;
        for (std::int16_t index = 0; index < entries().GetEntryCount(); ++index) {
            texts.push_back(entries().GetEntryText(index));
        }
        return texts;
    }

    // Runs one listing to its end, which an empty name marks. NextMatchingFile takes no pattern
    // and goes on with the listing last started, so two listings cannot be interleaved. The names
    // are sorted because their order is no part of the contract; the sort is by code unit, so
    // capitals come before small letters in the expected lists.
    std::vector<Text> Listing(const Text& pattern, std::uint32_t mask) {
        std::vector<Text> names;
        for (Text name = files().FirstMatchingFile(pattern, mask); !name.empty();
             name = files().NextMatchingFile()) {
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Declares the suite without its types. The TYPED_TEST_P bodies below become tests only when a
// file instantiates the suite with a Subject.
TYPED_TEST_SUITE_P(PlatformContract);

// Gives the checked bytes that CopyFileTo wants beside the two paths. A char above 0x7F keeps its
// bit pattern.
inline std::vector<std::uint8_t> BytesOf(const std::string& content) {
    return std::vector<std::uint8_t>(content.begin(), content.end());
}

// --- List1 ------------------------------------------------------------------

struct SortCase {
    const char* what;
    // Added in this order, which matters where two texts compare equal.
    std::vector<Text> added;
    std::vector<Text> listed;
};

// Worked through: "a-c" compares as "ac" and so follows "ab", while "co-op" ties with "coop" and
// only then does its hyphen put it second. Digits compare one by one, not as numbers, so "10"
// comes before "2".
const SortCase kSortCases[] = {
    // Word sort: "-" and "'" count only where the texts are otherwise equal;
    // "_" is a symbol, before the letters.
    {"hyphen and underscore", {u"a-c", u"ab", u"a_b", u"co-op", u"coop", u"Cz"},
     {u"a_b", u"ab", u"a-c", u"coop", u"co-op", u"Cz"}},
    {"apostrophe", {u"its.ocx", u"it's.ocx", u"itself.ocx", u"ita.ocx"},
     {u"ita.ocx", u"its.ocx", u"it's.ocx", u"itself.ocx"}},
    {"accents sort beside their letter", {u"\u00e9t\u00e9.ocx", u"ezra.ocx", u"ete.ocx", u"eta.ocx", u"f.ocx"},
     {u"eta.ocx", u"ete.ocx", u"\u00e9t\u00e9.ocx", u"ezra.ocx", u"f.ocx"}},
    {"letter case ignored, equal texts in the order they came",
     {u"b.ocx", u"B.OCX", u"a.ocx", u"C.ocx", u"A.OCX", u"c.OCX"},
     {u"a.ocx", u"A.OCX", u"b.ocx", u"B.OCX", u"C.ocx", u"c.OCX"}},
    {"digits before letters, a shorter name first", {u"b.ocx", u"10.ocx", u"2.ocx", u"bb.ocx", u"b1.ocx"},
     {u"10.ocx", u"2.ocx", u"b.ocx", u"b1.ocx", u"bb.ocx"}},
};

TYPED_TEST_P(PlatformContract, ListKeepsItsEntriesInWordOrder) {
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.what);
        TypeParam fresh;  // an empty list for each case
        for (const Text& text : c.added) fresh.entries().AddEntry(text);
        std::vector<Text> listed;
        for (std::int16_t index = 0; index < fresh.entries().GetEntryCount(); ++index) {
            listed.push_back(fresh.entries().GetEntryText(index));
        }
        EXPECT_EQ(listed, c.listed);
    }
}

TYPED_TEST_P(PlatformContract, SetEntryTextKeepsPlaceTickAndSelection) {
    for (const char16_t* text : {u"b.ocx", u"d.ocx", u"f.ocx"}) this->entries().AddEntry(text);
    // Ticks on both sides of an unticked, selected entry make a shift visible. If the list sorted
    // a changed text again, "z.ocx Done" would go to the end and the ticks and the selection would
    // no longer match these indexes.
    this->entries().SetEntryTicked(0, true);
    this->entries().SetEntryTicked(2, true);
    this->subject_.SelectEntry(1);

    // Marks that would sort elsewhere stay where the entry was.
    this->entries().SetEntryText(0, u"z.ocx Done");
    this->entries().SetEntryText(1, u"a.ocx Failed");
    EXPECT_EQ(this->EntryTexts(), (std::vector<Text>{u"z.ocx Done", u"a.ocx Failed", u"f.ocx"}));
    EXPECT_TRUE(this->entries().IsEntryTicked(0));
    EXPECT_FALSE(this->entries().IsEntryTicked(1));
    EXPECT_TRUE(this->entries().IsEntryTicked(2));
    // Counted as well as asked one by one, so that a list which keeps a separate count cannot let
    // it drift when a text is replaced.
    EXPECT_EQ(this->entries().GetTickedCount(), 2);
    EXPECT_EQ(this->subject_.SelectedEntry(), std::optional<std::int16_t>(1));
}

TYPED_TEST_P(PlatformContract, TicksBelongToTheirEntry) {
    this->entries().AddEntry(u"m.ocx");
    EXPECT_FALSE(this->entries().IsEntryTicked(0));  // an entry arrives unticked
    this->entries().SetEntryTicked(0, true);
    // Entries added before and after it move it, with its tick.
    this->entries().AddEntry(u"a.ocx");
    // Only the entry sorted in front moves "m.ocx", from index 0 to 1; this one goes behind it. A
    // tick kept by index instead of by entry would now sit on "a.ocx".
    this->entries().AddEntry(u"z.ocx");
    EXPECT_EQ(this->EntryTexts(), (std::vector<Text>{u"a.ocx", u"m.ocx", u"z.ocx"}));
    EXPECT_FALSE(this->entries().IsEntryTicked(0));
    EXPECT_TRUE(this->entries().IsEntryTicked(1));
    EXPECT_FALSE(this->entries().IsEntryTicked(2));
    this->entries().SetEntryTicked(1, false);
    EXPECT_EQ(this->entries().GetTickedCount(), 0);
}

TYPED_TEST_P(PlatformContract, ListRefusesIndexesItDoesNotHold) {
    this->entries().AddEntry(u"a.ocx");
    // Just before the first entry, just past the last one, and the largest index the type can
    // hold.
    for (const std::int16_t index : {std::int16_t{-1}, std::int16_t{1}, std::int16_t{32767}}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(this->entries().GetEntryText(index), PlatformError);
        EXPECT_THROW(this->entries().IsEntryTicked(index), PlatformError);
        EXPECT_THROW(this->entries().SetEntryTicked(index, true), PlatformError);
        EXPECT_THROW(this->entries().SetEntryText(index, u"x"), PlatformError);
    }
    // The refused calls must also have changed nothing: no "x" in place of the entry, and none
    // added.
    EXPECT_EQ(this->EntryTexts(), std::vector<Text>{u"a.ocx"});
}

TYPED_TEST_P(PlatformContract, ScrollingBringsAnEntryIntoViewOnlyWhenItMust) {
    constexpr std::int16_t kEntries = 40;
    for (std::int16_t i = 0; i < kEntries; ++i) {
        char name[16];
        // Numbering from 10 to 49 keeps two digits in each name, so the sorted order is the
        // numeric one and entry i sits at index i.
        const int length = std::snprintf(name, sizeof name, "e%d.ocx", 10 + i);
        this->entries().AddEntry(Text(name, name + length));
    }
    const int rows = this->subject_.View().second;
    ASSERT_GE(rows, 1);
    // The steps reach index 15 + 2 * rows, which must be one of the 40 entries, with enough
    // entries below the top row for the list to scroll that far. With 9 rows that is index 33 with
    // the top at 25.
    ASSERT_LT(rows, 10) << "the list shows too much for the test";

    // The second step needs entry 16 in view while 15 is at the top, which takes two rows.
    ASSERT_GE(rows, 2) << "the list shows too little for the test";
    // Each row: the entry, the one to keep, the top afterwards.
    const struct {
        // `index` is the entry to bring into view; `keep` is one that should stay in view with it
        // if both fit. The steps build on each other, each starting from the top that the one
        // before left. With 3 rows the tops are 15, 15, 17, 17, 19 and 2: entry 18 with 17 to keep
        // puts 17 at the top, entry 0 cannot share three rows with 17 and so moves nothing, and
        // entry 21, too far below 0, lands on the last row of 19 to 21.
        std::int16_t index, keep;
        int top;
        const char* what;
    } steps[] = {
        {15, 15, 15, "alone, as far down as it can: at the top row"},
        {16, 14, 15, "in view already: no move"},
        {static_cast<std::int16_t>(15 + rows), static_cast<std::int16_t>(15 + rows - 1), 15 + rows - 1,
         "with the one to keep, as far down as both allow"},
        {0, static_cast<std::int16_t>(15 + rows - 1), 15 + rows - 1, "too far from the later one to keep: no move"},
        {static_cast<std::int16_t>(15 + 2 * rows), 0, 15 + rows + 1, "too far from the earlier one: it alone, at the last row"},
        {2, 3, 2, "upwards with the one to keep"},
    };
    for (const auto& step : steps) {
        this->entries().ScrollEntryIntoView(step.index, step.keep);
        EXPECT_EQ(this->subject_.View().first, step.top) << step.what;
    }
    // The first index past the end, then one before the start. Both are refused, and the top stays
    // where the last step put it.
    EXPECT_THROW(this->entries().ScrollEntryIntoView(kEntries, kEntries), PlatformError);
    EXPECT_THROW(this->entries().ScrollEntryIntoView(-1, -1), PlatformError);
    EXPECT_EQ(this->subject_.View().first, 2);
}

// --- Listing ------------------------------------------------------------------

TYPED_TEST_P(PlatformContract, ListingTakesOnlyOrdinaryFilesByTheirLongName) {
    const Text folder = this->subject_.NewFolder();
    this->subject_.MakeFile(folder + u"Plain.ocx", "x");
    this->subject_.MakeFile(folder + u"upper.OCX", "x");
    this->subject_.MakeFile(folder + u"with blank.ocx", "x");
    // Each of these matches "*.OCX" in the system's own search.
    this->subject_.MakeFile(folder + u"tool.ocxy", "x");       // through its 8.3 alias
    // Its extension is also cut to three letters in a short alias, so the system's search alone is
    // not enough: the long name has to be compared again.
    this->subject_.MakeFile(folder + u"longer name.ocx1", "x");
    this->subject_.MakeFile(folder + u"hidden.ocx", "x", kAttributeHidden);
    this->subject_.MakeFile(folder + u"system.ocx", "x", kAttributeSystem);
    this->subject_.MakeFolder(folder + u"folder.ocx");
    this->subject_.MakeFolder(folder + u"hiddenfolder.ocx", kAttributeHidden);
    this->subject_.MakeFile(folder + u"other.dll", "x");

    // A mask of 0 asks for ordinary files only. Hidden and system files and folders drop out
    // although their names match.
    EXPECT_EQ(this->Listing(folder + u"*.OCX", 0),
              (std::vector<Text>{u"Plain.ocx", u"upper.OCX", u"with blank.ocx"}));
    // One exact name: only that file, whatever its letter case.
    EXPECT_EQ(this->Listing(folder + u"PLAIN.OCX", 0), std::vector<Text>{u"Plain.ocx"});
    // Naming a hidden file exactly does not admit it either; only the mask does.
    EXPECT_EQ(this->Listing(folder + u"hidden.ocx", 0), std::vector<Text>{});
    EXPECT_EQ(this->Listing(folder + u"missing.ocx", 0), std::vector<Text>{});
    // An empty folder, like a missing file, gives an empty first name and no exception.
    EXPECT_EQ(this->Listing(this->subject_.NewFolder() + u"*.OCX", 0), std::vector<Text>{});
}

TYPED_TEST_P(PlatformContract, ListingStartedAgainSeesWhatChanged) {
    const Text folder = this->subject_.NewFolder();
    // Kept in a second folder, so that it cannot appear in the listing before it is copied.
    const Text source = this->subject_.NewFolder() + u"new.ocx";
    this->subject_.MakeFile(folder + u"a.ocx", "x");
    this->subject_.MakeFile(source, "x");
    // A listing that asked only for its first name, as the load step does.
    EXPECT_EQ(this->files().FirstMatchingFile(folder + u"*.OCX", 0), u"a.ocx");
    // The copy is made while the listing above is still unfinished. A platform that went on with
    // that search, or with names remembered from it, would miss new.ocx below.
    this->files().CopyFileTo(source, folder + u"new.ocx", BytesOf("x"));
    EXPECT_EQ(this->Listing(folder + u"*.OCX", 0), (std::vector<Text>{u"a.ocx", u"new.ocx"}));
    // Asked again without a change, it gives the whole listing again.
    EXPECT_FALSE(this->files().FirstMatchingFile(folder + u"*.OCX", 0).empty());
    // The call above took one name and stopped; the new listing must begin at the first name again
    // and not at the second.
    EXPECT_EQ(this->Listing(folder + u"*.OCX", 0), (std::vector<Text>{u"a.ocx", u"new.ocx"}));
}

TYPED_TEST_P(PlatformContract, MaskAdmitsHiddenAndSystemFilesButNoFolder) {
    const Text folder = this->subject_.NewFolder();
    this->subject_.MakeFile(folder + u"hidden.ocx", "x", kAttributeHidden);
    this->subject_.MakeFile(folder + u"system.ocx", "x", kAttributeSystem);
    this->subject_.MakeFile(folder + u"both.ocx", "x", kAttributeHidden | kAttributeSystem);
    this->subject_.MakeFolder(folder + u"folder.ocx");
    // The mask adds kinds of file to the ordinary ones. The folder bit is left out of it.
    constexpr std::uint32_t kMask = kAttributeHidden | kAttributeSystem;
    for (const char16_t* name : {u"HIDDEN.OCX", u"system.ocx", u"Both.ocx"}) {
        SCOPED_TRACE(::testing::PrintToString(Text(name)));
        // Only the count is compared, because the stored name's letter case differs from the one
        // asked for in two of the three.
        EXPECT_EQ(this->Listing(folder + name, kMask).size(), 1u);
        EXPECT_EQ(this->Listing(folder + name, 0), std::vector<Text>{});
    }
    // The name matches and the mask is wide, yet a folder is still not a file.
    EXPECT_EQ(this->Listing(folder + u"folder.ocx", kMask), std::vector<Text>{});
    // A listing of ordinary files stays as it was.
    EXPECT_EQ(this->Listing(folder + u"*.OCX", 0), std::vector<Text>{});
}

TYPED_TEST_P(PlatformContract, NamesCompareAsTheFileSystemIgnoresLetterCase) {
    const Text folder = this->subject_.NewFolder();
    // Stored in small letters, asked for in capitals.
    const struct {
        // The pairs lie outside ASCII, where folding by a fixed distance fails: U+00FF has its
        // capital at U+0178, not 32 places lower, and U+01C6 has its own two places lower, at
        // U+01C4.
        Text stored;
        Text asked;
    } pairs[] = {
        {u"\u1EA1nh_x.ocx", u"\u1EA0NH_x.ocx"}, {u"\uFF41.ocx", u"\uFF21.ocx"}, {u"\u0561.ocx", u"\u0531.ocx"},
        {u"\u00FF.ocx", u"\u0178.ocx"},        {u"\u01C6.ocx", u"\u01C4.ocx"}, {u"\u217B.ocx", u"\u216B.ocx"},
        {u"\u00E4.ocx", u"\u00C4.OCX"},        {u"\u0436.ocx", u"\u0416.OCX"},
    };
    // All the files are made before the first question, so each answer must pick its one name from
    // among the others.
    for (const auto& pair : pairs) this->subject_.MakeFile(folder + pair.stored, "x");
    for (const auto& pair : pairs) {
        SCOPED_TRACE(::testing::PrintToString(pair.asked));
        EXPECT_EQ(this->Listing(folder + pair.asked, 0), std::vector<Text>{pair.stored});
    }
    // An accent makes another letter.
    this->subject_.MakeFile(folder + u"a.ocx", "x");
    // The search ignores letter case but not accents, so a capital A with an acute does not find
    // "a.ocx".
    EXPECT_EQ(this->Listing(folder + u"\u00C1.OCX", 0), std::vector<Text>{});
}

// --- Copy -----------------------------------------------------------------------

TYPED_TEST_P(PlatformContract, CopyMakesTheWholeFileUnderTheNewName) {
    const Text from = this->subject_.NewFolder();
    const Text to = this->subject_.NewFolder();
    this->subject_.MakeFile(from + u"a.ocx", "component bytes");
    this->files().CopyFileTo(from + u"a.ocx", to + u"a.ocx", BytesOf("component bytes"));
    EXPECT_EQ(this->subject_.ReadFile(to + u"a.ocx"), std::optional<std::string>("component bytes"));
    // The folder holds the finished copy and nothing else, so a working file used on the way must
    // be gone.
    EXPECT_EQ(this->subject_.Names(to), std::vector<Text>{u"a.ocx"});
    EXPECT_EQ(this->subject_.ReadFile(from + u"a.ocx"), std::optional<std::string>("component bytes"));
}

TYPED_TEST_P(PlatformContract, CopyNeverOverwritesAndLeavesNothingOnFailure) {
    const Text from = this->subject_.NewFolder();
    const Text to = this->subject_.NewFolder();
    this->subject_.MakeFile(from + u"a.ocx", "new");
    // The existing file differs from the wanted name only in letter case, which is still the same
    // name to the file system.
    this->subject_.MakeFile(to + u"A.OCX", "old");

    EXPECT_THROW(this->files().CopyFileTo(from + u"a.ocx", to + u"a.ocx", BytesOf("new")), PlatformError);
    EXPECT_EQ(this->subject_.ReadFile(to + u"A.OCX"), std::optional<std::string>("old"));
    // The old file keeps its content and also the spelling of its name, and no partial copy lies
    // beside it.
    EXPECT_EQ(this->subject_.Names(to), std::vector<Text>{u"A.OCX"});

    // A missing source must be found out without leaving an empty target behind.
    EXPECT_THROW(this->files().CopyFileTo(from + u"missing.ocx", to + u"b.ocx", {}), PlatformError);
    EXPECT_EQ(this->subject_.Names(to), std::vector<Text>{u"A.OCX"});
}

TYPED_TEST_P(PlatformContract, CopyOfBytesOtherThanTheCheckedOnesFailsAndLeavesNothing) {
    const Text from = this->subject_.NewFolder();
    const Text to = this->subject_.NewFolder();
    this->subject_.MakeFile(from + u"a.ocx", "swapped in");
    // Four ways for the checked bytes to differ from the file: the same length of ten with other
    // content, a shorter beginning of it, a longer text that starts with it, and nothing at all.
    // Comparing only lengths would pass the first, and comparing only as far as the shorter one
    // goes would pass the other three.
    for (const std::string checked : {"checked!!!", "swapped", "swapped in and more", ""}) {
        SCOPED_TRACE(checked);
        EXPECT_THROW(this->files().CopyFileTo(from + u"a.ocx", to + u"a.ocx", BytesOf(checked)), PlatformError);
        EXPECT_EQ(this->subject_.Names(to), std::vector<Text>{});
    }
}

// --- Reading and removing files ---------------------------------------------------

TYPED_TEST_P(PlatformContract, ReadFileBytesGivesEveryByte) {
    const Text folder = this->subject_.NewFolder();
    // The length of 8 is given because the text contains a zero byte, at which a plain string
    // would end. "end" is joined on separately, since its "e" would otherwise be read as one more
    // digit of the \xff escape. The bytes catch reading as text and reading that stops at zero.
    const std::string content = std::string("MZ\0\x01\x7f\x80\xfe\xff", 8) + "end";
    this->subject_.MakeFile(folder + u"a.ocx", content);
    this->subject_.MakeFile(folder + u"empty.ocx", "");
    this->subject_.MakeFolder(folder + u"folder.ocx");

    EXPECT_EQ(this->files().ReadFileBytes(folder + u"A.OCX"), std::vector<std::uint8_t>(content.begin(), content.end()));
    // An empty file is a valid result with no bytes; only a missing file or a folder is an error.
    EXPECT_EQ(this->files().ReadFileBytes(folder + u"empty.ocx"), std::vector<std::uint8_t>{});
    EXPECT_THROW(this->files().ReadFileBytes(folder + u"missing.ocx"), PlatformError);
    EXPECT_THROW(this->files().ReadFileBytes(folder + u"folder.ocx"), PlatformError);
}

TYPED_TEST_P(PlatformContract, DeleteFileAtRemovesThatFileAlone) {
    FileSystem& files = this->files();
    const Text from = this->subject_.NewFolder();
    const Text folder = this->subject_.NewFolder();
    this->subject_.MakeFile(from + u"a.ocx", "x");
    // Made through the platform, which is what entitles DeleteFileAt to remove it. The Subject
    // makes b.ocx behind the platform's back.
    files.CopyFileTo(from + u"a.ocx", folder + u"a.ocx", BytesOf("x"));
    this->subject_.MakeFile(folder + u"b.ocx", "x");
    // A listing that asked only for its first name, as before a copy is made.
    EXPECT_FALSE(this->files().FirstMatchingFile(folder + u"a.ocx", 0).empty());

    this->files().DeleteFileAt(folder + u"a.ocx");

    EXPECT_EQ(this->subject_.Names(folder), std::vector<Text>{u"b.ocx"});
    EXPECT_EQ(this->Listing(folder + u"a.ocx", 0), std::vector<Text>{});
    // The copy is gone, and asking for it a second time is an error, not a quiet success.
    EXPECT_THROW(files.DeleteFileAt(folder + u"a.ocx"), PlatformError);
    // A file that the platform did not make stays.
    EXPECT_THROW(files.DeleteFileAt(folder + u"b.ocx"), PlatformError);
    EXPECT_EQ(this->subject_.Names(folder), std::vector<Text>{u"b.ocx"});
}

TYPED_TEST_P(PlatformContract, DeleteFileAtLeavesAFileThatTookTheCopysPlace) {
    FileSystem& files = this->files();
    const Text from = this->subject_.NewFolder();
    const Text folder = this->subject_.NewFolder();
    this->subject_.MakeFile(from + u"a.ocx", "ours");
    files.CopyFileTo(from + u"a.ocx", folder + u"a.ocx", BytesOf("ours"));
    // Another program replaces the copy with its own file under that name.
    this->subject_.RemoveFile(folder + u"a.ocx");
    this->subject_.MakeFile(folder + u"a.ocx", "theirs");

    // The path still matches a copy that the platform made, but the file there is a different one.
    // The platform must therefore tell its copies by more than their path, and must refuse before
    // it has touched the file.
    EXPECT_THROW(files.DeleteFileAt(folder + u"a.ocx"), PlatformError);
    EXPECT_EQ(this->subject_.ReadFile(folder + u"a.ocx"), std::optional<std::string>("theirs"));
}

TYPED_TEST_P(PlatformContract, WindowsFolderHoldsTheSystemFolder) {
    // The caller supplies the room: 255 blanks that the call writes over, returning how many
    // characters count. What lies behind them is cut off below.
    Text buffer(255, u' ');
    const std::uint32_t count = this->system().GetSystemDirectoryA(buffer, 255);
    ASSERT_GT(count, 0u);
    const Text system = buffer.substr(0, count);
    Text windows = this->files().GetWindowsFolder();
    ASSERT_FALSE(windows.empty());
    // With the closing backslash the comparison ends at a whole folder name, so "C:\Win" would not
    // pass as the parent of "C:\Windows\System32".
    if (windows.back() != u'\\') windows += u'\\';
    ASSERT_GT(system.size(), windows.size());
    // Folds only a to z, by the distance of 32 between small and capital letters, as the two calls
    // may spell the same path in different letter case.
    const auto fold = [](Text text) {
        for (auto& c : text) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
        return text;
    };
    EXPECT_EQ(fold(system.substr(0, windows.size())), fold(windows));
}

TYPED_TEST_P(PlatformContract, CopyIsAnOrdinaryFileWhateverTheSourcesAttributes) {
    const Text from = this->subject_.NewFolder();
    const Text to = this->subject_.NewFolder();
    this->subject_.MakeFile(from + u"a.ocx", "x", kAttributeHidden | kAttributeSystem);
    this->files().CopyFileTo(from + u"a.ocx", to + u"a.ocx", BytesOf("x"));
    // A listing with mask 0 leaves out hidden and system files, so finding the copy shows that it
    // took over neither attribute.
    EXPECT_EQ(this->Listing(to + u"a.ocx", 0), std::vector<Text>{u"a.ocx"});
}

// --- Programs -------------------------------------------------------------------

// The program that a wait reports and its exit code, or nothing.
inline std::optional<std::pair<ProgramId, std::uint32_t>> Ended(const std::optional<ProgramEnd>& end) {
    // A wait that ran out stays distinct from a program that ended with code 0.
    if (!end) return std::nullopt;
    return std::make_pair(end->program, end->exitCode);
}

TYPED_TEST_P(PlatformContract, WaitGivesTheProgramsExitCode) {
    // The last two codes exceed the largest signed 32-bit number, so they come through only if the
    // code stays unsigned all the way.
    for (const std::uint32_t code : {0u, 3u, 5u, 0xC0000005u, 0xC0000409u}) {
        SCOPED_TRACE(code);
        const ProgramId program = this->servers().StartProgram(this->subject_.ProgramExiting(code), kShowNormal);
        EXPECT_EQ(Ended(this->servers().WaitForFirstProgram({program}, 20000)), std::make_pair(program, code));
        // Waited for to its end, the program is no longer known.
        EXPECT_THROW(this->servers().WaitForFirstProgram({program}, 0), PlatformError);
    }
}

TYPED_TEST_P(PlatformContract, WaitReportsWhicheverProgramEndsFirst) {
    // Started and listed first, so a wait that looked only at the first program, or took them in
    // turn, would not report the quick one.
    const ProgramId running = this->servers().StartProgram(this->subject_.ProgramRunning(), kShowNormal);
    const ProgramId quick = this->servers().StartProgram(this->subject_.ProgramExiting(4), kShowNormal);
    // Started last and listed last, it still ends first.
    EXPECT_EQ(Ended(this->servers().WaitForFirstProgram({running, quick}, 20000)), std::make_pair(quick, 4u));
    const std::uint64_t before = this->servers().ReadClock();
    // A wait that runs out gives nothing and leaves the program known; the same ID is waited for
    // once more below without an exception.
    EXPECT_EQ(Ended(this->servers().WaitForFirstProgram({running}, 300)), std::nullopt);
    // The clock moves with the wait, give or take its ticks.
    const std::uint64_t waited = this->servers().ReadClock() - before;
    // Only a lower bound of 268, since a busy machine may make the wait longer but the clock must
    // not show it as much shorter.
    EXPECT_GE(waited, 300u - 32u);
    // A limit of 0 only looks: the program still runs, so the answer is nothing.
    EXPECT_EQ(Ended(this->servers().WaitForFirstProgram({running}, 0)), std::nullopt);
}

// Must follow the last test and name each of them. GoogleTest compares this list with the tests
// defined above and stops the program when one is missing.
REGISTER_TYPED_TEST_SUITE_P(PlatformContract, ListKeepsItsEntriesInWordOrder, SetEntryTextKeepsPlaceTickAndSelection,
                            TicksBelongToTheirEntry, ListRefusesIndexesItDoesNotHold,
                            ScrollingBringsAnEntryIntoViewOnlyWhenItMust,
                            ListingTakesOnlyOrdinaryFilesByTheirLongName, ListingStartedAgainSeesWhatChanged,
                            MaskAdmitsHiddenAndSystemFilesButNoFolder, NamesCompareAsTheFileSystemIgnoresLetterCase,
                            CopyMakesTheWholeFileUnderTheNewName, CopyNeverOverwritesAndLeavesNothingOnFailure,
                            ReadFileBytesGivesEveryByte, DeleteFileAtRemovesThatFileAlone,
                            CopyOfBytesOtherThanTheCheckedOnesFailsAndLeavesNothing,
                            DeleteFileAtLeavesAFileThatTookTheCopysPlace,
                            WindowsFolderHoldsTheSystemFolder, CopyIsAnOrdinaryFileWhateverTheSourcesAttributes,
                            WaitGivesTheProgramsExitCode, WaitReportsWhicheverProgramEndsFirst);

}  // namespace pelnor::contract
