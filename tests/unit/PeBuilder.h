#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registration/ComponentFile.h"

namespace pelnor::testing {

// What a small PE image built for a test holds.
struct PeLayout {
    std::uint16_t machine = 0x014C;          // i386
    std::uint16_t characteristics = 0x2102;  // DLL, 32-bit, executable
    std::vector<std::string> exports = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer"};
    std::vector<std::string> imports = {"KERNEL32.dll", "ole32.dll"};
    std::optional<FileVersion> version;
    // Entries added after the export names and after the import descriptors
    // that all point at the table's last name, as a hostile file's may.
    std::size_t repeatLastExport = 0;
    std::size_t repeatLastImport = 0;
};

// The bytes, and where each structure starts, for tests that damage one.
struct PeBytes {
    std::vector<std::uint8_t> bytes;
    std::size_t peSignature = 0;
    std::size_t coffHeader = 0;
    std::size_t optionalHeader = 0;
    std::size_t sectionTable = 0;
    std::size_t exportDirectory = 0;
    std::size_t exportNames = 0;     // the array of name pointers
    std::size_t importDirectory = 0;
    std::size_t versionBlock = 0;
    std::size_t sectionEnd = 0;      // the file offset just past the one section
};

// The relative address of a file offset inside the one section.
std::uint32_t RvaOfOffset(std::size_t fileOffset);

// One section holding the export and import tables and the resources; a
// 64-bit machine gets a PE32+ header.
PeBytes BuildPe(const PeLayout& layout = {});

// A good 32-bit component, and one with a version block.
std::vector<std::uint8_t> GoodComponent(std::optional<FileVersion> version = std::nullopt);

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace pelnor::testing
