#include "registration/ServerPool.h"

#include <algorithm>
#include <utility>

namespace pelnor {

ServerPool::ServerPool(Servers& servers, std::uint32_t timeoutMs, EndHandler onEnd)
    : servers_(servers), timeoutMs_(timeoutMs), cap_(RunningServerCap(servers.GetLogicalProcessorCount())),
      onEnd_(std::move(onEnd)) {}

std::optional<std::size_t> ServerPool::Oldest() const {
    if (running_.empty()) return std::nullopt;
    return running_.front().entry;
}

bool ServerPool::IsRunning(std::size_t entry) const {
    return std::any_of(running_.begin(), running_.end(), [&](const Running& server) { return server.entry == entry; });
}

void ServerPool::Leave(std::vector<Running>::iterator server, ServerEnd end) {
    end.entry = server->entry;
    end.ranMs = servers_.ReadClock() - (server->deadline - timeoutMs_);
    running_.erase(server);
    onEnd_(end);
}

bool ServerPool::SettleExpired(std::uint64_t now) {
    bool settled = false;
    for (auto server = running_.begin(); server != running_.end();) {
        if (server->deadline > now) {
            ++server;
            continue;
        }
        const auto index = server - running_.begin();
        Leave(server, ServerEnd{0, ServerEnd::Kind::StillRunning, 0, std::nullopt});
        server = running_.begin() + index;
        settled = true;
    }
    return settled;
}

bool ServerPool::WaitAndSettle(std::uint32_t timeoutMs) {
    std::vector<ProgramId> programs;
    for (const auto& server : running_) programs.push_back(server.program);
    std::optional<ProgramEnd> ended;
    try {
        ended = servers_.WaitForFirstProgram(programs, timeoutMs);
    } catch (const PlatformError& error) {
        // Which server the failure concerns is unknown: none can be followed.
        while (!running_.empty()) Leave(running_.begin(), ServerEnd{0, ServerEnd::Kind::Lost, 0, error});
        return true;
    }
    if (!ended) return false;
    const auto server = std::find_if(running_.begin(), running_.end(),
                                     [&](const Running& s) { return s.program == ended->program; });
    if (server == running_.end()) return false;
    if (ended->startFailure) {
        Leave(server, ServerEnd{0, ServerEnd::Kind::NotStarted, 0, ended->startFailure});
    } else {
        Leave(server, ServerEnd{0, ServerEnd::Kind::Exited, ended->exitCode, std::nullopt});
    }
    return true;
}

void ServerPool::SettleOne() {
    for (;;) {
        // A server that has ended is never called expired, however long the
        // run took since its start.
        if (WaitAndSettle(0)) return;
        const std::uint64_t now = servers_.ReadClock();
        if (SettleExpired(now)) return;
        const auto first = std::min_element(running_.begin(), running_.end(), [](const Running& a, const Running& b) {
            return a.deadline < b.deadline;
        });
        if (first == running_.end()) return;
        if (WaitAndSettle(static_cast<std::uint32_t>(first->deadline - now))) return;
    }
}

void ServerPool::SettleEnded() {
    while (!running_.empty()) {
        if (WaitAndSettle(0)) continue;
        if (!SettleExpired(servers_.ReadClock())) return;
    }
}

void ServerPool::Start(const Text& commandLine, std::size_t entry) {
    SettleEnded();
    while (running_.size() >= cap_) SettleOne();
    ProgramId program = 0;
    try {
        program = servers_.StartProgram(commandLine, kShowMinimized);
    } catch (const PlatformError& error) {
        onEnd_(ServerEnd{entry, ServerEnd::Kind::NotStarted, 0, error});
        return;
    }
    running_.push_back(Running{entry, program, servers_.ReadClock() + timeoutMs_});
}

void ServerPool::Drain() {
    while (!running_.empty()) SettleOne();
}

}  // namespace pelnor
