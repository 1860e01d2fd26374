#include "registration/Startup.h"

#include <algorithm>

#include "registration/Decimal.h"

namespace pelnor {

namespace {

const Text kNoComponents = u"Cannot find any Components in the OCX directory.";
const Text kNoSystemFolder =
    u"The Windows system folder could not be determined, so no component can be registered.";
const Text kComponentPattern = u"*.OCX";

// Copying components into a guessed folder such as "\" would put them in the
// root of the current drive, so an unusable answer stops the program instead.
Text SystemFolder(Platform& platform) {
    constexpr std::uint32_t kBufferSize = 255;
    Text buffer(kBufferSize, u' ');
    const std::uint32_t count = platform.GetSystemDirectoryA(buffer, kBufferSize);
    if (count == 0 || count >= kBufferSize) return {};
    // The count is in ANSI bytes; a multi-byte path converts to fewer characters.
    return buffer.substr(0, std::min<std::size_t>(count, buffer.find(u'\0')));
}

}  // namespace

Text WithTrailingBackslash(const Text& path) {
    if (!path.empty() && path.back() == u'\\') return path;
    return path + u'\\';
}

void FormCreate(Platform& platform) {
    platform.InitCommonControls();
}

void FormLoad(Platform& platform, Text& strAppDir, Text& strSysDir) {
    platform.ProcessPendingMessages();

    if (platform.IsPreviousInstanceRunning()) {
        // Ending silently would look as if nothing happened, with the running
        // copy hidden behind other windows. Not reaching it is no reason to
        // say anything.
        try {
            platform.BringPreviousInstanceForward();
        } catch (const PlatformError&) {
        }
        platform.EndProgram(kExitRefused);
    }

    strAppDir = WithTrailingBackslash(platform.GetApplicationFolder());

    const Text systemFolder = SystemFolder(platform);
    if (systemFolder.empty()) {
        platform.ShowMessageBox(kNoSystemFolder, kIconStop, platform.GetApplicationTitle());
        platform.EndProgram(kExitRefused);
    }
    strSysDir = WithTrailingBackslash(systemFolder);

    const Text pattern = strAppDir + kComponentPattern;
    if (platform.FirstMatchingFile(pattern, 0).empty()) {
        platform.ShowMessageBox(kNoComponents, kIconStop, Text());
        platform.EndProgram(kExitRefused);
    }

    // A longer list cannot be addressed; count them all so the message says
    // how many there are rather than showing a silently cut list.
    std::int32_t found = 0;
    for (Text name = platform.FirstMatchingFile(pattern, 0); !name.empty(); name = platform.NextMatchingFile()) {
        if (++found <= kMaxEntries) platform.AddEntry(name);
    }
    if (found > kMaxEntries) {
        platform.ShowMessageBox(u"The folder holds " + DecimalText(static_cast<std::uint64_t>(found)) + u" OCX Components, more than the " +
                                    DecimalText(kMaxEntries) + u" that one list can hold. Nothing was registered.",
                                kIconStop, platform.GetApplicationTitle());
        platform.EndProgram(kExitRefused);
    }

    const std::int16_t last = static_cast<std::int16_t>(platform.GetEntryCount() - 1);
    for (std::int16_t position = 0; position <= last; ++position) {
        platform.SetEntryTicked(position, true);
    }
}

}  // namespace pelnor
