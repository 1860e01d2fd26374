#include "registration/UnattendedStart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FakeDeployment.h"
#include "FakePlatform.h"
#include "RunHelpers.h"
#include "registration/Startup.h"

namespace pelnor {
namespace {

using ::testing::ElementsAre;
using testing::FakeDeployment;
using testing::FakePlatform;
using testing::GoodComponent;
using testing::kApp;
using testing::kSys;
using testing::Narrow;
using testing::ProgramEnded;

const Text kExe = u"\"C:\\Tools\\Pelnor\\Pelnor.exe\"";
const Text kLog = u"C:\\Logs\\pelnor.log";

// The folder holds `names`, each a good component in OCX\.
void Deliver(FakePlatform& platform, const std::vector<Text>& names) {
    for (const auto& name : names) {
        platform.AddFile(kApp + name, u"listed");
        platform.AddFileBytes(kApp + u"OCX\\" + name, GoodComponent());
    }
    platform.AddFile(kSys + u"kernel32.dll", u"system");
    platform.AddFile(kSys + u"ole32.dll", u"system");
}

// After the command line: the silent run, or the window's start with a
// click on "Register OCX".
void RunAfterCommandLine(UnattendedStart& start, FakePlatform& platform) {
    if (start.IsSilent()) start.RunSilently(platform.list, platform);
    Text strAppDir, strSysDir;
    FormLoad(platform, platform, start.Shell(), platform.list, strAppDir, strSysDir);
    RunStage stage;
    Command1Click(stage, start.Shell(), RunSeams{platform.list, platform, platform, platform, &start.Log()},
                  strAppDir, strSysDir);
}

// A start as the program makes it, from the command line on. Gives the exit
// code.
int Start(FakePlatform& platform, FakeDeployment& deployment, const Text& arguments) {
    deployment.commandLine = kExe + (arguments.empty() ? Text() : u" " + arguments);
    try {
        UnattendedStart start(deployment, platform, platform, platform, u"1.1.0");
        RunAfterCommandLine(start, platform);
    } catch (const ProgramEnded& ended) {
        return ended.exitStatus;
    }
    ADD_FAILURE() << "the start did not end";
    return -1;
}

// The log's events, without the times that begin its lines.
std::vector<std::string> Events(const std::string& log) {
    std::vector<std::string> events;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find("\r\n", at);
        const std::string line = log.substr(at, end - at);
        EXPECT_EQ(line.substr(0, 30), "2027-01-03T10:04:31.005+01:00 ") << line;
        events.push_back(line.substr(30));
        at = end + 2;
    }
    return events;
}

struct OutcomeCase {
    const char* what;
    Text arguments;
    std::function<void(FakePlatform&, FakeDeployment&)> setUp;
    int exitCode;
    std::size_t boxesShown;
    bool copied;  // a.ocx stands in the system folder afterwards
};

class ExitCode : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ExitCode, OfEachOutcomeInEachMode) {
    FakePlatform platform;
    FakeDeployment deployment;
    Deliver(platform, {u"a.ocx", u"b.ocx"});
    GetParam().setUp(platform, deployment);
    EXPECT_EQ(Start(platform, deployment, GetParam().arguments), GetParam().exitCode);
    EXPECT_EQ(platform.messageBoxes.size(), GetParam().boxesShown);
    EXPECT_EQ(platform.HasFile(kSys + u"a.ocx"), GetParam().copied);
    if (GetParam().boxesShown == 0) {
        EXPECT_EQ(platform.CallCount("ShowMessageBox"), 0);
    }
}

void Nothing(FakePlatform&, FakeDeployment&) {}
void Fails(FakePlatform& platform, FakeDeployment&) {
    platform.programExitCode = [](const Text& line) {
        return std::optional<std::uint32_t>(line.find(u"b.ocx") != Text::npos ? 5 : 0);
    };
}
void NoComponents(FakePlatform& platform, FakeDeployment&) {
    platform.RemoveFile(kApp + u"a.ocx");
    platform.RemoveFile(kApp + u"b.ocx");
}
void NoSystemFolder(FakePlatform& platform, FakeDeployment&) {
    platform.systemDirectoryCount = 0;
}
void AnotherRunning(FakePlatform& platform, FakeDeployment&) {
    platform.previousInstance = true;
}
void AlreadyThere(FakePlatform& platform, FakeDeployment&) {
    platform.AddFileBytes(kSys + u"a.ocx", GoodComponent());
    platform.AddFileBytes(kSys + u"b.ocx", GoodComponent());
}
void LogCannotBeOpened(FakePlatform&, FakeDeployment& deployment) {
    deployment.unopenable.insert(kLog);
}
void NobodySees(FakePlatform&, FakeDeployment& deployment) {
    deployment.visibleStation = false;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCode,
    ::testing::Values(
        OutcomeCase{"silent_all_registered", u"/S", Nothing, 0, 0, true},
        OutcomeCase{"silent_all_already_there", u"/S", AlreadyThere, 0, 0, true},
        OutcomeCase{"silent_a_component_failed", u"/S", Fails, 1603, 0, true},
        OutcomeCase{"silent_no_components", u"/S", NoComponents, 1603, 0, false},
        OutcomeCase{"silent_no_system_folder", u"/S", NoSystemFolder, 1603, 0, false},
        OutcomeCase{"silent_another_running", u"/S", AnotherRunning, 1618, 0, false},
        OutcomeCase{"silent_another_running_with_a_log", u"/S /LOG=C:\\Logs\\pelnor.log", AnotherRunning, 1618, 0,
                    false},
        OutcomeCase{"silent_bad_command_line", u"/S /X", Nothing, 1639, 0, false},
        OutcomeCase{"silent_help", u"/? /QUIET", Nothing, 0, 0, false},
        OutcomeCase{"silent_log_cannot_be_opened", u"/S /LOG=C:\\Logs\\pelnor.log", LogCannotBeOpened, 1603, 0,
                    false},
        OutcomeCase{"nobody_sees_the_window", u"", NobodySees, 0, 0, true},
        OutcomeCase{"nobody_sees_a_bad_command_line", u"/X", NobodySees, 1639, 0, false},
        // The window's start: its 0 and 1, with the message it always showed.
        OutcomeCase{"window_all_registered", u"", Nothing, 0, 1, true},
        OutcomeCase{"window_with_a_log", u"/LOG=C:\\Logs\\pelnor.log", Nothing, 0, 1, true},
        OutcomeCase{"window_a_component_failed", u"/LOG", Fails, 1, 1, true},
        OutcomeCase{"window_no_components", u"", NoComponents, 1, 1, false},
        OutcomeCase{"window_another_running", u"/LOG=C:\\Logs\\pelnor.log", AnotherRunning, 1, 0, false},
        OutcomeCase{"window_bad_command_line", u"-Frobnicate", Nothing, 1639, 1, false},
        OutcomeCase{"window_help", u"/help", Nothing, 0, 1, false},
        OutcomeCase{"window_log_cannot_be_opened", u"/LOG=C:\\Logs\\pelnor.log", LogCannotBeOpened, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(UnattendedStart, MessagesNameWhatWasNotUnderstoodAndTheLogThatCouldNotBeOpened) {
    FakePlatform platform;
    FakeDeployment deployment;
    Deliver(platform, {u"a.ocx"});
    EXPECT_EQ(Start(platform, deployment, u"/LOG /Frobnicate"), 1639);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].text, BadCommandLineText(u"/Frobnicate"));
    EXPECT_EQ(platform.messageBoxes[0].style, kIconStop);
    EXPECT_TRUE(deployment.logs.empty());

    FakePlatform second;
    Deliver(second, {u"a.ocx"});
    deployment.unopenable.insert(kLog);
    EXPECT_EQ(Start(second, deployment, u"/LOG=\"C:\\Logs\\pelnor.log\""), 1);
    ASSERT_EQ(second.messageBoxes.size(), 1u);
    EXPECT_EQ(Narrow(second.messageBoxes[0].text),
              "The log file C:\\Logs\\pelnor.log could not be opened: Access is denied.\nNothing was done.");
    // Nothing at all was done: not even a look for the components.
    EXPECT_EQ(second.CallCount("FirstMatchingFile"), 0);
}

TEST(UnattendedStart, TheLogTellsEachKindOfOutcome) {
    FakePlatform platform;
    FakeDeployment deployment;
    Deliver(platform, {u"copied.ocx", u"there.ocx", u"refused.ocx", u"missing.ocx", u"notpe.ocx", u"denied.ocx",
                       u"hung.ocx", u"unstarted.ocx"});
    platform.AddFileBytes(kSys + u"there.ocx", GoodComponent());
    platform.RemoveFile(kApp + u"OCX\\missing.ocx");
    platform.AddFile(kApp + u"OCX\\notpe.ocx", u"not a PE file");
    // The copies in list order: copied, denied, hung, refused, unstarted.
    platform.Fail("CopyFileTo", 2);
    platform.Fail("StartProgram", 6, 2, u"The system cannot find the file specified.");
    platform.programRunsForMs = [](const Text& line) {
        return line.find(u"refused.ocx") != Text::npos ? 250u : line.find(u"copied.ocx") != Text::npos ? 1234u : 40u;
    };
    platform.programExitCode = [](const Text& line) {
        if (line.find(u"hung.ocx") != Text::npos) return std::optional<std::uint32_t>();
        if (line.find(u"refused.ocx") != Text::npos) return std::optional<std::uint32_t>(5);
        if (line.find(u"denied.ocx") != Text::npos) return std::optional<std::uint32_t>(3);
        return std::optional<std::uint32_t>(0);
    };

    EXPECT_EQ(Start(platform, deployment, u"/VERYSILENT /LOG=\"C:\\Logs\\pelnor.log\""), 1603);

    const std::vector<std::string> events = Events(deployment.logs[kLog]);
    ASSERT_GE(events.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + 6),
                ElementsAre("Pelnor 1.1.0 started, silent", "Folder: C:\\Tools\\Pelnor\\",
                            "System folder: C:\\WINDOWS\\system32\\", "Elevated: yes",
                            "Windows: 10.0.19045, x64",
                            "Command line: \"C:\\Tools\\Pelnor\\Pelnor.exe\" /VERYSILENT "
                            "/LOG=\"C:\\Logs\\pelnor.log\""));
    // Each when its outcome was known: the faster servers first, the hung one
    // at its bound.
    EXPECT_THAT(
        std::vector<std::string>(events.begin() + 6, events.end()),
        ElementsAre(
            "missing.ocx: not copied: OCX\\missing.ocx was not found; no registration server started; Failed: "
            "OCX\\missing.ocx was not found",
            "notpe.ocx: not copied: is not a Windows component file; no registration server started; Failed: is not "
            "a Windows component file",
            "denied.ocx: not copied: the copy into the system folder failed: Access is denied.; its registration "
            "server ended with exit code 3 after 0.040 s; Failed: the copy into the system folder failed: Access is "
            "denied.",
            "there.ocx: already in the system folder; its registration server ended with exit code 0 after 0.040 s; "
            "Done",
            "unstarted.ocx: copied into the system folder and removed again; its registration server could not be "
            "started; Failed: its registration server could not be started: The system cannot find the file "
            "specified.",
            "refused.ocx: copied into the system folder and removed again; its registration server ended with exit "
            "code 5 after 0.250 s; Failed: its DllRegisterServer reported a failure (exit code 5)",
            "copied.ocx: copied into the system folder; its registration server ended with exit code 0 after 1.234 "
            "s; Done",
            "hung.ocx: copied into the system folder; its registration server still running after 120.000 s; Failed: "
            "its registration server did not end within 120 seconds and is still running; its copy stays in the "
            "system folder, as the server may still be using it",
            "Finished: 8 components, 2 registered, 6 failed; exit code 1603"));
    // Not one message shown, and the log is never cut.
    EXPECT_TRUE(platform.messageBoxes.empty());
    EXPECT_FALSE(platform.HasFile(kSys + u"refused.ocx"));
}

TEST(UnattendedStart, EveryEntryRefusedBeforeItsCopyHasItsLine) {
    FakePlatform platform;
    FakeDeployment deployment;
    Deliver(platform, {u"twin.ocx"});
    // Beside the listed twin.ocx: the same name again, one that Windows takes
    // for it, and one that reaches beyond its file.
    platform.list.entries = {{u"twin.ocx", true}, {u"TWIN.ocx", true}, {Text(u"bad\x01.ocx"), true}};
    EXPECT_EQ(Start(platform, deployment, u"/S /LOG=C:\\Logs\\pelnor.log"), 1603);
    const std::vector<std::string> events = Events(deployment.logs[kLog]);
    std::vector<std::string> lines(events.begin() + 6, events.end() - 1);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(events);
    const std::string twin =
        "not copied: differs from twin.ocx only in letter case, and Windows takes the two for one file; no "
        "registration server started; Failed: differs from twin.ocx only in letter case, and Windows takes the two "
        "for one file";
    EXPECT_EQ(lines[0], "TWIN.ocx: " + twin);
    EXPECT_EQ(lines[1], "bad\x01.ocx: not copied: its name holds a control character, which Windows does not allow in "
                        "a file name; no registration server started; Failed: its name holds a control character, "
                        "which Windows does not allow in a file name");
    EXPECT_THAT(lines[2], ::testing::StartsWith("twin.ocx: copied into the system folder;"));
    EXPECT_EQ(lines[3], "twin.ocx: " + twin);
    EXPECT_EQ(events.back(), "Finished: 4 components, 1 registered, 3 failed; exit code 1603");
}

TEST(UnattendedStart, ALogIsAppendedToAndTellsARefusalAndTheWindowsEnd) {
    FakePlatform platform;
    FakeDeployment deployment;
    deployment.logs[kLog] = "an earlier line\r\n";
    deployment.visibleStation = false;
    EXPECT_EQ(Start(platform, deployment, u"/LOG=C:\\Logs\\pelnor.log"), 1603);
    const std::string log = deployment.logs[kLog];
    ASSERT_EQ(log.substr(0, 17), "an earlier line\r\n");
    const std::vector<std::string> events = Events(log.substr(17));
    EXPECT_EQ(events.front(), "Pelnor 1.1.0 started, silent");
    EXPECT_THAT(std::vector<std::string>(events.begin() + 6, events.end()),
                ElementsAre("Cannot find any Components in the OCX directory.",
                            "Finished: 0 components, 0 registered, 0 failed; exit code 1603"));

    FakePlatform window;
    Deliver(window, {u"a.ocx"});
    FakeDeployment seen;
    EXPECT_EQ(Start(window, seen, u"/LOG"), 0);
    const std::vector<std::string> windowEvents =
        Events(seen.logs[u"C:\\Users\\admin\\AppData\\Local\\Temp\\Pelnor.log"]);
    EXPECT_EQ(windowEvents.front(), "Pelnor 1.1.0 started, with its window");
    EXPECT_THAT(std::vector<std::string>(windowEvents.begin() + 6, windowEvents.end()),
                ElementsAre("a.ocx: copied into the system folder; its registration server ended with exit code 0 "
                            "after 0.000 s; Done",
                            Narrow(window.messageBoxes.at(0).text),
                            "Finished: 1 components, 1 registered, 0 failed; exit code 0"));
}

// A failure that ends the program half-way: the log tells it and still gets
// its last line, with what was recorded until then.
TEST(UnattendedStart, AStopAfterAnErrorIsLoggedWithTheLastLine) {
    const struct {
        Text arguments;
        int exitCode;
    } cases[] = {{u"/S /LOG=C:\\Logs\\pelnor.log", 1603}, {u"/LOG=C:\\Logs\\pelnor.log", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        FakePlatform platform;
        FakeDeployment deployment;
        Deliver(platform, {u"a.ocx", u"b.ocx"});
        // b.ocx's mark cannot be set, after a.ocx's outcome was recorded.
        platform.Fail("SetEntryText", 2);
        deployment.commandLine = kExe + u" " + c.arguments;
        UnattendedStart start(deployment, platform, platform, platform, u"1.1.0");
        int exitCode = -1;
        try {
            RunAfterCommandLine(start, platform);
            ADD_FAILURE() << "the run went on after its list failed";
        } catch (const PlatformError& error) {
            exitCode = start.Stopped(u"the list failed: " + Text(error.Operation().begin(), error.Operation().end()));
        } catch (const ProgramEnded& ended) {
            ADD_FAILURE() << "the run ended with " << ended.exitStatus << " as if nothing had happened";
        }
        EXPECT_EQ(exitCode, c.exitCode);
        const std::vector<std::string> events = Events(deployment.logs[kLog]);
        ASSERT_GE(events.size(), 3u);
        EXPECT_THAT(std::vector<std::string>(events.end() - 3, events.end()),
                    ElementsAre("a.ocx: copied into the system folder; its registration server ended with exit code 0 "
                                "after 0.000 s; Done",
                                "Pelnor stopped after an error: the list failed: SetEntryText",
                                "Finished: 1 components, 1 registered, 0 failed; exit code " +
                                    std::to_string(c.exitCode)));
    }
}

TEST(DescribeStart, NamesWindowsArchitectureAndWhatCannotBeTold) {
    const struct {
        std::uint16_t native;
        const char* system;
    } cases[] = {
        {0x014C, "10.0.19045, x86"},
        {0x8664, "10.0.19045, x64"},
        {0xAA64, "10.0.19045, ARM64"},
        {0x0200, "10.0.19045, machine 0x0200"},
    };
    for (const auto& row : cases) {
        FakePlatform platform;
        FakeDeployment deployment;
        platform.nativeMachine = row.native;
        const LogHeader header = DescribeStart(ReadStartRequest(deployment), u"1.1.0", platform, platform, deployment);
        EXPECT_EQ(Narrow(header.system), row.system);
    }
    // A folder that cannot be told is said to be unknown, and so is elevation.
    FakePlatform platform;
    FakeDeployment deployment;
    platform.systemDirectoryCount = 0;
    platform.elevated = std::nullopt;
    platform.Fail("GetApplicationFolder");
    const LogHeader header = DescribeStart(ReadStartRequest(deployment), u"1.1.0", platform, platform, deployment);
    EXPECT_EQ(header.folder, u"unknown");
    EXPECT_EQ(header.systemFolder, u"unknown");
    EXPECT_FALSE(header.elevated);
}

TEST(UnattendedStart, WithoutArgumentsTheStartIsAsItAlwaysWas) {
    FakePlatform platform;
    FakeDeployment deployment;
    Deliver(platform, {u"a.ocx"});
    platform.previousInstance = true;
    EXPECT_EQ(Start(platform, deployment, u""), 1);
    EXPECT_TRUE(deployment.logs.empty());
    // The window's own answer: the running copy brought forward.
    EXPECT_EQ(platform.CallCount("BringPreviousInstanceForward"), 1);
    EXPECT_EQ(platform.CallCount("IsPreviousInstanceRunning"), 1);
}

}  // namespace
}  // namespace pelnor
