#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/UniqueHandle.h"

namespace pelnor::win32 {
namespace {

// A closer that leaves an error code of its own, as FreeLibrary may after a
// DLL's detach code ran; it records what it closed.
std::vector<HANDLE> closed;
void CloseLeavingAnError(HANDLE handle) noexcept {
    closed.push_back(handle);
    ::SetLastError(ERROR_INVALID_HANDLE);
}
using NoisyHandle = Unique<HandleTraits<HANDLE, CloseLeavingAnError>>;

const HANDLE kFirst = reinterpret_cast<HANDLE>(0x10);
const HANDLE kSecond = reinterpret_cast<HANDLE>(0x20);

// Replacing a held handle closes it, and the caller still reads the error of
// the call that gave the new one.
TEST(UniqueHandle, ReplacingAHandleKeepsTheLastError) {
    const struct {
        const char* what;
        void (*replace)(NoisyHandle&);
    } cases[] = {
        {"Reset", [](NoisyHandle& handle) { handle.Reset(kSecond); }},
        {"Put", [](NoisyHandle& handle) { *handle.Put() = kSecond; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        closed.clear();
        {
            NoisyHandle handle(kFirst);
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            c.replace(handle);
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
            EXPECT_EQ(closed, std::vector<HANDLE>{kFirst});
            EXPECT_EQ(handle.Get(), kSecond);
        }
        EXPECT_EQ(closed, (std::vector<HANDLE>{kFirst, kSecond}));
    }
}

}  // namespace
}  // namespace pelnor::win32
