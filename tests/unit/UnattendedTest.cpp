#include "registration/Unattended.h"

#include <gtest/gtest.h>

#include "FakeDeployment.h"
#include "FakePlatform.h"

namespace pelnor {
namespace {

using testing::FakeDeployment;
using testing::Narrow;

TEST(ReadStartRequest, SilentWhenAskedOrWhenNobodyCanSeeAWindow) {
    const struct {
        Text commandLine;
        std::optional<bool> visibleStation;
        bool silent;
    } cases[] = {
        {u"\"C:\\Tools\\Pelnor.exe\"", true, false},
        {u"\"C:\\Tools\\Pelnor.exe\" /S", true, true},
        {u"\"C:\\Tools\\Pelnor.exe\" /LOG", true, false},
        // A service, or session 0: silent without a switch.
        {u"\"C:\\Tools\\Pelnor.exe\"", false, true},
        {u"\"C:\\Tools\\Pelnor.exe\" /LOG", false, true},
        {u"\"C:\\Tools\\Pelnor.exe\" /X", false, true},
        // A station that cannot be asked leaves Pelnor as it always was.
        {u"\"C:\\Tools\\Pelnor.exe\"", std::nullopt, false},
        {u"\"C:\\Tools\\Pelnor.exe\" -quiet", std::nullopt, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(Narrow(row.commandLine));
        FakeDeployment deployment;
        deployment.commandLine = row.commandLine;
        deployment.visibleStation = row.visibleStation;
        const StartRequest request = ReadStartRequest(deployment);
        EXPECT_EQ(request.silent, row.silent);
        EXPECT_EQ(request.commandLine, row.commandLine);
    }
}

TEST(ReadStartRequest, TheProgramsNameIsNoArgument) {
    FakeDeployment deployment;
    // A name that would read as a switch, and one with a blank in quotes.
    deployment.commandLine = u"/S";
    EXPECT_FALSE(ReadStartRequest(deployment).silent);
    deployment.commandLine = u"\"C:\\My /S\\Pelnor.exe\" /LOG=\"C:\\Some dir\\p.log\"";
    const StartRequest request = ReadStartRequest(deployment);
    EXPECT_FALSE(request.asked.notUnderstood);
    EXPECT_EQ(request.asked.log, Text(u"C:\\Some dir\\p.log"));
}

TEST(LogPath, TheOneAskedForOrPelnorLogInTheTemporaryFolder) {
    const struct {
        std::optional<Text> log;
        Text temporaryFolder;
        Text path;
    } cases[] = {
        {std::nullopt, u"C:\\Temp\\", u""},
        {Text(), u"C:\\Temp\\", u"C:\\Temp\\Pelnor.log"},
        {Text(), u"C:\\Temp", u"C:\\Temp\\Pelnor.log"},
        {Text(u"D:\\logs\\p.log"), u"C:\\Temp\\", u"D:\\logs\\p.log"},
    };
    for (const auto& row : cases) {
        FakeDeployment deployment;
        deployment.temporaryFolder = row.temporaryFolder;
        CommandLine asked;
        asked.log = row.log;
        EXPECT_EQ(LogPath(asked, deployment), row.path);
    }
}

}  // namespace
}  // namespace pelnor
