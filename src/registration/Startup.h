#pragma once

#include <cstdint>

#include "platform/EntryList.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "platform/System.h"

namespace pelnor {

// The list addresses entries with a 16-bit signed index.
constexpr std::int32_t kMaxEntries = 32767;

// The message of a start that finds no component.
extern const Text kNoComponents;

// Exit status of a start that refused to run or found nothing to do.
constexpr int kExitRefused = 1;

// A path ending in "\" is kept as it is; otherwise one "\" is appended.
Text WithTrailingBackslash(const Text& path);

// The Windows system folder as the system gives it, without a final "\";
// empty text when it cannot be determined or does not fit.
Text SystemFolderPath(System& system);

// The window's creation step: runs before any control exists.
void FormCreate(System& system);

// The window's load step: sets strAppDir and strSysDir and fills List1 with
// the components found, every one ticked, or ends the program.
void FormLoad(System& system, FileSystem& files, Shell& shell, EntryList& List1, Text& strAppDir,
              Text& strSysDir);

}  // namespace pelnor
