#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/PlatformError.h"

namespace pelnor {

// A file version from a version block: major, minor, build, revision.
struct FileVersion {
    std::array<std::uint16_t, 4> parts{};
    friend auto operator<=>(const FileVersion&, const FileVersion&) = default;
};

// "1.0.0.0"
Text VersionText(const FileVersion& version);

// The processor an image is built for, by its machine code; the two that
// Pelnor registers are read in full.
enum class Machine {
    Unknown,  // not an image
    I386,
    Amd64,
    Arm64,
    Other,
};

// What a file's headers say about it as a component for this program.
enum class ComponentKind {
    NotAnImage,         // not a PE image, or its headers are malformed or cut short
    OtherProcessor,     // an image for a processor other than i386 and AMD64, not read further
    NotADll,            // an image that is not flagged as a DLL
    NoRegisterEntry,    // a DLL that exports no DllRegisterServer by name
    Component,          // a DLL exporting DllRegisterServer
    // Its tables name more than the file's size allows for: many entries
    // sharing long names, which no linker writes.
    TablesTooLarge,
};

struct ComponentFile {
    ComponentKind kind = ComponentKind::NotAnImage;
    Machine machine = Machine::Unknown;
    // The machine code as written in the header, 0 for no image.
    std::uint16_t machineCode = 0;
    // The DLLs named by the import table, as written there; empty when the
    // table is absent or could not be read.
    std::vector<std::string> imports;
    // VS_FIXEDFILEINFO's file version, when a well-formed version block is
    // there.
    std::optional<FileVersion> version;
};

// Reads a file's bytes as a PE image without loading it. Every offset, size
// and count is checked against the buffer: anything that points outside it
// makes the file NotAnImage, never a read past its end. The work and memory
// it takes grow with the file's size alone.
ComponentFile InspectComponentFile(std::span<const std::uint8_t> bytes);

// Why a file of this kind cannot be registered, in words that follow
// "<name>: "; nothing for a Component. Which processor a component may be
// built for depends on the Windows it is registered on, and is told where the
// component is placed.
std::optional<Text> ComponentKindProblem(ComponentKind kind);

// API-set names ("api-ms-...", "ext-ms-...") are resolved by the loader, not
// found as files.
bool IsApiSetName(const std::string& dll);

}  // namespace pelnor
