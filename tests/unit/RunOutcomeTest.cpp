// What a registration run leaves in the system folder and what it tells the
// user: copies taken back, causes of load failures, older versions kept and
// the advice on missing rights.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "RunHelpers.h"

namespace pelnor {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::BuildPe;
using testing::Click;
using testing::FakePlatform;
using testing::GoodComponent;
using testing::kApp;
using testing::kSys;
using testing::Narrow;
using testing::PeLayout;
using testing::Prepare;

// Compared character for character with the message box, so it must follow the program's text
// exactly, spelling and spacing included.
const std::string kSuccess = "All selected OCX Components were Registered successfuly. That's it ... closing!";
const std::string kAdvice =
    "Windows did not let Pelnor write to the system folder. Start Pelnor again with \"Run as administrator\".";

// Carries a version, which the component delivered by Prepare lacks. The bytes therefore differ,
// and a comparison tells a file that was kept from a fresh copy. As the delivered one has no
// version to compare, no note on a kept file is added to the message either.
const std::vector<std::uint8_t> kOlderThere = GoodComponent(FileVersion{{1, 0, 0, 0}});

// Gives an empty string when no box was shown, so that a test fails on its comparison instead of
// reading the last element of an empty list.
std::string Shown(const FakePlatform& platform) {
    return platform.messageBoxes.empty() ? std::string() : Narrow(platform.messageBoxes.back().text);
}

// bad.ocx's server ends with `code`, good.ocx's with 0.
void BadEndsWith(FakePlatform& platform, std::optional<std::uint32_t> code) {
    // The code is captured by value because the platform calls the function after this helper has
    // returned. An empty code stands for a server that does not end within the wait.
    platform.programExitCode = [code](const Text& line) {
        return line.find(u"bad.ocx") != Text::npos ? code : std::optional<std::uint32_t>(0);
    };
}

// --- The take-back rule ---------------------------------------------------

// NotStartedInTheWait: the start fails after StartProgram has returned, as a
// start done in the background does.
enum class Outcome { Registered, NonZeroCode, NotStarted, NotStartedInTheWait, TimedOut, RemovalFailed };

// One row of the rule; what also becomes the name of the test, so it must be unique and hold only
// letters, digits and underscores.
struct TakeBackCase {
    const char* what;
    bool presentBefore;
    Outcome outcome;
    bool fileAfterwards;   // bad.ocx is in the system folder after the run
    int removals;          // DeleteFileAt calls
    std::string reason;    // empty: registered
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in its output
    // instead of the bytes of the struct.
    friend void PrintTo(const TakeBackCase& c, std::ostream* os) { *os << c.what; }
};

class TakeBack : public ::testing::TestWithParam<TakeBackCase> {};

// A failed component is removed only if this run copied it and its server is no longer running.
// The second component shows that one failure neither stops the run nor touches the copy of
// another.
TEST_P(TakeBack, RemovesOnlyThisRunsCopyOfAFailedComponent) {
    const auto& c = GetParam();
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    if (c.presentBefore) platform.AddFileBytes(kSys + u"bad.ocx", kOlderThere);
    switch (c.outcome) {
        case Outcome::Registered: break;
        case Outcome::NonZeroCode: BadEndsWith(platform, 5); break;
        // The 1 picks the first start, which is that of bad.ocx because it comes first in the
        // list; good.ocx then starts normally.
        case Outcome::NotStarted: platform.Fail("StartProgram", 1, 2, u"The system cannot find the file specified."); break;
        case Outcome::NotStartedInTheWait:
            platform.startFailsInTheWait = true;
            platform.Fail("StartProgram", 1, 2, u"The system cannot find the file specified.");
            break;
        case Outcome::TimedOut: BadEndsWith(platform, std::nullopt); break;
        case Outcome::RemovalFailed:
            // The exit code is needed to make the run try the removal at all. When the file was
            // there before, no removal is tried and the prepared error never shows.
            BadEndsWith(platform, 5);
            platform.Fail("DeleteFileAt", 0, 32, u"The process cannot access the file because it is being used by another process.");
            break;
    }

    // Click gives nothing when the handler returns without ending the program, and that equals
    // neither number, so this also checks that the run ends the program: with 0 if all were
    // registered, with 1 if one failed.
    EXPECT_EQ(Click(platform), c.reason.empty() ? 0 : 1);

    EXPECT_EQ(platform.HasFile(kSys + u"bad.ocx"), c.fileAfterwards);
    if (c.fileAfterwards) {
        // Presence alone would not do: a file that was there must still have its old bytes, not
        // those of the delivered one.
        EXPECT_EQ(platform.FileBytes(kSys + u"bad.ocx"), c.presentBefore ? kOlderThere : GoodComponent());
    }
    EXPECT_EQ(platform.CallCount("DeleteFileAt"), c.removals);
    EXPECT_EQ(platform.FileBytes(kSys + u"good.ocx"), GoodComponent());
    if (c.reason.empty()) {
        EXPECT_EQ(Shown(platform), kSuccess);
    } else {
        EXPECT_EQ(Shown(platform), "1 of 2 selected OCX Components could not be registered:\nbad.ocx: " + c.reason);
    }
}

// Click is called with its default timeout, kServerTimeoutMs, which the message gives as 120
// seconds.
const std::string kTimedOut = "its registration server did not end within 120 seconds and is still running";
const std::string kNotStarted = "its registration server could not be started: The system cannot find the file specified.";
const std::string kCode5 = "its DllRegisterServer reported a failure (exit code 5)";

// Each of the six outcomes is run with the file absent and present. Only absent files see a
// removal, and not after a timeout, as the server may still hold the copy. The extra sentence
// about the copy appears only where this run made one: absent_timed_out has it, present_timed_out
// does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeBack,
    ::testing::Values(
        TakeBackCase{"absent_registered", false, Outcome::Registered, true, 0, ""},
        TakeBackCase{"absent_non_zero_code", false, Outcome::NonZeroCode, false, 1, kCode5},
        TakeBackCase{"absent_not_started", false, Outcome::NotStarted, false, 1, kNotStarted},
        TakeBackCase{"absent_not_started_in_the_wait", false, Outcome::NotStartedInTheWait, false, 1, kNotStarted},
        TakeBackCase{"absent_timed_out", false, Outcome::TimedOut, true, 0,
                     kTimedOut + "; its copy stays in the system folder, as the server may still be using it"},
        TakeBackCase{"absent_removal_failed", false, Outcome::RemovalFailed, true, 1,
                     kCode5 + "; its copy could not be removed from the system folder: The process cannot access "
                              "the file because it is being used by another process."},
        TakeBackCase{"present_registered", true, Outcome::Registered, true, 0, ""},
        TakeBackCase{"present_non_zero_code", true, Outcome::NonZeroCode, true, 0, kCode5},
        TakeBackCase{"present_not_started", true, Outcome::NotStarted, true, 0, kNotStarted},
        TakeBackCase{"present_not_started_in_the_wait", true, Outcome::NotStartedInTheWait, true, 0, kNotStarted},
        TakeBackCase{"present_timed_out", true, Outcome::TimedOut, true, 0, kTimedOut},
        TakeBackCase{"present_removal_would_fail", true, Outcome::RemovalFailed, true, 0, kCode5}),
    [](const auto& info) { return std::string(info.param.what); });

// --- The check before the copy ---------------------------------------------

struct CheckCase {
    const char* what;
    // Runs after Prepare, so that it can replace, remove or block the good component that Prepare
    // delivered.
    std::function<void(FakePlatform&)> deliver;  // replaces OCX\bad.ocx
    std::string reason;
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }
};

class DeliveredFileCheck : public ::testing::TestWithParam<CheckCase> {};

// A delivered file that fails the check is neither copied nor given to a server, while the next
// component goes through as usual. The single copy and the single started program belong to
// good.ocx.
TEST_P(DeliveredFileCheck, KeepsAFileThatCannotWorkOutOfTheSystemFolder) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    GetParam().deliver(platform);

    EXPECT_EQ(Click(platform), 1);

    EXPECT_FALSE(platform.HasFile(kSys + u"bad.ocx"));
    EXPECT_EQ(platform.CallCount("CopyFileTo"), 1);  // good.ocx alone
    // Has to stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_THAT(Narrow(platform.startedPrograms[0].commandLine), HasSubstr("good.ocx"));
    EXPECT_EQ(Shown(platform), "1 of 2 selected OCX Components could not be registered:\nbad.ocx: " + GetParam().reason);
    // Prepare adds the entries in the order of the names, so the first is bad.ocx. The run appends
    // the result to the entry's text.
    EXPECT_EQ(platform.list.entries[0].text, u"bad.ocx\t Failed");
}

// Changes one thing in the default layout, so that the expected reason can be traced to it. The
// change is captured by value because it is kept in the table and used long after this call.
auto Deliver(std::function<void(PeLayout&)> change) {
    return [change](FakePlatform& p) {
        PeLayout layout;
        change(layout);
        p.AddFileBytes(kApp + u"OCX\\bad.ocx", BuildPe(layout).bytes);
    };
}

// The rows cover the processor, the file format, the entry point, the kind of image, the size of
// the tables and the read itself. A read that fails with error 3, path not found, is reported like
// a missing file; another read error passes on the system's own text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveredFileCheck,
    ::testing::Values(
        CheckCase{"arm64", Deliver([](PeLayout& s) { s.machine = 0xAA64; }),
                  "is an ARM64 component; only x86 and x64 components can be registered"},
        CheckCase{"arm32", Deliver([](PeLayout& s) { s.machine = 0x01C4; }),
                  "is built for another processor; only x86 and x64 components can be registered"},
        CheckCase{"text", [](FakePlatform& p) { p.AddFile(kApp + u"OCX\\bad.ocx", u"just text\r\n"); },
                  "is not a Windows component file"},
        CheckCase{"no_entry_point", Deliver([](PeLayout& s) { s.exports = {"DllGetClassObject"}; }),
                  "has no DllRegisterServer entry point"},
        CheckCase{"exe", Deliver([](PeLayout& s) { s.characteristics = 0x0102; }), "is a program, not a component"},
        CheckCase{"imports_sharing_one_long_name",
                  Deliver([](PeLayout& s) {
                      s.imports = {std::string(70000, 'a')};
                      // The repeated entries make the names to be read add up to many times the
                      // 70000 characters that the long name has on its own, so the import table is
                      // refused although it names a single module.
                      s.repeatLastImport = 10;
                  }),
                  "has import or export tables too large to be read"},
        // The first read is the look for a build in OCX\x64\.
        CheckCase{"unreadable", [](FakePlatform& p) { p.Fail("ReadFileBytes", 2); },
                  "the delivered file could not be read: Access is denied."},
        // Named by its path beside Pelnor, where the user looks for it.
        CheckCase{"missing", [](FakePlatform& p) { p.RemoveFile(kApp + u"OCX\\bad.ocx"); },
                  "OCX\\bad.ocx was not found"},
        CheckCase{"no_ocx_folder",
                  [](FakePlatform& p) { p.Fail("ReadFileBytes", 2, 3, u"The system cannot find the path specified."); },
                  "OCX\\bad.ocx was not found"}),
    [](const auto& info) { return std::string(info.param.what); });

// Tests of the table run under the prefix Cases, so a plain TEST can use the same suite name
// beside them.
TEST(DeliveredFileCheck, AFileAlreadyThereIsLeftToTheServer) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    // This file would be refused if it had to be copied. As the system folder already has one of
    // that name, no copy is due and the run still succeeds.
    platform.AddFile(kApp + u"OCX\\a.ocx", u"not a component");
    platform.AddFileBytes(kSys + u"a.ocx", GoodComponent());
    EXPECT_EQ(Click(platform), 0);
    // The look into OCX\x64\, the delivered file for the folder it would go
    // to, and the file there for its version, after the server.
    EXPECT_EQ(platform.CallCount("ReadFileBytes"), 3);
    EXPECT_EQ(platform.startedPrograms.size(), 1u);
}

// Covers the gap between the check and the copy: the check reads a good file, but the bytes that
// reach the copy are others. They must be noticed there, and nothing of them may stay in the
// system folder.
TEST(DeliveredFileCheck, AFileSwappedAfterItsCheckIsNotCopied) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    // A writer puts a 64-bit image in place of the checked file before the copy.
    PeLayout wide;
    // x64 components can be registered as such, so the reason expected below has to come from the
    // change and not from a refusal of the processor.
    wide.machine = 0x8664;
    bool swapped = false;
    platform.beforeCall = [&](const std::string& operation) {
        // The hook sees other operations too, so it waits for a copy. The first is that of
        // bad.ocx, and the flag keeps the later copy of good.ocx from setting off the swap again.
        if (operation != "CopyFileTo" || swapped) return;
        swapped = true;
        platform.AddFileBytes(kApp + u"OCX\\bad.ocx", BuildPe(wide).bytes);
    };

    EXPECT_EQ(Click(platform), 1);

    EXPECT_FALSE(platform.HasFile(kSys + u"bad.ocx"));
    EXPECT_EQ(platform.FileBytes(kSys + u"good.ocx"), GoodComponent());
    EXPECT_THAT(Shown(platform), HasSubstr("bad.ocx: the copy into the system folder failed: the delivered file "
                                           "changed after it was checked"));
}

// Having made a copy does not entitle the run to delete whatever now bears its name. The removal
// has to recognise that the content is no longer its own and report that the file stays.
TEST(TakeBack, LeavesAFileThatTookTheCopysPlace) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    // Another program puts its own read-only file in place of the fresh copy,
    // and the server, given that file, fails.
    const std::vector<std::uint8_t> theirs = GoodComponent(FileVersion{{9, 0, 0, 0}});
    constexpr std::uint32_t kReadOnly = 0x01;
    platform.programExitCode = [&](const Text& line) -> std::optional<std::uint32_t> {
        if (line.find(u"bad.ocx") == Text::npos) return 0;
        // Swaps only once, even if the exit code is asked for again, so the foreign file is not
        // put in place a second time.
        if (platform.FileBytes(kSys + u"bad.ocx") != theirs) {
            platform.RemoveFile(kSys + u"bad.ocx");
            platform.AddFileBytes(kSys + u"bad.ocx", theirs, kReadOnly);
        }
        // Any failure would lead to the take-back; 5 gives the reason text that is expected below.
        return 5;
    };

    EXPECT_EQ(Click(platform), 1);

    EXPECT_EQ(platform.FileBytes(kSys + u"bad.ocx"), theirs);
    // The attribute must survive as well: a removal that cleared read-only before it looked at the
    // content would leave the bytes intact and still have changed a foreign file.
    EXPECT_EQ(platform.FileAttributes(kSys + u"bad.ocx"), kReadOnly);
    EXPECT_EQ(Shown(platform), "1 of 2 selected OCX Components could not be registered:\nbad.ocx: " + kCode5 +
                                   "; its copy could not be removed from the system folder: another file has taken "
                                   "its place, which stays");
}

// --- The cause of a load failure ---------------------------------------------

struct LoadCase {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    std::string reason;
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }
};

class LoadFailure : public ::testing::TestWithParam<LoadCase> {};

// Exit code 3 says only that the file could not be loaded. The run then examines the file in the
// system folder and names what it finds: the wrong processor, no component at all, or imports that
// are missing.
TEST_P(LoadFailure, NamesItsCause) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    GetParam().arrange(platform);
    // Set for every row, also where the copy fails. There the server still runs and ends with 3,
    // but the earlier copy error must remain the reason.
    BadEndsWith(platform, 3);

    EXPECT_EQ(Click(platform), 1);

    EXPECT_EQ(Shown(platform), "1 of 2 selected OCX Components could not be registered:\nbad.ocx: " + GetParam().reason);
}

// Replaces the delivered file, so the run copies it and then examines its own copy. The names are
// captured by value, as the table outlives the call.
auto Importing(std::vector<std::string> imports) {
    return [imports](FakePlatform& p) {
        PeLayout layout;
        layout.imports = imports;
        p.AddFileBytes(kApp + u"OCX\\bad.ocx", BuildPe(layout).bytes);
    };
}

// Puts the file straight into the system folder, so the run makes no copy and examines a file that
// was there before.
auto Present(std::function<void(PeLayout&)> change) {
    return [change](FakePlatform& p) {
        PeLayout layout;
        change(layout);
        p.AddFileBytes(kSys + u"bad.ocx", BuildPe(layout).bytes);
    };
}

// The plain reason, used when no cause could be established. Rows that expect it show that the run
// does not blame an import without proof.
const std::string kNotLoaded = "the file could not be loaded (exit code 3)";

// An import counts as missing only when it is found in neither the system folder nor the Windows
// folder, whatever the case of its letters. Names of API sets are not reported, as they need not
// exist as files, and neither are names with a path or a wildcard. Several missing names are
// joined with commas and a final and.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailure,
    ::testing::Values(
        LoadCase{"every_import_there", Importing({"KERNEL32.dll", "OLE32.DLL"}), kNotLoaded},
        LoadCase{"one_missing", Importing({"KERNEL32.dll", "abc.dll"}), "needs abc.dll, which is not on this system"},
        LoadCase{"two_missing", Importing({"abc.dll", "kernel32.dll", "def.dll"}),
                 "needs abc.dll and def.dll, which are not on this system"},
        LoadCase{"three_missing", Importing({"a.dll", "b.dll", "c.dll"}),
                 "needs a.dll, b.dll and c.dll, which are not on this system"},
        LoadCase{"found_in_the_windows_folder",
                 [](FakePlatform& p) {
                     Importing({"abc.dll"})(p);
                     // The system folder is searched first and has no such file, so this row
                     // passes only if the Windows folder is searched too.
                     p.AddFile(u"C:\\WINDOWS\\ABC.DLL", u"dll");
                 },
                 kNotLoaded},
        LoadCase{"hidden_system_file_counts",
                 [](FakePlatform& p) {
                     Importing({"abc.dll"})(p);
                     p.AddFile(kSys + u"abc.dll", u"dll", kAttributeHidden | kAttributeSystem);
                 },
                 kNotLoaded},
        LoadCase{"api_sets_are_never_missing", Importing({"api-ms-win-core-x-l1-1-0.dll", "EXT-MS-win-y.dll"}),
                 kNotLoaded},
        LoadCase{"windows_folder_unknown",
                 [](FakePlatform& p) {
                     Importing({"abc.dll"})(p);
                     // Without the path of the Windows folder the system folder decides alone, and
                     // the import is still named. That differs from a lookup that fails, which
                     // leaves the question open.
                     p.Fail("GetWindowsFolder");
                 },
                 "needs abc.dll, which is not on this system"},
        // A lookup that fails is no proof of absence, in either folder. The
        // first two listings are the entries' presence tests.
        LoadCase{"lookup_fails_in_the_system_folder",
                 [](FakePlatform& p) {
                     Importing({"abc.dll"})(p);
                     p.Fail("FirstMatchingFile", 3);
                 },
                 kNotLoaded},
        LoadCase{"lookup_fails_in_the_windows_folder",
                 [](FakePlatform& p) {
                     Importing({"abc.dll"})(p);
                     // Call 3 looks in the system folder and finds nothing, so call 4 is the one
                     // in the Windows folder.
                     p.Fail("FirstMatchingFile", 4);
                 },
                 kNotLoaded},
        LoadCase{"name_that_is_no_file_name", Importing({"..\\x.dll", "*.dll"}), kNotLoaded},
        LoadCase{"present_wide64", Present([](PeLayout& s) { s.machine = 0x8664; }),
                 "the file of that name in the 32-bit system folder is a 64-bit component"},
        LoadCase{"present_text", [](FakePlatform& p) { p.AddFile(kSys + u"bad.ocx", u"text"); },
                 "is not a Windows component file"},
        // Readable, its missing import would be named: the plain reason
        // shows that the file that could not be read was not diagnosed.
        LoadCase{"present_file_unreadable",
                 [](FakePlatform& p) {
                     Present([](PeLayout& s) { s.imports = {"abc.dll"}; })(p);
                     // The first four are both entries' looks into OCX\x64\ and their checks.
                     p.Fail("ReadFileBytes", 5);
                 },
                 kNotLoaded},
        LoadCase{"present_file_readable",
                 Present([](PeLayout& s) { s.imports = {"abc.dll"}; }),
                 "needs abc.dll, which is not on this system"},
        LoadCase{"copy_failure_stays_the_reason",
                 [](FakePlatform& p) { p.Fail("CopyFileTo", 1, 112, u"There is not enough space on the disk."); },
                 "the copy into the system folder failed: There is not enough space on the disk."}),
    [](const auto& info) { return std::string(info.param.what); });

// The answer for an import is kept for the whole run. Three components share one missing import,
// so a lookup for each would make 3 + 6 = 9 listings instead of 5.
TEST(LoadFailure, EachImportIsLookedUpOnceForManyComponents) {
    FakePlatform platform;
    Prepare(platform, {u"bad1.ocx", u"bad2.ocx", u"bad3.ocx"});
    PeLayout layout;
    layout.imports = {"abc.dll"};
    for (const Text name : {u"bad1.ocx", u"bad2.ocx", u"bad3.ocx"}) {
        platform.AddFileBytes(kApp + u"OCX\\" + name, BuildPe(layout).bytes);
    }
    platform.programExitCode = [](const Text&) { return std::optional<std::uint32_t>(3); };
    EXPECT_EQ(Click(platform), 1);
    // Three presence tests, then abc.dll in the system and the Windows folder.
    EXPECT_EQ(platform.CallCount("FirstMatchingFile"), 3 + 2);
    // The last component must get the cause as well, although its import was not looked up again.
    EXPECT_THAT(Shown(platform), HasSubstr("bad3.ocx: needs abc.dll, which is not on this system"));
}

// --- An older version kept -------------------------------------------------

struct KeptCase {
    const char* what;
    std::optional<std::vector<std::uint8_t>> there;      // nothing: absent
    std::optional<std::vector<std::uint8_t>> delivered;  // nothing: absent
    std::string message;
    friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.what; }
};

class KeptVersion : public ::testing::TestWithParam<KeptCase> {};

// Starts with a.ocx in neither place and then adds the files that the row names, which allows each
// combination of there and delivered. z.ocx is registered as usual beside it. A kept file is no
// failure: the exit status stays 0 and the box keeps its style.
TEST_P(KeptVersion, IsReportedAfterTheSuccessText) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx", u"z.ocx"});
    platform.RemoveFile(kApp + u"OCX\\a.ocx");
    if (GetParam().there) platform.AddFileBytes(kSys + u"a.ocx", *GetParam().there);
    if (GetParam().delivered) platform.AddFileBytes(kApp + u"OCX\\a.ocx", *GetParam().delivered);

    EXPECT_EQ(Click(platform), 0);

    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].style, 64u);
    EXPECT_EQ(Narrow(platform.messageBoxes[0].text), GetParam().message);
    if (GetParam().there) {
        // Whatever the versions are, a file that was there is not replaced, not even by a newer
        // one.
        EXPECT_EQ(platform.FileBytes(kSys + u"a.ocx"), *GetParam().there);
    }
}

const auto kV1 = GoodComponent(FileVersion{{1, 0, 0, 0}});
const auto kV2 = GoodComponent(FileVersion{{2, 0, 0, 0}});
// Must stand below kSuccess, because strings of this kind are built in the order of their
// definitions when the program starts.
const std::string kKeptV1 = kSuccess + "\n\nKept in the system folder, because a file of that name was already there:\n"
                                       "a.ocx: version 1.0.0.0 there, 2.0.0.0 delivered";

// The note needs both versions and a delivered one that is higher. With equal versions, a newer
// file in place, or one version unknown, the plain success text stays. If nothing was there the
// file is copied, so nothing was kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptVersion,
    ::testing::Values(KeptCase{"older_there", kV1, kV2, kKeptV1},
                      KeptCase{"equal", kV2, kV2, kSuccess},
                      KeptCase{"newer_there", kV2, kV1, kSuccess},
                      KeptCase{"none_there", GoodComponent(), kV2, kSuccess},
                      KeptCase{"none_delivered", kV1, GoodComponent(), kSuccess},
                      KeptCase{"nothing_delivered", kV1, std::nullopt, kSuccess},
                      KeptCase{"copied_not_kept", std::nullopt, kV2, kSuccess}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(KeptVersion, AFailedOneIsNotCountedAsKept) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"good.ocx"});
    platform.AddFileBytes(kSys + u"bad.ocx", kV1);
    platform.AddFileBytes(kApp + u"OCX\\bad.ocx", kV2);
    BadEndsWith(platform, 5);
    EXPECT_EQ(Click(platform), 1);
    EXPECT_THAT(Shown(platform), Not(HasSubstr("Kept in the system folder")));
}

// Fixes the order of a mixed message: the failures first, then a blank line, then the kept files.
// The heading counts only bad.ocx, so old.ocx is registered although its older version stays.
TEST(KeptVersion, FollowsTheFailuresInAWarning) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"old.ocx"});
    platform.AddFileBytes(kSys + u"old.ocx", kV1);
    platform.AddFileBytes(kApp + u"OCX\\old.ocx", kV2);
    BadEndsWith(platform, 4);
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(Shown(platform),
              "1 of 2 selected OCX Components could not be registered:\n"
              "bad.ocx: the file has no DllRegisterServer entry point (exit code 4)\n\n"
              "Kept in the system folder, because a file of that name was already there:\n"
              "old.ocx: version 1.0.0.0 there, 2.0.0.0 delivered");
}

// --- The advice on missing rights --------------------------------------------

struct RightsCase {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    bool advice;
    friend void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.what; }
};

class RightsAdvice : public ::testing::TestWithParam<RightsCase> {};

// Two components besides good.ocx are there so that more than one can be refused in a run.
TEST_P(RightsAdvice, EndsTheWarningWhenAWriteWasRefused) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx", u"other.ocx", u"good.ocx"});
    GetParam().arrange(platform);

    EXPECT_EQ(Click(platform), 1);

    const std::string shown = Shown(platform);
    if (GetParam().advice) {
        EXPECT_THAT(shown, EndsWith("\n\n" + kAdvice));
        // The first and the last position agree only if the text occurs once, so two refused
        // components must not bring the advice twice.
        EXPECT_EQ(shown.find(kAdvice), shown.rfind(kAdvice)) << "said more than once";
    } else {
        EXPECT_THAT(shown, Not(HasSubstr("Run as administrator")));
    }
}

// The second argument of 0 names no particular call, unlike the 1 or 2 used where a single call is
// to fail.
auto CopyFails(std::uint32_t code) {
    return [code](FakePlatform& p) { p.Fail("CopyFileTo", 0, code, u"Refused."); };
}

// Ends every server except that of good.ocx with the code. An empty elevated means that the run
// cannot find out whether it is elevated.
auto Code5(std::optional<bool> elevated, std::uint32_t code = 5) {
    return [elevated, code](FakePlatform& p) {
        p.elevated = elevated;
        p.programExitCode = [code](const Text& line) {
            return std::optional<std::uint32_t>(line.find(u"good.ocx") != Text::npos ? 0 : code);
        };
    };
}

// A copy refused with code 5 or 1314 brings the advice by itself, while a full disk does not. A
// server's code 5 can have other causes, so it counts only when the process is known not to be
// elevated; if that is unknown, nothing is advised.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsAdvice,
    ::testing::Values(RightsCase{"copy_access_denied", CopyFails(5), true},
                      RightsCase{"copy_privilege_not_held", CopyFails(1314), true},
                      RightsCase{"copy_disk_full", CopyFails(112), false},
                      RightsCase{"registration_refused_not_elevated", Code5(false), true},
                      RightsCase{"registration_refused_elevated", Code5(true), false},
                      RightsCase{"registration_refused_elevation_unknown", Code5(std::nullopt), false},
                      RightsCase{"other_code_not_elevated", Code5(false, 4), false}),
    [](const auto& info) { return std::string(info.param.what); });

// Code 4 means a missing entry point, which more rights would not cure, so the question of
// elevation is not even put to the system.
TEST(RightsAdvice, ElevationIsAskedOnlyWhenARegistrationWasRefused) {
    FakePlatform platform;
    Prepare(platform, {u"bad.ocx"});
    BadEndsWith(platform, 4);
    EXPECT_EQ(Click(platform), 1);
    EXPECT_EQ(platform.CallCount("IsProcessElevated"), 0);
}

// --- The cut of a long warning ----------------------------------------------

struct ScreenCase {
    const char* what;
    std::optional<std::int32_t> capacity;  // nothing: the screen cannot be measured
    std::size_t shown;
    friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.what; }
};

class ScreenRoom : public ::testing::TestWithParam<ScreenCase> {};

// Thirty failures are more than any row shows, so the list is cut each time. The capacity of the
// screen decides where.
TEST_P(ScreenRoom, DecidesHowManyFailuresAreShown) {
    FakePlatform platform;
    std::vector<Text> names;
    for (int i = 0; i < 30; ++i) {
        Text name = u"xx.ocx";  // aa.ocx ... cj.ocx
        // The tens give the first letter and the units the second, so 0 becomes aa, 12 becomes bc
        // and 29 becomes cj. The names are all different.
        name[0] = static_cast<char16_t>(u'a' + i / 10);
        name[1] = static_cast<char16_t>(u'a' + i % 10);
        names.push_back(name);
    }
    Prepare(platform, names);
    // Every server ends with 4, whose reason fits on one line, so lines can be counted as
    // failures.
    platform.programExitCode = [](const Text&) { return std::optional<std::uint32_t>(4); };
    if (GetParam().capacity) {
        platform.messageLineCapacity = *GetParam().capacity;
    } else {
        platform.Fail("GetMessageLineCapacity");
    }

    EXPECT_EQ(Click(platform), 1);

    const std::string shown = Shown(platform);
    // The heading and each failure shown end with a line break and the closing line has none. With
    // 20 shown that makes 21 breaks, followed by the words for the 10 left out.
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')), GetParam().shown + 1);
    EXPECT_THAT(shown, EndsWith("? and " + std::to_string(30 - GetParam().shown) + " more."));
}

// A capacity of 80 would have room for all 30, yet 20 are shown, so a tall screen does not raise
// the number further. A capacity of 23 brings it down to 10. If the screen cannot be measured, the
// warning still appears, with 20.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenRoom,
                         ::testing::Values(ScreenCase{"tall_screen", 80, 20}, ScreenCase{"small_screen", 23, 10},
                                           ScreenCase{"unmeasured_screen", std::nullopt, 20}),
                         [](const auto& info) { return std::string(info.param.what); });

// The success text has no list to cut, so the run must not ask for the capacity.
TEST(ScreenRoom, IsNotMeasuredForAPlainSuccess) {
    FakePlatform platform;
    Prepare(platform, {u"a.ocx"});
    EXPECT_EQ(Click(platform), 0);
    EXPECT_EQ(platform.CallCount("GetMessageLineCapacity"), 0);
}

}  // namespace
}  // namespace pelnor
