#pragma once

#include <cstdint>

// What the build sets for the program: its version and how long each
// registration server may run.
#ifndef PELNOR_SERVER_TIMEOUT_SECONDS
#define PELNOR_SERVER_TIMEOUT_SECONDS 120
#endif
#ifndef PELNOR_VERSION
#define PELNOR_VERSION "0.0.0"
#endif

namespace pelnor {

constexpr std::uint32_t kBuiltServerTimeoutMs = PELNOR_SERVER_TIMEOUT_SECONDS * 1000u;
// The version as program text.
constexpr char16_t kBuiltVersion[] = u"" PELNOR_VERSION;

}  // namespace pelnor
