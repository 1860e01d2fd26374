#include "registration/ComponentFile.h"

#include <algorithm>
#include <string_view>

#include "registration/Decimal.h"

namespace pelnor {

namespace {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint16_t kPe32Magic = 0x010B;
constexpr std::uint16_t kPe32PlusMagic = 0x020B;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kResourceTypeVersion = 16;

// The buffer, read only through checked little-endian loads.
class Bytes {
public:
    // Keeps a view, not a copy, so the caller's buffer must outlive this object and the Image
    // built on it.
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const { return bytes_.size(); }
    bool Holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= Size() && length <= Size() - offset;
    }
    std::optional<std::uint16_t> U16(std::uint64_t offset) const {
        if (!Holds(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const {
        if (!Holds(offset, 4)) return std::nullopt;
        return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }
    // `length` bytes from `offset`, which the caller has checked.
    std::string_view Chars(std::uint64_t offset, std::uint64_t length) const {
        return {reinterpret_cast<const char*>(bytes_.data() + offset), static_cast<std::size_t>(length)};
    }

private:
    std::span<const std::uint8_t> bytes_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

// Twice the file's size, and some to spare for a small file: far beyond what
// a file's own names take, with room for names that several entries share.
std::uint64_t ScanBudget(std::uint64_t size) {
    return 2 * size + 64 * 1024;
}

// A region of the file that one data structure may occupy: the part of its
// section that the file holds.
struct Region {
    std::uint64_t offset;
    std::uint64_t length;
};

class Image {
public:
    explicit Image(Bytes bytes) : bytes_(bytes), budget_(ScanBudget(bytes.Size())) {}

    // The headers up to the section table; false when any of it is missing.
    bool ReadHeaders(ComponentFile& file);
    // Each false means that structure is malformed, or that reading it took
    // more than the budget.
    bool ExportsByName(std::string_view wanted, bool& found);
    bool ReadImports(std::vector<std::string>& names);
    std::optional<FileVersion> ReadVersion();
    // The names read so far took the whole budget.
    bool Exhausted() const { return exhausted_; }

private:
    // Where the bytes at `rva` lie in the file, up to the end of their section.
    // Each section looked at counts against the budget.
    std::optional<Region> Locate(std::uint32_t rva);
    // The NUL-terminated name at `rva`, within its section, without its NUL.
    // Every byte looked at counts against the budget.
    std::optional<std::string_view> NameAt(std::uint32_t rva);

    Bytes bytes_;
    // Bytes of names and sections that may still be looked at. Many table
    // entries may point at one long name, and reading each in full would
    // take time and memory that grow with the square of the file's size; a
    // file's own names, each read once, need no more than the file holds.
    std::uint64_t budget_;
    bool exhausted_ = false;
    std::vector<Section> sections_;
    DataDirectory exports_, imports_, resources_;
};

bool Image::ReadHeaders(ComponentFile& file) {
    if (bytes_.U16(0) != 0x5A4D) return false;  // "MZ"
    const auto peOffset = bytes_.U32(0x3C);
    if (!peOffset || bytes_.U32(*peOffset) != 0x00004550) return false;  // "PE\0\0"
    const std::uint64_t coff = *peOffset + std::uint64_t{4};
    const auto machine = bytes_.U16(coff);
    const auto sectionCount = bytes_.U16(coff + 2);
    const auto optionalSize = bytes_.U16(coff + 16);
    const auto characteristics = bytes_.U16(coff + 18);
    if (!machine || !sectionCount || !optionalSize || !characteristics) return false;

    file.machineCode = *machine;
    file.machine = *machine == kMachineI386    ? Machine::I386
                   : *machine == kMachineAmd64 ? Machine::Amd64
                   : *machine == kMachineArm64 ? Machine::Arm64
                                               : Machine::Other;
    if (file.machine != Machine::I386 && file.machine != Machine::Amd64) {
        file.kind = ComponentKind::OtherProcessor;
        return true;
    }

    // A PE32 header for i386, a PE32+ one for AMD64; their data directories
    // start at 96 and 112, each after its count. A header too short for one
    // of them simply has none.
    const bool wide = file.machine == Machine::Amd64;
    const std::uint64_t optional = coff + 20;
    if (!bytes_.Holds(optional, *optionalSize) || bytes_.U16(optional) != (wide ? kPe32PlusMagic : kPe32Magic)) {
        return false;
    }
    const std::uint64_t directories = wide ? 112 : 96;
    if (*optionalSize < directories) return false;
    const std::uint64_t directoryCount =
        std::min<std::uint64_t>(*bytes_.U32(optional + directories - 4), (*optionalSize - directories) / 8);
    DataDirectory* wanted[] = {&exports_, &imports_, &resources_};
    for (std::uint64_t i = 0; i < 3 && i < directoryCount; ++i) {
        wanted[i]->rva = *bytes_.U32(optional + directories + 8 * i);
        wanted[i]->size = *bytes_.U32(optional + directories + 8 * i + 4);
    }

    const std::uint64_t table = optional + *optionalSize;
    if (!bytes_.Holds(table, std::uint64_t{40} * *sectionCount)) return false;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t header = table + 40 * i;
        sections_.push_back(Section{*bytes_.U32(header + 12), *bytes_.U32(header + 16), *bytes_.U32(header + 20)});
    }

    if ((*characteristics & kFileDll) == 0) {
        file.kind = ComponentKind::NotADll;
        return true;
    }
    bool registers = false;
    if (!ExportsByName("DllRegisterServer", registers)) {
        if (!exhausted_) return false;
        file.kind = ComponentKind::TablesTooLarge;
        return true;
    }
    file.kind = registers ? ComponentKind::Component : ComponentKind::NoRegisterEntry;
    return true;
}

std::optional<Region> Image::Locate(std::uint32_t rva) {
    for (const auto& section : sections_) {
        // A file with many sections and many names would otherwise cost
        // their product.
        if (budget_ == 0) {
            exhausted_ = true;
            return std::nullopt;
        }
        --budget_;
        if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize) continue;
        const std::uint64_t offset = std::uint64_t{section.rawOffset} + (rva - section.virtualAddress);
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{section.rawOffset} + section.rawSize, bytes_.Size());
        if (offset >= end) return std::nullopt;
        return Region{offset, end - offset};
    }
    return std::nullopt;
}

std::optional<std::string_view> Image::NameAt(std::uint32_t rva) {
    const auto region = Locate(rva);
    if (!region) return std::nullopt;
    const std::uint64_t looked = std::min(region->length, budget_);
    const std::string_view text = bytes_.Chars(region->offset, looked);
    const auto end = text.find('\0');
    if (end == std::string_view::npos) {
        // Runs off its section, or past what may still be read.
        if (looked < region->length) exhausted_ = true;
        budget_ -= looked;
        return std::nullopt;
    }
    budget_ -= end + 1;
    return text.substr(0, end);
}

bool Image::ExportsByName(std::string_view wanted, bool& found) {
    found = false;
    if (exports_.rva == 0) return true;  // no export table
    const auto directory = Locate(exports_.rva);
    if (!directory || directory->length < 40) return false;
    const std::uint32_t nameCount = *bytes_.U32(directory->offset + 24);
    const std::uint32_t namesRva = *bytes_.U32(directory->offset + 32);
    if (nameCount == 0) return true;
    // The whole array of name pointers must lie in its section, which also
    // bounds an absurd count by the file's size.
    const auto names = Locate(namesRva);
    if (!names || names->length / 4 < nameCount) return false;
    for (std::uint64_t i = 0; i < nameCount; ++i) {
        const auto name = NameAt(*bytes_.U32(names->offset + 4 * i));
        if (!name) return false;
        if (*name == wanted) {
            found = true;
            return true;
        }
    }
    return true;
}

bool Image::ReadImports(std::vector<std::string>& names) {
    if (imports_.rva == 0) return true;
    const auto table = Locate(imports_.rva);
    if (!table) return false;
    // Descriptors of 20 bytes, up to an all-zero one.
    for (std::uint64_t at = 0;; at += 20) {
        if (at + 20 > table->length) return false;
        const std::uint64_t descriptor = table->offset + at;
        const std::uint32_t nameRva = *bytes_.U32(descriptor + 12);
        if (nameRva == 0 && *bytes_.U32(descriptor + 16) == 0) return true;
        const auto name = NameAt(nameRva);
        if (!name) return false;
        names.emplace_back(*name);
    }
}

std::optional<FileVersion> Image::ReadVersion() {
    if (resources_.rva == 0) return std::nullopt;
    const auto root = Locate(resources_.rva);
    if (!root) return std::nullopt;
    // An entry of a resource directory: the subdirectory or data entry it
    // leads to, as an offset from the root. `id` 0 takes the first entry.
    const auto entryOf = [&](std::uint64_t directory, std::uint32_t id, bool wantDirectory) -> std::optional<std::uint64_t> {
        if (!bytes_.Holds(root->offset + directory, 16) || directory + 16 > root->length) return std::nullopt;
        const std::uint64_t base = root->offset + directory;
        const std::uint64_t named = *bytes_.U16(base + 12);
        const std::uint64_t numbered = *bytes_.U16(base + 14);
        for (std::uint64_t i = 0; i < named + numbered; ++i) {
            const std::uint64_t entry = base + 16 + 8 * i;
            if (directory + 16 + 8 * (i + 1) > root->length) return std::nullopt;
            const std::uint32_t name = *bytes_.U32(entry);
            const std::uint32_t target = *bytes_.U32(entry + 4);
            if (id != 0 && (i < named || name != id)) continue;
            const bool isDirectory = (target & 0x80000000u) != 0;
            if (isDirectory != wantDirectory) return std::nullopt;
            return target & 0x7FFFFFFFu;
        }
        return std::nullopt;
    };
    const auto type = entryOf(0, kResourceTypeVersion, true);
    if (!type) return std::nullopt;
    const auto name = entryOf(*type, 0, true);
    if (!name) return std::nullopt;
    const auto data = entryOf(*name, 0, false);
    if (!data || *data + 8 > root->length) return std::nullopt;
    const std::uint32_t blockRva = *bytes_.U32(root->offset + *data);
    const std::uint32_t blockSize = *bytes_.U32(root->offset + *data + 4);
    const auto block = Locate(blockRva);
    if (!block || block->length < blockSize) return std::nullopt;

    // VS_VERSIONINFO: three 16-bit fields, the key "VS_VERSION_INFO" in
    // UTF-16 with its NUL, padding to 32 bits, then VS_FIXEDFILEINFO.
    constexpr std::uint64_t kFixedOffset = 6 + 2 * 16 + 2;  // 40, already aligned
    constexpr std::uint64_t kFixedSize = 52;
    const std::uint16_t valueLength = bytes_.U16(block->offset + 2).value_or(0);
    if (blockSize < kFixedOffset + kFixedSize || valueLength < kFixedSize) return std::nullopt;
    const std::u16string_view key = u"VS_VERSION_INFO";
    for (std::uint64_t i = 0; i <= key.size(); ++i) {
        const char16_t expected = i < key.size() ? key[i] : u'\0';
        if (bytes_.U16(block->offset + 6 + 2 * i) != expected) return std::nullopt;
    }
    const std::uint64_t fixed = block->offset + kFixedOffset;
    if (bytes_.U32(fixed) != kFixedFileInfoSignature) return std::nullopt;
    const std::uint32_t high = *bytes_.U32(fixed + 8);
    const std::uint32_t low = *bytes_.U32(fixed + 12);
    return FileVersion{{static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
                        static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)}};
}

}  // namespace

Text VersionText(const FileVersion& version) {
    Text text;
    for (std::size_t i = 0; i < version.parts.size(); ++i) {
        if (i > 0) text += u'.';
        text += DecimalText(version.parts[i]);
    }
    return text;
}

ComponentFile InspectComponentFile(std::span<const std::uint8_t> bytes) {
    ComponentFile file;
    Image image{Bytes(bytes)};
    if (!image.ReadHeaders(file)) return ComponentFile{};
    if (file.kind == ComponentKind::OtherProcessor || file.kind == ComponentKind::TablesTooLarge) return file;
    if (!image.ReadImports(file.imports)) {
        file.imports.clear();
        if (image.Exhausted()) {
            file.kind = ComponentKind::TablesTooLarge;
            return file;
        }
    }
    file.version = image.ReadVersion();
    return file;
}

std::optional<Text> ComponentKindProblem(ComponentKind kind) {
    switch (kind) {
        case ComponentKind::NotAnImage: return u"is not a Windows component file";
        case ComponentKind::OtherProcessor: return u"is built for another processor; only x86 and x64 components can be registered";
        case ComponentKind::NotADll: return u"is a program, not a component";
        case ComponentKind::NoRegisterEntry: return u"has no DllRegisterServer entry point";
        case ComponentKind::TablesTooLarge: return u"has import or export tables too large to be read";
        case ComponentKind::Component: return std::nullopt;
    }
    return std::nullopt;
}

bool IsApiSetName(const std::string& dll) {
    const auto startsWith = [&](std::string_view prefix) {
        if (dll.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = dll[i];
            // Only the DLL's letters are lowered, so the prefixes must be written in lower case:
            // "API-MS-Win" matches "api-ms-".
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return startsWith("api-ms-") || startsWith("ext-ms-");
}

}  // namespace pelnor
