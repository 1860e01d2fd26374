#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Deployment.h"

namespace pelnor {

// Text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(const Text& text);

// "2027-01-03T10:04:31.123+01:00"
Text TimeStamp(const LocalTime& time);

// One line of the log: the time, a blank, the event, and a line break.
std::string LogLine(const LocalTime& time, const Text& event);

// What happened to one component's file before its server was started.
enum class CopyDone {
    AlreadyThere,
    Copied,
    TakenBack,  // copied, and removed again after its registration failed
    NotCopied,
};

enum class ServerDone {
    None,          // none was started: the file cannot work
    NotStarted,    // its start failed
    Ended,         // with `exitCode`
    StillRunning,  // past its bound, and left running
    Lost,          // a wait failed: its end cannot be known
};

// A component whose outcome is known.
struct ComponentRecord {
    Text name;
    CopyDone copy = CopyDone::AlreadyThere;
    Text notCopiedWhy;  // with CopyDone::NotCopied
    ServerDone server = ServerDone::None;
    std::uint32_t exitCode = 0;  // with ServerDone::Ended
    std::uint64_t serverMs = 0;  // how long it ran, or has been running
    std::optional<Text> failure;
    // Which build the line is about, as the closing message names it:
    // " (64-bit build)", or nothing for a component of one build.
    Text build;
    Text folder = u"the system folder";
};

// "Gauge.ocx: copied into the system folder; its registration server ended
// with exit code 0 after 0.251 s; Done"
Text ComponentEvent(const ComponentRecord& record);

// What the log's first lines tell.
struct LogHeader {
    Text version;
    bool silent = false;
    Text folder;
    Text systemFolder;
    std::optional<bool> elevated;  // nothing: the system cannot tell
    Text system;
    Text commandLine;
};

// The log of one start, or none. A line that cannot be written is passed
// over: the run does not stop half-way for its record.
class RunLog {
public:
    RunLog() = default;
    RunLog(std::unique_ptr<LogFile> file, Deployment& clock) : file_(std::move(file)), clock_(&clock) {}

    bool IsOpen() const { return file_ != nullptr; }
    void Header(const LogHeader& header);
    void Event(const Text& event);
    void Component(const ComponentRecord& record);
    // The last line: the components recorded, and the exit code.
    void Finished(int exitCode);

private:
    std::unique_ptr<LogFile> file_;
    Deployment* clock_ = nullptr;
    std::size_t components_ = 0;
    std::size_t failed_ = 0;
};

}  // namespace pelnor
