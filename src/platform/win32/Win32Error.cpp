/*
 * Turns a Win32 error code into a PlatformError holding the operation's name, the code and the
 * system's text: ThrowLastError fetches the code, ThrowError throws, and ErrorOf builds the error
 * with SystemMessage.
 */
#include "platform/win32/Win32Error.h"

#include "platform/win32/WideText.h"

namespace pelnor::win32 {

Text SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store the address of a new buffer in `buffer`,
    // hence the cast and the LocalFree below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    Text message = ToText(buffer, length);
    ::LocalFree(buffer);
    while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ')) {
        message.pop_back();
    }
    return message;
}

PlatformError ErrorOf(const char* operation, DWORD code) {
    return PlatformError(operation, code, SystemMessage(code));
}

void ThrowError(const char* operation, DWORD code) {
    throw ErrorOf(operation, code);
}

void ThrowLastError(const char* operation) {
    // Read the code first: building the message may overwrite it.
    const DWORD code = ::GetLastError();
    ThrowError(operation, code);
}

}  // namespace pelnor::win32
