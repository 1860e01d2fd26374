/*
 * Pins the exact text and bytes that the run's log takes, from the UTF-8 encoding through the
 * timed line and the sentence for one component to whole runs of RunLog. The first tests feed
 * tables of input straight to the formatting functions. The RunLog tests put a string in place of
 * the file and a stopped clock in place of the system's, so that complete lines can be compared.
 * That string and the failure flag belong to the test body and must outlive the log, which reaches
 * them by reference.
 */
#include "registration/RunLog.h"

#include <gtest/gtest.h>

#include "FakePlatform.h"

namespace pelnor {
namespace {

using testing::Narrow;

// The first four rows take one to four bytes: U+00E9 lies above 0x7F and takes two, U+20AC lies
// above 0x7FF and takes three, and U+1F600 is a surrogate pair that must be joined into one
// sequence of four. A surrogate without its partner becomes U+FFFD, and the letter after it must
// survive instead of being taken for the second half.
TEST(Utf8, EncodesEveryLength) {
    const struct {
        Text text;
        // A hex escape runs on over every hex digit that follows, so a literal has to be split
        // where a letter such as a comes next.
        std::string bytes;
    } cases[] = {
        {u"Gauge.ocx", "Gauge.ocx"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        // A lone surrogate, either half.
        {Text(1, char16_t(0xD83D)) + u"a", "\xEF\xBF\xBD" "a"},
        {Text(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(Utf8(row.text), row.bytes);
    }
}

TEST(LogLine, StartsWithTheLocalTimeAndEndsTheLine) {
    const struct {
        // The last field is the offset from UTC in minutes, the one before it the milliseconds.
        // The offset's sign is written apart from its size: -330 is 5 hours and 30 minutes behind,
        // so -05:30. Milliseconds are padded to three digits, 7 becoming 007.
        LocalTime time;
        std::string line;
    } cases[] = {
        {{2027, 1, 3, 10, 4, 31, 123, 60}, "2027-01-03T10:04:31.123+01:00 x\r\n"},
        {{2027, 12, 31, 23, 59, 59, 7, 0}, "2027-12-31T23:59:59.007+00:00 x\r\n"},
        {{2027, 6, 1, 0, 0, 0, 0, -330}, "2027-06-01T00:00:00.000-05:30 x\r\n"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(LogLine(row.time, u"x"), row.line);
    }
    // A system message's own line break must not start a line without a time.
    EXPECT_EQ(LogLine({2027, 1, 3, 10, 4, 31, 123, 0}, u"a: Access is denied.\r\n"),
              "2027-01-03T10:04:31.123+00:00 a: Access is denied.\r\n");
    // A break inside the text becomes one space for each of its two characters, hence two spaces,
    // while the break at the end of the message above is dropped and leaves no spaces.
    EXPECT_EQ(LogLine({2027, 1, 3, 10, 4, 31, 123, 0}, u"a\r\nb"), "2027-01-03T10:04:31.123+00:00 a  b\r\n");
}

// A record; the build and its folder as for a component of one build.
ComponentRecord Rec(Text name, CopyDone copy, Text notCopiedWhy, ServerDone server, std::uint32_t exitCode,
                    std::uint64_t serverMs, std::optional<Text> failure, Text build = {},
                    Text folder = u"the system folder") {
    return ComponentRecord{std::move(name), copy, std::move(notCopiedWhy), server, exitCode, serverMs,
                           std::move(failure), std::move(build), std::move(folder)};
}

// An event has three parts joined by semicolons: the copy, the server, the outcome. The time is
// given in seconds with three decimals, so 40 ms must read 0.040 and 12034 ms 12.034. The exit
// code appears only for a server that ended, and the time only for one that ended or is still
// running. A record without a failure text ends in Done.
TEST(ComponentEvent, SaysWhatWasDoneTheServerAndTheOutcome) {
    const struct {
        ComponentRecord record;
        Text event;
    } cases[] = {
        {Rec(u"Gauge.ocx", CopyDone::Copied, {}, ServerDone::Ended, 0, 251, std::nullopt),
         u"Gauge.ocx: copied into the system folder; its registration server ended with exit code 0 after 0.251 s; "
         u"Done"},
        {Rec(u"Old.ocx", CopyDone::AlreadyThere, {}, ServerDone::Ended, 0, 12034, std::nullopt),
         u"Old.ocx: already in the system folder; its registration server ended with exit code 0 after 12.034 s; "
         u"Done"},
        {Rec(u"Bad.ocx", CopyDone::TakenBack, {}, ServerDone::Ended, 5, 40,
          Text(u"its DllRegisterServer reported a failure (exit code 5)")),
         u"Bad.ocx: copied into the system folder and removed again; its registration server ended with exit code 5 "
         u"after 0.040 s; Failed: its DllRegisterServer reported a failure (exit code 5)"},
        {Rec(u"Missing.ocx", CopyDone::NotCopied, u"the delivered file could not be read: File not found.",
          ServerDone::None, 0, 0, Text(u"the delivered file could not be read: File not found.")),
         u"Missing.ocx: not copied: the delivered file could not be read: File not found.; no registration server "
         u"started; Failed: the delivered file could not be read: File not found."},
        {Rec(u"Denied.ocx", CopyDone::NotCopied, u"the copy into the system folder failed: Access denied.",
          ServerDone::Ended, 3, 100, Text(u"the copy into the system folder failed: Access denied.")),
         u"Denied.ocx: not copied: the copy into the system folder failed: Access denied.; its registration server "
         u"ended with exit code 3 after 0.100 s; Failed: the copy into the system folder failed: Access denied."},
        {Rec(u"Hung.ocx", CopyDone::Copied, {}, ServerDone::StillRunning, 0, 120000,
          Text(u"its registration server did not end within 120 seconds and is still running")),
         u"Hung.ocx: copied into the system folder; its registration server still running after 120.000 s; Failed: "
         u"its registration server did not end within 120 seconds and is still running"},
        // One build of a component with two, in the 64-bit system folder.
        {Rec(u"Wide.ocx", CopyDone::TakenBack, {}, ServerDone::Ended, 3, 75, Text(u"the file could not be loaded"),
          u" (64-bit build)", u"the 64-bit system folder"),
         u"Wide.ocx (64-bit build): copied into the 64-bit system folder and removed again; its registration server "
         u"ended with exit code 3 after 0.075 s; Failed: the file could not be loaded"},
        {Rec(u"Lost.ocx", CopyDone::TakenBack, {}, ServerDone::NotStarted, 0, 0,
          Text(u"its registration server could not be started: error 2")),
         u"Lost.ocx: copied into the system folder and removed again; its registration server could not be "
         u"started; Failed: its registration server could not be started: error 2"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Narrow(ComponentEvent(row.record)), Narrow(row.event));
    }
}

// Appends to a string; can be made to fail.
class StringLog final : public LogFile {
public:
    // RunLog takes ownership of the object, so the text and the switch stay outside as references,
    // where the test can still read and change them.
    explicit StringLog(std::string& text, bool& fails) : text_(text), fails_(fails) {}
    void Append(const std::string& line) override {
        // Throws before anything is appended, so a failed line leaves no trace in the text.
        if (fails_) throw PlatformError("WriteFile", 112);
        text_ += line;
    }

private:
    std::string& text_;
    bool& fails_;
};

// The expected lines rest on ReadLocalTime alone; the other members give empty or fixed answers.
class StoppedClock final : public Deployment {
public:
    Text ReadCommandLine() override { return {}; }
    bool HasVisibleWindowStation() override { return true; }
    Text GetTemporaryFolder() override { return {}; }
    std::unique_ptr<LogFile> OpenLog(const Text&) override { return nullptr; }
    LocalTime ReadLocalTime() override { return {2027, 1, 3, 10, 4, 31, 5, 60}; }
    Text GetWindowsVersion() override { return {}; }
};

// One component is newly copied, one was already there and one failed, which makes 3 components, 2
// registered and 1 failed. The line of a.ocx is lost to a write error, so the total of 3 also
// shows that the count does not depend on the write.
TEST(RunLog, CountsTheComponentsForTheLastLine) {
    std::string text;
    bool fails = false;
    StoppedClock clock;
    RunLog log(std::make_unique<StringLog>(text, fails), clock);
    ASSERT_TRUE(log.IsOpen());
    // A line that cannot be written is passed over, and its component still counts.
    fails = true;
    log.Component(Rec(u"a.ocx", CopyDone::Copied, {}, ServerDone::Ended, 0, 1, std::nullopt));
    fails = false;
    log.Component(Rec(u"b.ocx", CopyDone::AlreadyThere, {}, ServerDone::Ended, 0, 1, std::nullopt));
    log.Component(Rec(u"c.ocx", CopyDone::TakenBack, {}, ServerDone::Ended, 5, 1, Text(u"x")));
    // Leaves the closing line alone in the text, so that the comparison covers the counts and
    // nothing before them.
    text.clear();
    log.Finished(1603);
    EXPECT_EQ(text, "2027-01-03T10:04:31.005+01:00 Finished: 3 components, 2 registered, 1 failed; exit code 1603\r\n");
}

// Each field gets a line with its own time. An elevation that could not be found out is written as
// unknown and not as a no, and the accented letter of the command line arrives as its two UTF-8
// bytes.
TEST(RunLog, WritesTheHeader) {
    std::string text;
    bool fails = false;
    StoppedClock clock;
    RunLog log(std::make_unique<StringLog>(text, fails), clock);
    log.Header({u"1.1.0", true, u"C:\\Tools\\", u"C:\\WINDOWS\\system32\\", std::nullopt, u"10.0.19045, x64",
                u"\"C:\\Tools\\Pelnor.exe\" /S /LOG=\"C:\\\u00E9.log\""});
    EXPECT_EQ(text,
              "2027-01-03T10:04:31.005+01:00 Pelnor 1.1.0 started, silent\r\n"
              "2027-01-03T10:04:31.005+01:00 Folder: C:\\Tools\\\r\n"
              "2027-01-03T10:04:31.005+01:00 System folder: C:\\WINDOWS\\system32\\\r\n"
              "2027-01-03T10:04:31.005+01:00 Elevated: unknown\r\n"
              "2027-01-03T10:04:31.005+01:00 Windows: 10.0.19045, x64\r\n"
              "2027-01-03T10:04:31.005+01:00 Command line: \"C:\\Tools\\Pelnor.exe\" /S /LOG=\"C:\\\xC3\xA9.log\"\r\n");

    // A log made without a file takes events and drops them, so a caller can report without asking
    // first whether a log is open.
    RunLog none;
    EXPECT_FALSE(none.IsOpen());
    none.Event(u"nowhere");
}

}  // namespace
}  // namespace pelnor
