#include "registration/Unattended.h"

#include <vector>

namespace pelnor {

StartRequest ReadStartRequest(Deployment& deployment) {
    StartRequest request;
    request.commandLine = deployment.ReadCommandLine();
    std::vector<Text> arguments = SplitCommandLine(request.commandLine);
    arguments.erase(arguments.begin());
    request.asked = ParseArguments(arguments);
    bool visible = true;
    // Where the station cannot be asked, Pelnor behaves as it always has.
    try {
        visible = deployment.HasVisibleWindowStation();
    } catch (const PlatformError&) {
    }
    request.silent = request.asked.silent || !visible;
    return request;
}

Text LogPath(const CommandLine& asked, Deployment& deployment) {
    if (!asked.log) return {};
    if (!asked.log->empty()) return *asked.log;
    Text folder = deployment.GetTemporaryFolder();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder + kDefaultLogName;
}

}  // namespace pelnor
