#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/Deployment.h"

namespace pelnor::testing {

// The system as an unattended start sees it, in memory: log files as
// strings, a window station that can be made invisible or unaskable.
class FakeDeployment final : public Deployment {
public:
    Text commandLine = u"\"C:\\Tools\\Pelnor\\Pelnor.exe\"";
    // Nothing: the station cannot be asked.
    std::optional<bool> visibleStation = true;
    Text temporaryFolder = u"C:\\Users\\admin\\AppData\\Local\\Temp\\";
    LocalTime time{2027, 1, 3, 10, 4, 31, 5, 60};
    Text windowsVersion = u"10.0.19045";
    // The content of each log file, by path.
    std::map<Text, std::string> logs;
    // Paths that cannot be opened.
    std::set<Text> unopenable;

    Text ReadCommandLine() override { return commandLine; }
    bool HasVisibleWindowStation() override {
        if (!visibleStation) throw PlatformError("GetUserObjectInformationW", 6);
        return *visibleStation;
    }
    Text GetTemporaryFolder() override { return temporaryFolder; }
    std::unique_ptr<LogFile> OpenLog(const Text& path) override {
        if (unopenable.count(path) != 0) throw PlatformError("CreateFileW", 5, u"Access is denied.");
        return std::make_unique<File>(logs[path]);
    }
    LocalTime ReadLocalTime() override { return time; }
    Text GetWindowsVersion() override { return windowsVersion; }

private:
    class File final : public LogFile {
    public:
        explicit File(std::string& content) : content_(content) {}
        void Append(const std::string& line) override { content_ += line; }

    private:
        std::string& content_;
    };
};

}  // namespace pelnor::testing
