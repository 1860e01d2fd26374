#include "registration/Startup.h"

#include <algorithm>

#include "registration/Decimal.h"

namespace pelnor {

const Text kNoComponents = u"Cannot find any Components in the OCX directory.";

namespace {

const Text kNoSystemFolder =
    u"The Windows system folder could not be determined, so no component can be registered.";
const Text kComponentPattern = u"*.OCX";

}  // namespace

// Copying components into a guessed folder such as "\" would put them in the
// root of the current drive, so an unusable answer stops the program instead.
Text SystemFolderPath(System& system) {
    constexpr std::uint32_t kBufferSize = 255;
    Text buffer(kBufferSize, u' ');
    const std::uint32_t count = system.GetSystemDirectoryA(buffer, kBufferSize);
    if (count == 0 || count >= kBufferSize) return {};
    // The count is in ANSI bytes; a multi-byte path converts to fewer characters.
    return buffer.substr(0, std::min<std::size_t>(count, buffer.find(u'\0')));
}

Text WithTrailingBackslash(const Text& path) {
    if (!path.empty() && path.back() == u'\\') return path;
    return path + u'\\';
}

void FormCreate(System& system) {
    system.InitCommonControls();
}

void FormLoad(System& system, FileSystem& files, Shell& shell, EntryList& List1, Text& strAppDir,
              Text& strSysDir) {
    shell.ProcessPendingMessages();

    if (system.IsPreviousInstanceRunning()) {
        // Ending silently would look as if nothing happened, with the running
        // copy hidden behind other windows. Not reaching it is no reason to
        // say anything.
        try {
            system.BringPreviousInstanceForward();
        } catch (const PlatformError&) {
        }
        shell.EndProgram(kExitRefused);
    }

    strAppDir = WithTrailingBackslash(files.GetApplicationFolder());

    const Text systemFolder = SystemFolderPath(system);
    if (systemFolder.empty()) {
        shell.ShowMessageBox(kNoSystemFolder, kIconStop, shell.GetApplicationTitle());
        shell.EndProgram(kExitRefused);
    }
    strSysDir = WithTrailingBackslash(systemFolder);

    const Text pattern = strAppDir + kComponentPattern;
    if (files.FirstMatchingFile(pattern, 0).empty()) {
        shell.ShowMessageBox(kNoComponents, kIconStop, Text());
        shell.EndProgram(kExitRefused);
    }

    // A longer list cannot be addressed; count them all so the message says
    // how many there are rather than showing a silently cut list.
    std::int32_t found = 0;
    for (Text name = files.FirstMatchingFile(pattern, 0); !name.empty(); name = files.NextMatchingFile()) {
        if (++found <= kMaxEntries) List1.AddEntry(name);
    }
    if (found > kMaxEntries) {
        shell.ShowMessageBox(u"The folder holds " + DecimalText(static_cast<std::uint64_t>(found)) + u" OCX Components, more than the " +
                                    DecimalText(kMaxEntries) + u" that one list can hold. Nothing was registered.",
                                kIconStop, shell.GetApplicationTitle());
        shell.EndProgram(kExitRefused);
    }

    const std::int16_t last = static_cast<std::int16_t>(List1.GetEntryCount() - 1);
    for (std::int16_t position = 0; position <= last; ++position) {
        List1.SetEntryTicked(position, true);
    }
}

}  // namespace pelnor
