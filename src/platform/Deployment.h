#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/PlatformError.h"

namespace pelnor {

// A moment on the local clock, with its offset from UTC.
struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int utcOffsetMinutes = 0;
};

// A file that lines are appended to, each whole, even while another process
// appends to it too.
class LogFile {
public:
    virtual ~LogFile() = default;
    // Appends bytes that end in a line break; throws PlatformError.
    virtual void Append(const std::string& line) = 0;
};

// What a start without a person at the window needs of the system. Every
// operation either completes or throws PlatformError.
class Deployment {
public:
    virtual ~Deployment() = default;

    // The process's command line, as the system gives it.
    virtual Text ReadCommandLine() = 0;
    // False where nobody can see a window of this process: a service, or a
    // process of session 0.
    virtual bool HasVisibleWindowStation() = 0;
    // The temporary folder, with or without a final "\".
    virtual Text GetTemporaryFolder() = 0;
    // Opens `path` for appending, making the file when there is none.
    virtual std::unique_ptr<LogFile> OpenLog(const Text& path) = 0;
    // Never fails.
    virtual LocalTime ReadLocalTime() = 0;
    // The Windows version as the system itself tells it: "10.0.19045".
    virtual Text GetWindowsVersion() = 0;
};

}  // namespace pelnor
