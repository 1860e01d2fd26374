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

// What a file's headers say about it as a component for this program.
enum class ComponentKind {
    NotAnImage,         // not a PE image, or its headers are malformed or cut short
    Wide64,             // a 64-bit image
    OtherProcessor,     // a 32-bit image for a processor other than i386
    NotADll,            // an i386 image that is not flagged as a DLL
    NoRegisterEntry,    // an i386 DLL that exports no DllRegisterServer by name
    Component,          // an i386 DLL exporting DllRegisterServer
};

struct ComponentFile {
    ComponentKind kind = ComponentKind::NotAnImage;
    // The DLLs named by the import table, as written there; empty when the
    // table is absent or could not be read.
    std::vector<std::string> imports;
    // VS_FIXEDFILEINFO's file version, when a well-formed version block is
    // there.
    std::optional<FileVersion> version;
};

// Reads a file's bytes as a PE image without loading it. Every offset, size
// and count is checked against the buffer: anything that points outside it
// makes the file NotAnImage, never a read past its end.
ComponentFile InspectComponentFile(std::span<const std::uint8_t> bytes);

// Why a file of this kind cannot be registered here, in words that follow
// "<name>: "; nothing for a Component.
std::optional<Text> ComponentKindProblem(ComponentKind kind);

// API-set names ("api-ms-...", "ext-ms-...") are resolved by the loader, not
// found as files.
bool IsApiSetName(const std::string& dll);

}  // namespace pelnor
