#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Servers.h"

namespace pelnor {

// Registration servers mostly wait on the system's services rather than
// compute, so as many run at once as the machine has logical processors,
// within these bounds; at the cap the pool waits for whichever ends first
// before it starts the next.
constexpr std::size_t kMinRunningServers = 4;
constexpr std::size_t kMaxRunningServers = 16;

constexpr std::size_t RunningServerCap(std::uint32_t logicalProcessors) {
    if (logicalProcessors < kMinRunningServers) return kMinRunningServers;
    if (logicalProcessors > kMaxRunningServers) return kMaxRunningServers;
    return logicalProcessors;
}

// How a server left the pool.
struct ServerEnd {
    enum class Kind {
        Exited,        // with `exitCode`
        NotStarted,    // its start failed, for `error`
        StillRunning,  // its deadline passed; it is left running
        Lost,          // a wait failed, for `error`: its end cannot be known
    };
    std::size_t entry;  // as given to Start
    Kind kind;
    std::uint32_t exitCode = 0;
    std::optional<PlatformError> error;
    // From its start to its end, or to the moment it was given up.
    std::uint64_t ranMs = 0;
};

// The running registration servers, each with its deadline. Every server
// started leaves the pool exactly once, through the handler given, which may
// look at the pool but not start another server.
class ServerPool {
public:
    using EndHandler = std::function<void(const ServerEnd&)>;

    ServerPool(Servers& servers, std::uint32_t timeoutMs, EndHandler onEnd);

    // Hands over the servers that have ended by now, waits while the pool is
    // full, and starts one for `entry`.
    void Start(const Text& commandLine, std::size_t entry);
    // Waits until every server has left the pool.
    void Drain();

    // The entry of the server that has run longest, while one runs.
    std::optional<std::size_t> Oldest() const;
    // Whether a server started for `entry` is still in the pool.
    bool IsRunning(std::size_t entry) const;
    std::uint32_t TimeoutMs() const noexcept { return timeoutMs_; }

private:
    struct Running {
        std::size_t entry;
        ProgramId program;
        std::uint64_t deadline;  // on the servers' clock
    };

    void Leave(std::vector<Running>::iterator server, ServerEnd end);
    // Hands over the servers that have ended or passed their deadline by now.
    void SettleEnded();
    // Waits until one server has ended or passed its deadline.
    void SettleOne();
    // Every server past its deadline; true when there was one.
    bool SettleExpired(std::uint64_t now);
    // Waits up to `timeoutMs` for the first server to end; false when none
    // ended in that time.
    bool WaitAndSettle(std::uint32_t timeoutMs);

    Servers& servers_;
    const std::uint32_t timeoutMs_;
    const std::size_t cap_;
    EndHandler onEnd_;
    std::vector<Running> running_;  // in the order of their start
};

}  // namespace pelnor
