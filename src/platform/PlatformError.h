#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pelnor {

// Text inside the program is UTF-16; it becomes ANSI only at the three Windows
// functions bound by name, inside the platform.
using Text = std::u16string;

// How every operation reports failure: it throws PlatformError, carrying the
// operation's name, the Windows error code (0 when there is none) and the
// system's message for that code, ready to be shown to the user.
class PlatformError : public std::runtime_error {
public:
    PlatformError(std::string operation, std::uint32_t code, Text message = {})
        : std::runtime_error(operation + " failed (error " + std::to_string(code) + ")"),
          operation_(std::move(operation)), code_(code), message_(std::move(message)) {}

    const std::string& Operation() const noexcept { return operation_; }
    std::uint32_t Code() const noexcept { return code_; }
    const Text& Message() const noexcept { return message_; }

private:
    std::string operation_;
    std::uint32_t code_;
    Text message_;
};

}  // namespace pelnor
