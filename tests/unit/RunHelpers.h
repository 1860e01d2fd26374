#pragma once

#include <optional>
#include <vector>

#include "FakePlatform.h"
#include "PeBuilder.h"
#include "registration/RegistrationRun.h"

namespace pelnor::testing {

inline const Text kApp = u"C:\\Tools\\Pelnor\\";
inline const Text kSys = u"C:\\WINDOWS\\system32\\";

// A loaded window: List1 holds `names`, every one ticked, each with its file,
// a good component, in the OCX sub-folder; the system folder holds the DLLs
// that the components import.
inline void Prepare(FakePlatform& platform, const std::vector<Text>& names) {
    for (const auto& name : names) {
        platform.AddFile(kApp + name, u"listed");
        platform.AddFileBytes(kApp + u"OCX\\" + name, GoodComponent());
        platform.list.entries.push_back({name, true});
    }
    platform.AddFile(kSys + u"kernel32.dll", u"system");
    platform.AddFile(kSys + u"ole32.dll", u"system");
    platform.calls.clear();
}

inline RunSeams SeamsOf(FakePlatform& platform) {
    return RunSeams{platform.list, platform, platform, platform};
}

// Runs the Click; gives the exit status, or nothing when the Click returned.
inline std::optional<int> Click(FakePlatform& platform, std::uint32_t serverTimeoutMs = kServerTimeoutMs,
                                RunStage* stage = nullptr) {
    RunStage ownStage;
    try {
        Command1Click(stage != nullptr ? *stage : ownStage, platform, SeamsOf(platform), kApp, kSys,
                      serverTimeoutMs);
    } catch (const ProgramEnded& ended) {
        return ended.exitStatus;
    }
    return std::nullopt;
}

}  // namespace pelnor::testing
