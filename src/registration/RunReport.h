#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PlatformError.h"
#include "registration/ComponentFile.h"

namespace pelnor {

// One component's line in the closing message: "<name><build>: <text>",
// where `build` names the build the line is about, as BuildTag gives it.
// The lines of one component's builds come one after the other.
struct ReportLine {
    Text name;
    Text text;
    Text build;
};

// What a registration run has to tell the user.
struct RunSummary {
    std::size_t selected = 0;
    std::vector<ReportLine> failures;
    // Registered components whose file in the system folder, already there,
    // is older than the delivered one.
    std::vector<ReportLine> keptOlder;
    // The system folder refused a write for lack of rights.
    bool rightsAdvice = false;
};

// At most this many component lines are shown, both lists together; more are
// counted instead.
constexpr std::size_t kMaxComponentLines = 20;
// Used when the screen cannot be measured.
constexpr std::int32_t kAssumedLineCapacity = 48;

// The closing message: the success text or the warning, each followed by
// what else the user should know. Only as many component lines as fit into
// `lineCapacity` lines of text are shown, the rest counted in "… and K more.".
Text ClosingMessage(const RunSummary& summary, std::int32_t lineCapacity);

// "version 1.0.0.0 there, 2.0.0.0 delivered" when the file in the system
// folder is older than the delivered one; nothing when it is not, or when
// either has no version block.
std::optional<Text> OlderVersionNote(const std::optional<FileVersion>& there,
                                     const std::optional<FileVersion>& delivered);

}  // namespace pelnor
