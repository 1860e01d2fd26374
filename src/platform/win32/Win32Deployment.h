#pragma once

#include "platform/Deployment.h"

namespace pelnor::win32 {

// What an unattended start needs of Windows.
class Win32Deployment final : public Deployment {
public:
    Text ReadCommandLine() override;
    bool HasVisibleWindowStation() override;
    Text GetTemporaryFolder() override;
    std::unique_ptr<LogFile> OpenLog(const Text& path) override;
    LocalTime ReadLocalTime() override;
    Text GetWindowsVersion() override;
};

}  // namespace pelnor::win32
