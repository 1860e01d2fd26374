#pragma once

#include <cstdint>
#include <optional>

#include "platform/PlatformError.h"
#include "registration/ComponentFile.h"

namespace pelnor {

// Windows' own processor, as the machine code of its native images.
constexpr std::uint16_t kNativeI386 = 0x014C;
constexpr std::uint16_t kNativeAmd64 = 0x8664;
constexpr std::uint16_t kNativeArm64 = 0xAA64;

// What the program knows of the Windows it runs on: its native machine, or
// why that could not be told.
struct WindowsMachine {
    std::optional<std::uint16_t> native;
    Text unknownBecause;
};

// Where a build of a component is delivered: `OCX\<name>`, or its 64-bit
// build `OCX\x64\<name>` beside it.
enum class Build { Delivered, X64 };

inline const Text kX64Folder = u"x64\\";

// Whether a Windows takes the 64-bit builds in `OCX\x64\` at all: 32-bit
// Windows ignores them.
bool LooksForX64Builds(const WindowsMachine& windows);

// The system folder that one build goes to, and the server that registers
// it there.
struct Placement {
    bool wide = false;
    // The folder as this 32-bit program reaches it, with its "\": where the
    // presence test, the copy, the take-back and the version check are done.
    Text folder;
    // The same folder as the server sees it, with its "\": the server is
    // given the file there.
    Text serverFolder;
    // The server's full path.
    Text server;
};

// The 32-bit system folder and its server.
Placement NarrowPlacement(const Text& strSysDir);
// The 64-bit system folder reached through `<Windows folder>\Sysnative\`,
// which the system's redirection of a 32-bit program leaves alone, and its
// 64-bit server; a 64-bit process sees that folder under strSysDir's text.
// `windowsFolder` ends in "\".
Placement WidePlacement(const Text& strSysDir, const Text& windowsFolder);

// A build's placement, or why it cannot be registered on this Windows in
// words that follow "<name>: ".
struct PlaceDecision {
    std::optional<Placement> placement;
    Text refusal;
};

// Decides for a build from its file's headers. `withX64Build` says that a
// delivered file has its 64-bit build beside it in `OCX\x64\`, so that it
// must be the 32-bit one.
PlaceDecision PlaceBuild(const ComponentFile& file, Build build, bool withX64Build, const WindowsMachine& windows,
                         const Text& strSysDir, const Text& windowsFolder);

// The server's command line for one file: both paths in full and quoted, so
// that neither a planted regsvr32.exe nor a blank in a name can change what
// runs or what it is given.
Text ServerCommandLine(const Placement& placement, const Text& name);

// "the system folder" or "the 64-bit system folder", for the reasons.
Text FolderWords(const Placement& placement);

// Why the file that a server could not load from a system folder cannot
// work there, read from its headers; nothing when they show no cause.
std::optional<Text> UnloadableThere(const ComponentFile& there, const Placement& placement);

// How a report or log line names the build it is about, after the
// component's name: " (64-bit build)" for a file bound for the 64-bit system
// folder or delivered as one, " (32-bit build)" for a file that has a 64-bit
// build beside it, and nothing otherwise.
Text BuildTag(Build build, bool wide, bool withX64Build);

}  // namespace pelnor
