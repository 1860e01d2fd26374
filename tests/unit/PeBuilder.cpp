#include "PeBuilder.h"

#include <algorithm>

namespace pelnor::testing {

namespace {

// The section is mapped at 0x1000 but lies at 0x200 in the file: content at offset 0x40 has the
// RVA 0x1040 and the file offset 0x240.
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::size_t kSectionOffset = 0x200;

void Align(std::vector<std::uint8_t>& bytes, std::size_t to) {
    while (bytes.size() % to != 0) bytes.push_back(0);
}

// Returns an offset and not a pointer, because later growth may move the vector's storage. The
// space is zeroed, and the callers rely on that for each field, terminator and padding byte they
// do not write.
std::size_t Reserve(std::vector<std::uint8_t>& bytes, std::size_t size) {
    Align(bytes, 4);
    const std::size_t at = bytes.size();
    bytes.resize(at + size, 0);
    return at;
}

// Strings are not aligned and may end at an odd offset; the next Reserve pads to a multiple of
// four again.
std::size_t PutString(std::vector<std::uint8_t>& bytes, const std::string& text) {
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return at;
}

std::uint32_t Rva(std::size_t sectionOffset) {
    return kSectionRva + static_cast<std::uint32_t>(sectionOffset);
}

}  // namespace

// Writes the low byte first, whatever the host's byte order. It never grows the vector: at throws
// std::out_of_range when the offset lies outside.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    PutU16(bytes, offset, static_cast<std::uint16_t>(value));
    PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t RvaOfOffset(std::size_t fileOffset) {
    return Rva(fileOffset - kSectionOffset);
}

PeBytes BuildPe(const PeLayout& layout) {
    const bool wide = layout.machine == 0x8664 || layout.machine == 0xAA64;
    PeBytes pe;

    // The section's content first, offsets relative to its start.
    std::vector<std::uint8_t> section;
    std::size_t exportDirectory = 0, exportNames = 0, importDirectory = 0, resources = 0, versionBlock = 0;
    if (!layout.exports.empty()) {
        const std::size_t entries = layout.exports.size() + layout.repeatLastExport;
        exportDirectory = Reserve(section, 40);
        const std::size_t functions = Reserve(section, 4 * entries);
        exportNames = Reserve(section, 4 * entries);
        const std::size_t ordinals = Reserve(section, 2 * entries);
        std::size_t lastName = 0;
        for (std::size_t i = 0; i < entries; ++i) {
            PutU32(section, functions + 4 * i, Rva(0));
            PutU16(section, ordinals + 2 * i, static_cast<std::uint16_t>(i));
            if (i < layout.exports.size()) lastName = PutString(section, layout.exports[i]);
            PutU32(section, exportNames + 4 * i, Rva(lastName));
        }
        const auto count = static_cast<std::uint32_t>(entries);
        PutU32(section, exportDirectory + 20, count);
        PutU32(section, exportDirectory + 24, count);
        PutU32(section, exportDirectory + 28, Rva(functions));
        PutU32(section, exportDirectory + 32, Rva(exportNames));
        PutU32(section, exportDirectory + 36, Rva(ordinals));
    }
    const std::size_t descriptors = layout.imports.empty() ? 0 : layout.imports.size() + layout.repeatLastImport;
    if (!layout.imports.empty()) {
        importDirectory = Reserve(section, 20 * (descriptors + 1));
        std::size_t lastName = 0, lastThunks = 0;
        for (std::size_t i = 0; i < descriptors; ++i) {
            if (i < layout.imports.size()) {
                lastThunks = Reserve(section, 8);
                lastName = PutString(section, layout.imports[i]);
            }
            PutU32(section, importDirectory + 20 * i + 12, Rva(lastName));
            PutU32(section, importDirectory + 20 * i + 16, Rva(lastThunks));
        }
    }
    if (layout.version) {
        // Type 16 -> name 1 -> language 0x409 -> data entry -> VS_VERSIONINFO.
        resources = Reserve(section, 3 * 24 + 16);
        const std::size_t block = Reserve(section, 40 + 52);
        versionBlock = block;
        for (std::size_t level = 0; level < 3; ++level) {
            const std::size_t directory = resources + 24 * level;
            PutU16(section, directory + 14, 1);
            PutU32(section, directory + 16, level == 0 ? 16u : level == 1 ? 1u : 0x409u);
            const std::uint32_t next = static_cast<std::uint32_t>(24 * (level + 1));
            PutU32(section, directory + 20, level < 2 ? (next | 0x80000000u) : next);
        }
        PutU32(section, resources + 72, Rva(block));
        PutU32(section, resources + 76, 40 + 52);
        PutU16(section, block, 40 + 52);
        PutU16(section, block + 2, 52);
        const std::u16string key = u"VS_VERSION_INFO";
        for (std::size_t i = 0; i < key.size(); ++i) PutU16(section, block + 6 + 2 * i, key[i]);
        const std::size_t fixed = block + 40;
        const auto& v = layout.version->parts;
        PutU32(section, fixed, 0xFEEF04BD);
        PutU32(section, fixed + 4, 0x00010000);
        PutU32(section, fixed + 8, static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
        PutU32(section, fixed + 12, static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
    }
    Align(section, 0x200);

    // The headers.
    const std::size_t optionalSize = wide ? 240 : 224;
    std::vector<std::uint8_t>& bytes = pe.bytes;
    bytes.assign(kSectionOffset, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    pe.peSignature = 0x40;
    PutU32(bytes, 0x3C, static_cast<std::uint32_t>(pe.peSignature));
    PutU32(bytes, pe.peSignature, 0x00004550);
    pe.coffHeader = pe.peSignature + 4;
    PutU16(bytes, pe.coffHeader, layout.machine);
    PutU16(bytes, pe.coffHeader + 2, 1);
    PutU16(bytes, pe.coffHeader + 16, static_cast<std::uint16_t>(optionalSize));
    PutU16(bytes, pe.coffHeader + 18, layout.characteristics);
    pe.optionalHeader = pe.coffHeader + 20;
    PutU16(bytes, pe.optionalHeader, wide ? 0x020B : 0x010B);
    const std::size_t directories = pe.optionalHeader + (wide ? 112 : 96);
    PutU32(bytes, directories - 4, 16);
    const auto sectionSize = static_cast<std::uint32_t>(section.size());
    if (!layout.exports.empty()) {
        PutU32(bytes, directories, Rva(exportDirectory));
        PutU32(bytes, directories + 4, 40);
    }
    if (!layout.imports.empty()) {
        PutU32(bytes, directories + 8, Rva(importDirectory));
        PutU32(bytes, directories + 12, static_cast<std::uint32_t>(20 * (descriptors + 1)));
    }
    if (layout.version) {
        PutU32(bytes, directories + 16, Rva(resources));
        PutU32(bytes, directories + 20, sectionSize - static_cast<std::uint32_t>(resources));
    }
    pe.sectionTable = pe.optionalHeader + optionalSize;
    std::copy_n(".rdata", 6, bytes.begin() + static_cast<std::ptrdiff_t>(pe.sectionTable));
    PutU32(bytes, pe.sectionTable + 8, sectionSize);
    PutU32(bytes, pe.sectionTable + 12, kSectionRva);
    PutU32(bytes, pe.sectionTable + 16, sectionSize);
    PutU32(bytes, pe.sectionTable + 20, static_cast<std::uint32_t>(kSectionOffset));
    bytes.insert(bytes.end(), section.begin(), section.end());

    pe.exportDirectory = kSectionOffset + exportDirectory;
    pe.exportNames = kSectionOffset + exportNames;
    pe.importDirectory = kSectionOffset + importDirectory;
    pe.versionBlock = kSectionOffset + versionBlock;
    pe.sectionEnd = kSectionOffset + section.size();
    return pe;
}

std::vector<std::uint8_t> GoodComponent(std::optional<FileVersion> version) {
    PeLayout layout;
    layout.version = version;
    return BuildPe(layout).bytes;
}

}  // namespace pelnor::testing
