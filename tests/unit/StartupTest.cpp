/*
 * Drives FormCreate and FormLoad, the start of the program, against a fake platform that records
 * calls, effects and message boxes. FormLoad handles pending messages, gives way to a copy already
 * running, determines the two folders, checks that there are components and then fills and ticks
 * the list. Where it must not go on it ends the program, which the fake turns into a ProgramEnded
 * exception; Load catches that and returns the exit status with the folders set so far. Most tests
 * thus prepare files or failures, call Load once and look at the record.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "FakePlatform.h"
#include "registration/Startup.h"

namespace pelnor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::FakePlatform;
using testing::Narrow;
using testing::ProgramEnded;

// Tests that set no application folder put their files here, so this has to match the folder the
// fake platform reports by default, plus the backslash.
const Text kApp = u"C:\\Tools\\Pelnor\\";

struct Loaded {
    Text strAppDir;
    Text strSysDir;
    // Empty when loading ran to its end, so a test can tell "went on" from any exit status.
    std::optional<int> endedWith;
};

Loaded Load(FakePlatform& platform) {
    Loaded result;
    try {
        // One fake plays three of the roles. The folders are written straight into the result,
        // which is declared outside the try block, so what was set before the program ended is
        // still there to check.
        FormLoad(platform, platform, platform, platform.list, result.strAppDir, result.strSysDir);
    } catch (const ProgramEnded& ended) {
        result.endedWith = ended.exitStatus;
    }
    return result;
}

TEST(FormCreate, InitialisesTheCommonControlsAndShowsNothing) {
    FakePlatform platform;
    FormCreate(platform);
    EXPECT_EQ(platform.CallCount("InitCommonControls"), 1);
    // `calls` records every operation, `effects` only what can be noticed from outside; here the
    // first holds the initialisation while the second stays empty.
    EXPECT_TRUE(platform.effects.empty());
}

struct FolderCase {
    const char* what;
    Text folder;
    Text expected;
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }
};

class TrailingBackslash : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TrailingBackslash, AppliesToBothFolders) {
    const auto& c = GetParam();
    EXPECT_EQ(WithTrailingBackslash(c.folder), c.expected);

    // The empty folder is tested on the function alone, where it becomes a bare backslash.
    if (c.folder.empty()) return;  // neither folder can be empty when loading goes on
    FakePlatform platform;
    platform.applicationFolder = c.folder;
    platform.systemDirectory = c.folder;
    // Without a component in the folder FormLoad would end the program, and the check for going on
    // would fail for the wrong reason.
    platform.AddFile(c.expected + u"a.ocx");
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith);
    EXPECT_EQ(loaded.strAppDir, c.expected);
    EXPECT_EQ(loaded.strSysDir, c.expected);
}

// A drive root already ends in a backslash and must not get a second one.
INSTANTIATE_TEST_SUITE_P(Cases, TrailingBackslash,
                         ::testing::Values(FolderCase{"root", u"D:\\", u"D:\\"},
                                           FolderCase{"plain", u"C:\\Tools\\Pelnor", u"C:\\Tools\\Pelnor\\"},
                                           FolderCase{"empty", u"", u"\\"}),
                         [](const auto& info) { return std::string(info.param.what); });

// The window's pending messages are handled before the load looks at
// anything, the other copy included.
TEST(FormLoad, YieldsBeforeItLooksAtAnything) {
    FakePlatform platform;
    platform.AddFile(kApp + u"a.ocx");
    Load(platform);
    ASSERT_FALSE(platform.calls.empty());
    EXPECT_EQ(platform.calls.front(), "ProcessPendingMessages");
    // Once is enough; a second round of messages later in the load would fail here.
    EXPECT_EQ(platform.CallCount("ProcessPendingMessages"), 1);
}

TEST(FormLoad, ListsOnlyOrdinaryFilesEndingInOcx) {
    FakePlatform platform;
    platform.AddFile(kApp + u"upper.OCX");
    platform.AddFile(kApp + u"lower.ocx");
    platform.AddFile(kApp + u"Mixed.Ocx");
    platform.AddFile(kApp + u"hidden.ocx", {}, kAttributeHidden);
    platform.AddFile(kApp + u"system.ocx", {}, kAttributeSystem);
    platform.AddFolder(kApp + u"folder.OCX");
    platform.AddFile(kApp + u"tool.ocxy");  // found by the system only through its alias TOOL~1.OCX
    platform.AddFile(kApp + u"my control.ocx");
    // Mixes an umlaut with a Chinese character; the name must reach the list unchanged.
    platform.AddFile(kApp + u"\u00C4rger\u4E2D.ocx");
    platform.AddFile(kApp + u"readme.txt");
    platform.AddFile(kApp + u"OCX\\only-in-subfolder.ocx");

    Load(platform);

    // Five of the eleven items remain. The order is checked too: by character codes alone the name
    // with the umlaut would come last, after "upper.OCX", but it is sorted as a kind of A.
    EXPECT_THAT(platform.EntryTexts(),
                ElementsAre(u"\u00C4rger\u4E2D.ocx", u"lower.ocx", u"Mixed.Ocx", u"my control.ocx", u"upper.OCX"));
}

TEST(FormLoad, SortsIgnoringCaseAndTicksEveryEntry) {
    FakePlatform platform;
    for (const Text name : {u"b.ocx", u"A.ocx", u"c.OCX"}) platform.AddFile(kApp + name);

    const auto loaded = Load(platform);

    EXPECT_FALSE(loaded.endedWith);
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"A.ocx", u"b.ocx", u"c.OCX"));
    // The name goes into the failure text, as the loop alone wouldn't show which entry lacks its
    // tick.
    for (const auto& entry : platform.list.entries) EXPECT_TRUE(entry.ticked) << Narrow(entry.text);
    EXPECT_TRUE(platform.messageBoxes.empty());
}

struct NoComponentsCase {
    const char* what;
    // Names relative to the application folder; a backslash in one puts the file in a subfolder,
    // which is not searched.
    std::vector<Text> files;
    friend void PrintTo(const NoComponentsCase& c, std::ostream* os) { *os << c.what; }
};

class NoComponents : public ::testing::TestWithParam<NoComponentsCase> {};

TEST_P(NoComponents, SaysSoAndEndsBeforeTheWindowIsShown) {
    FakePlatform platform;
    for (const auto& file : GetParam().files) platform.AddFile(kApp + file);

    const auto loaded = Load(platform);

    // Exactly one message, and the check must stop here if there is none, because element 0 is
    // read next.
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].text, u"Cannot find any Components in the OCX directory.");
    EXPECT_EQ(platform.messageBoxes[0].style, 16u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    EXPECT_EQ(loaded.endedWith, kExitRefused);
    // Ending is the last thing that happens: the message comes before it, and no entry has been
    // added by then.
    EXPECT_EQ(platform.calls.back(), "EndProgram");
    EXPECT_EQ(platform.CallCount("AddEntry"), 0);
}

// "tool.ocxy" makes sure that a match by the system's search is not enough: the full name has to
// end in ".ocx" before the file counts as a component.
INSTANTIATE_TEST_SUITE_P(Cases, NoComponents,
                         ::testing::Values(NoComponentsCase{"empty", {}},
                                           NoComponentsCase{"only_in_subfolder", {u"OCX\\a.ocx", u"OCX\\b.ocx"}},
                                           NoComponentsCase{"only_special", {u"tool.ocxy", u"notes.txt"}}),
                         [](const auto& info) { return std::string(info.param.what); });

// The table above adds ordinary files only, so the hidden file and the folder are tested here.
// Both match the name pattern and are ruled out by their attributes, already in the existence
// test, or the message would not appear.
TEST(FormLoad, HiddenAndFolderOnlyGiveTheNoComponentsMessage) {
    FakePlatform platform;
    platform.AddFile(kApp + u"h.ocx", {}, kAttributeHidden);
    platform.AddFolder(kApp + u"x.OCX");
    const auto loaded = Load(platform);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].text, u"Cannot find any Components in the OCX directory.");
    EXPECT_EQ(loaded.endedWith, kExitRefused);
}

// The file vanishes between the existence test and the listing.
void RemoveBeforeListing(FakePlatform& platform, const Text& path) {
    // The path is captured by value because the hook is called after this function has returned;
    // the platform is captured by reference and outlives the hook it holds.
    platform.beforeCall = [&platform, path](const std::string& operation) {
        // The existence test and the listing use the same operation, so only the count tells them
        // apart. Another search placed before the listing in FormLoad would need a different
        // number here.
        if (operation == "FirstMatchingFile" && platform.CallCount("FirstMatchingFile") == 2) {
            platform.RemoveFile(path);
        }
    };
}

TEST(FormLoad, FileThatDisappearsBeforeTheListingIsNotListed) {
    FakePlatform platform;
    platform.AddFile(kApp + u"gone.ocx");
    platform.AddFile(kApp + u"stays.ocx");
    RemoveBeforeListing(platform, kApp + u"gone.ocx");
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith);
    // The listing goes by what it finds itself and keeps nothing from the existence test.
    EXPECT_THAT(platform.EntryTexts(), ElementsAre(u"stays.ocx"));
}

// Differs from a folder without components: the existence test had found a file, so loading goes
// on and shows an empty list. Ticking must cope with zero entries and not touch a first or last
// one.
TEST(FormLoad, ListLeftEmptyByAVanishedFileIsShownWithoutMessage) {
    FakePlatform platform;
    platform.AddFile(kApp + u"gone.ocx");
    RemoveBeforeListing(platform, kApp + u"gone.ocx");
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith);
    EXPECT_TRUE(platform.list.entries.empty());
    EXPECT_TRUE(platform.messageBoxes.empty());
    EXPECT_EQ(platform.CallCount("SetEntryTicked"), 0);
}

// The running copy is brought forward, whether or not that works; either way
// the new copy ends at once without a word.
TEST(FormLoad, SecondCopyBringsTheFirstForwardAndEndsSilently) {
    for (const bool raiseFails : {false, true}) {
        SCOPED_TRACE(raiseFails ? "the running copy cannot be reached" : "the running copy is reached");
        FakePlatform platform;
        platform.previousInstance = true;
        // With a component present, the only reason left for ending is the other copy.
        platform.AddFile(kApp + u"a.ocx");
        if (raiseFails) platform.Fail("BringPreviousInstanceForward");
        const auto loaded = Load(platform);
        ASSERT_TRUE(loaded.endedWith.has_value());
        EXPECT_EQ(*loaded.endedWith, kExitRefused);
        // Before anything else: no message, nothing listed.
        if (raiseFails) {
            // A call that fails leaves no effect, so only the end remains. The failure must not
            // surface as a message or stop the program from ending.
            EXPECT_THAT(platform.effects, ElementsAre("end 1"));
        } else {
            EXPECT_THAT(platform.effects, ElementsAre("raise the running copy", "end 1"));
        }
    }
}

TEST(FormLoad, FirstCopyBringsNothingForward) {
    FakePlatform platform;
    platform.AddFile(kApp + u"a.ocx");
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith.has_value());
    EXPECT_EQ(platform.CallCount("BringPreviousInstanceForward"), 0);
}

struct SystemFolderCase {
    const char* what;
    // Left empty, the fake platform keeps its own folder and only the count decides the case.
    Text folder;
    // The length the system call reports for the folder; a value here replaces the fake platform's
    // own answer.
    std::optional<std::uint32_t> count;
    friend void PrintTo(const SystemFolderCase& c, std::ostream* os) { *os << c.what; }
};

class SystemFolderFailure : public ::testing::TestWithParam<SystemFolderCase> {};

TEST_P(SystemFolderFailure, StopsInsteadOfUsingTheDriveRoot) {
    FakePlatform platform;
    platform.AddFile(kApp + u"a.ocx");
    if (!GetParam().folder.empty()) platform.systemDirectory = GetParam().folder;
    platform.systemDirectoryCount = GetParam().count;

    const auto loaded = Load(platform);

    EXPECT_EQ(loaded.endedWith, kExitRefused);
    // An empty folder with a backslash added would be the root of the current drive, and
    // components would be copied there.
    EXPECT_NE(loaded.strSysDir, u"\\");
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_THAT(Narrow(platform.messageBoxes[0].text), HasSubstr("system folder could not be determined"));
    EXPECT_EQ(platform.messageBoxes[0].style, 16u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    // The stop comes before any search for components, although one is present.
    EXPECT_EQ(platform.CallCount("FirstMatchingFile"), 0);
}

// A count of 0 is how the system call reports failure. 255 is refused even with an ordinary
// folder, while a folder of 254 characters is accepted in a later test, so the limit lies exactly
// between the two.
INSTANTIATE_TEST_SUITE_P(Cases, SystemFolderFailure,
                         ::testing::Values(SystemFolderCase{"call_failed", {}, 0u},
                                           SystemFolderCase{"path_too_long", Text(300, u'x'), std::nullopt},
                                           SystemFolderCase{"count_of_255", Text(), 255u}),
                         [](const auto& info) { return std::string(info.param.what); });

// The count is in ANSI bytes: in a double-byte code page a folder with
// CJK characters counts more bytes than it has characters.
TEST(FormLoad, SystemFolderEndsAtItsNulWhenTheCountIsLonger) {
    FakePlatform platform;
    platform.AddFile(kApp + u"a.ocx");
    platform.systemDirectory = u"C:\\\u65E5\u672C\\system32";
    // The path has 14 characters, but the two Japanese ones take two bytes each, which makes 16.
    // Taking 16 characters would leave two NULs in front of the backslash, and every path built on
    // it would be cut short there.
    platform.systemDirectoryCount = 16;
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith);
    EXPECT_EQ(loaded.strSysDir, u"C:\\\u65E5\u672C\\system32\\");
}

TEST(FormLoad, SystemFolderOfMaximalLengthIsKept) {
    FakePlatform platform;
    platform.AddFile(kApp + u"a.ocx");
    platform.systemDirectory = u"C:\\" + Text(251, u's');  // 254 characters, the longest that fits
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith);
    // The backslash is added after the length check, so the result may have 255 characters.
    EXPECT_EQ(loaded.strSysDir, platform.systemDirectory + u"\\");
}

Text NumberedName(int i) {
    char name[16];
    // Five digits with leading zeros make the order by name the order by number. The name takes 10
    // characters and its NUL, which fits the 16 bytes for every number used here.
    std::snprintf(name, sizeof name, "c%05d.ocx", i);
    return Text(name, name + std::char_traits<char>::length(name));
}

// 32767 files are the most the list takes, which is also the largest 16-bit signed number. The
// last entry must be ticked as well, so the loop over the entries has to reach index 32766 and
// then stop.
TEST(FormLoad, FullListOfTheLargestSizeIsKept) {
    FakePlatform platform;
    for (int i = 0; i < kMaxEntries; ++i) platform.AddFile(kApp + NumberedName(i));
    const auto loaded = Load(platform);
    EXPECT_FALSE(loaded.endedWith);
    EXPECT_EQ(platform.list.entries.size(), static_cast<std::size_t>(kMaxEntries));
    EXPECT_TRUE(platform.list.entries.back().ticked);
    EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST(FormLoad, MoreFilesThanTheListHoldsStopWithTheirNumber) {
    FakePlatform platform;
    // Two too many, not one: the message must give the real number, 32769, so counting has to go
    // on after the limit is passed and can't stop at the first file that doesn't fit.
    for (int i = 0; i < kMaxEntries + 2; ++i) platform.AddFile(kApp + NumberedName(i));
    const auto loaded = Load(platform);
    EXPECT_EQ(loaded.endedWith, kExitRefused);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    const std::string text = Narrow(platform.messageBoxes[0].text);
    EXPECT_THAT(text, HasSubstr("32769"));
    EXPECT_THAT(text, HasSubstr("32767"));
    EXPECT_EQ(platform.messageBoxes[0].style, 16u);
    EXPECT_EQ(platform.messageBoxes[0].title, u"Pelnor");
    // The list is refused as a whole; the entries that would have fitted are not ticked for use.
    EXPECT_EQ(platform.CallCount("SetEntryTicked"), 0);
}

}  // namespace
}  // namespace pelnor
