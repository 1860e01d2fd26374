/*
 * Runs ServerPool against a fake platform and checks what it reports for each server. Start takes
 * a command line and an entry number, Drain waits until no server is left, and the callback given
 * to the pool receives a ServerEnd for each one that leaves. Script makes the fake platform answer
 * by the command line, so a case describes its servers by their texts alone. Failures of a start
 * or a wait are set on the platform before the call they are meant to hit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "registration/ServerPool.h"

namespace pelnor {
namespace {

using testing::FakePlatform;
using Kind = ServerEnd::Kind;

constexpr std::uint32_t kTimeoutMs = 5000;

// Each server's command line names how it goes: "exit N", "hang" (never
// ends), "slow" (ends with 0 after twice the timeout), "refused" (its start
// fails at once) or "refused later" (its start fails in the wait).
void Script(FakePlatform& platform) {
    // No value means that the program never ends. For "exit N" only the last character is read, so
    // codes are limited to one digit: "exit 3" gives 3, but "exit 12" would give 2.
    platform.programExitCode = [](const Text& line) -> std::optional<std::uint32_t> {
        if (line == u"hang") return std::nullopt;
        if (line == u"slow") return 0u;
        return static_cast<std::uint32_t>(line.back() - u'0');
    };
    // "slow" runs for 10000 ms against a deadline of 5000, so its exit code of 0 comes too late to
    // be reported as an exit.
    platform.programRunsForMs = [](const Text& line) { return line == u"slow" ? 2 * kTimeoutMs : 100u; };
}

// The three vectors run in parallel and must have the same length, as they are read with the same
// index. A server that did not exit by itself expects exit code 0.
struct PoolCase {
    const char* what;
    std::vector<Text> servers;
    std::vector<Kind> ends;  // by entry
    std::vector<std::uint32_t> exitCodes;
    friend void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.what; }
};

class PoolEnds : public ::testing::TestWithParam<PoolCase> {};

// Every server started leaves the pool exactly once, with how it went.
TEST_P(PoolEnds, EachServerLeavesOnceWithItsEnd) {
    const PoolCase& c = GetParam();
    FakePlatform platform;
    Script(platform);
    // Collects a list for each entry, so that a server reported twice shows up as two ends and
    // doesn't overwrite the first. Filing by entry also makes the order of the reports irrelevant.
    std::map<std::size_t, std::vector<ServerEnd>> ends;
    ServerPool pool(platform, kTimeoutMs, [&](const ServerEnd& end) { ends[end.entry].push_back(end); });
    for (std::size_t entry = 0; entry < c.servers.size(); ++entry) {
        const Text& line = c.servers[entry];
        const bool refused = line.rfind(u"refused", 0) == 0;
        // Fails just the coming call: before the first server the count is 0, so call 1 is the one
        // refused and later starts are left alone.
        if (refused) platform.Fail("StartProgram", platform.CallCount("StartProgram") + 1);
        // Set anew for every server, so that a "refused later" does not carry over to the next
        // start.
        platform.startFailsInTheWait = line == u"refused later";
        pool.Start(line, entry);
    }
    pool.Drain();

    EXPECT_EQ(pool.Oldest(), std::nullopt);
    ASSERT_EQ(ends.size(), c.servers.size());
    for (std::size_t entry = 0; entry < c.servers.size(); ++entry) {
        SCOPED_TRACE(testing::Narrow(c.servers[entry]));
        // Stops here on a wrong number, because the checks below read element 0.
        ASSERT_EQ(ends[entry].size(), 1u);
        EXPECT_EQ(ends[entry][0].kind, c.ends[entry]);
        EXPECT_EQ(ends[entry][0].exitCode, c.exitCodes[entry]);
        // An error comes with a server that was not started and with no other end in these cases;
        // running past the deadline is not an error.
        EXPECT_EQ(ends[entry][0].error.has_value(), c.ends[entry] == Kind::NotStarted);
    }
    // No wait outlasts the deadline of the server it waits for.
    for (const auto timeout : platform.waitTimeouts) EXPECT_LE(timeout, kTimeoutMs);
}

// In past_the_deadline the middle server ends after 100 ms between two that outlast the deadline,
// so giving up on its neighbours must not change its own result.
INSTANTIATE_TEST_SUITE_P(
    Cases, PoolEnds,
    ::testing::Values(
        PoolCase{"exit_codes", {u"exit 0", u"exit 3", u"exit 5"}, {Kind::Exited, Kind::Exited, Kind::Exited}, {0, 3, 5}},
        PoolCase{"past_the_deadline", {u"hang", u"exit 0", u"slow"},
                 {Kind::StillRunning, Kind::Exited, Kind::StillRunning}, {0, 0, 0}},
        PoolCase{"starts_that_fail", {u"refused", u"exit 0", u"refused later"},
                 {Kind::NotStarted, Kind::Exited, Kind::NotStarted}, {0, 0, 0}},
        PoolCase{"more_than_the_cap", std::vector<Text>(9, u"exit 1"), std::vector<Kind>(9, Kind::Exited),
                 std::vector<std::uint32_t>(9, 1)}),
    [](const auto& info) { return std::string(info.param.what); });

// A failed wait doesn't tell which server it failed for, so both are given up as Lost, even the
// one that would have exited with 0. Each report carries the error of the wait.
TEST(ServerPool, AFailedWaitLosesEveryServerItWatched) {
    FakePlatform platform;
    Script(platform);
    std::vector<ServerEnd> ends;
    ServerPool pool(platform, kTimeoutMs, [&](const ServerEnd& end) { ends.push_back(end); });
    pool.Start(u"exit 0", 0);
    pool.Start(u"hang", 1);
    // Set after both starts, so the pool already holds two servers when the wait fails.
    platform.Fail("WaitForFirstProgram", 0, 6, u"The handle is invalid.");
    pool.Drain();

    ASSERT_EQ(ends.size(), 2u);
    for (const auto& end : ends) {
        EXPECT_EQ(end.kind, Kind::Lost);
        ASSERT_TRUE(end.error.has_value());
        EXPECT_EQ(end.error->Code(), 6u);
    }
}

TEST(ServerPool, OldestIsTheFirstStartedStillRunning) {
    FakePlatform platform;
    Script(platform);
    ServerPool pool(platform, kTimeoutMs, [](const ServerEnd&) {});
    EXPECT_EQ(pool.Oldest(), std::nullopt);
    // Entry numbers 7 and 8 differ from the positions 0 and 1, so a pool that returned a position
    // would fail here.
    pool.Start(u"hang", 7);
    pool.Start(u"hang", 8);
    EXPECT_EQ(pool.Oldest(), std::optional<std::size_t>(7));
}

}  // namespace
}  // namespace pelnor
