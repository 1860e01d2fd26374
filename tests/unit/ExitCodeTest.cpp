#include "registration/ExitCode.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

TEST(ExitCodeFor, EachOutcomeInEachMode) {
    const struct {
        Outcome outcome;
        int withWindow;
        int silent;
    } cases[] = {
        {Outcome::AllRegistered, 0, 0},
        {Outcome::SomeFailed, 1, 1603},
        {Outcome::Refused, 1, 1603},
        {Outcome::AlreadyRunning, 1, 1618},
        {Outcome::BadCommandLine, 1639, 1639},
        {Outcome::OnRequest, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.outcome));
        EXPECT_EQ(ExitCodeFor(row.outcome, false), row.withWindow);
        EXPECT_EQ(ExitCodeFor(row.outcome, true), row.silent);
    }
}

}  // namespace
}  // namespace pelnor
