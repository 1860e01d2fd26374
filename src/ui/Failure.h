#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <stdexcept>

#include "platform/PlatformError.h"

namespace pelnor {

// What a failure says: its text, and the system's message where it has one.
Text FailureText(const std::exception& failure);

// Leaves a failure that ends the program on record before it is reported
// (in the run's log), and gives the exit code to end with. Without one,
// nothing is recorded and the code is 1.
void RecordFailuresWith(std::function<int(const Text& why)> record);

// Tells the user of a failure that ends the program, in a box owned by
// `owner` when that is given.
void ReportFailure(const std::exception& failure, HWND owner = nullptr) noexcept;

// Reports a failure in a window's handler, once, and ends the program.
[[noreturn]] void EndAfterFailure(const std::exception& failure, HWND window) noexcept;

// No exception may unwind through the system's frames that called a window
// procedure: a failure in a handler ends the program here.
template <typename Handler>
LRESULT Guarded(HWND window, Handler&& handler) noexcept {
    try {
        return handler();
    } catch (const std::exception& failure) {
        EndAfterFailure(failure, window);
    } catch (...) {
        EndAfterFailure(std::runtime_error("Unexpected error"), window);
    }
}

}  // namespace pelnor
