/*
 * Feeds PE images made in memory to InspectComponentFile and checks the kind, machine, imports and
 * version it reports. BuildPe turns a PeLayout into bytes and also returns the offsets of parts it
 * wrote, so a case can first shape a valid image and then break one chosen field. The suites with
 * a damage function follow one path: build, damage, inspect, compare. Damage to the headers or the
 * export table can change the kind, whereas damage to the import table or the version block costs
 * only those details.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "PeBuilder.h"
#include "registration/ComponentFile.h"

namespace pelnor {
namespace {

using ::testing::ElementsAre;
using testing::BuildPe;
using testing::PeBytes;
using testing::PeLayout;
using testing::PutU16;
using testing::PutU32;

struct KindCase {
    const char* what;
    PeLayout layout;
    // Damage done to the built bytes; none leaves them as built.
    std::function<void(PeBytes&)> damage;
    ComponentKind kind;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }
};

class HeaderKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(HeaderKind, IsReadFromTheBytesAlone) {
    PeBytes pe = BuildPe(GetParam().layout);
    // A null function tests false, so a row with nullptr is inspected as built; calling it would
    // throw.
    if (GetParam().damage) GetParam().damage(pe);
    EXPECT_EQ(InspectComponentFile(pe.bytes).kind, GetParam().kind);
}

// Each case states just its difference from the default layout, which is itself a good component,
// as good_i386_dll shows. Fields that aren't set keep their defaults, such as exports that include
// DllRegisterServer.
PeLayout With(std::function<void(PeLayout&)> change) {
    PeLayout layout;
    change(layout);
    return layout;
}

// The member pointer names an offset that is known only once the image is built, so the cut is
// worked out inside the returned function. The file keeps the bytes before the part and extra
// bytes of it: sectionTable with 39 leaves the first section header one byte short of its 40.
auto CutAt(std::size_t PeBytes::*field, std::size_t extra = 0) {
    return [field, extra](PeBytes& pe) { pe.bytes.resize(pe.*field + extra); };
}

const std::string kText = "[component]\r\nThis is not a program.\r\n";

// Offsets follow the PE format: 0x3C holds the offset of the PE signature, coffHeader + 2 the
// section count and + 16 the optional header's size, optionalHeader + 96 the export table's
// address in a 32-bit image. Case names become part of the test names, so they must be unique and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderKind,
    ::testing::Values(
        KindCase{"good_i386_dll", {}, nullptr, ComponentKind::Component},
        KindCase{"good_amd64_dll", With([](PeLayout& s) { s.machine = 0x8664; }), nullptr, ComponentKind::Component},
        KindCase{"amd64_exe", With([](PeLayout& s) {
                     s.machine = 0x8664;
                     // The DLL flag, 0x2000, isn't set in 0x0022. The exports still hold
                     // DllRegisterServer, so the kind must come from the flag and not from the
                     // exports.
                     s.characteristics = 0x0022;
                 }),
                 nullptr, ComponentKind::NotADll},
        KindCase{"amd64_no_DllRegisterServer", With([](PeLayout& s) {
                     s.machine = 0x8664;
                     s.exports = {"DllGetClassObject"};
                 }),
                 nullptr, ComponentKind::NoRegisterEntry},
        KindCase{"amd64_cut_in_optional_header", With([](PeLayout& s) { s.machine = 0x8664; }),
                 CutAt(&PeBytes::optionalHeader, 110), ComponentKind::NotAnImage},
        KindCase{"pe32_header_on_amd64", With([](PeLayout& s) { s.machine = 0x8664; }),
                 [](PeBytes& pe) { PutU16(pe.bytes, pe.optionalHeader, 0x010B); }, ComponentKind::NotAnImage},
        KindCase{"arm64", With([](PeLayout& s) { s.machine = 0xAA64; }), nullptr, ComponentKind::OtherProcessor},
        KindCase{"ia64", With([](PeLayout& s) { s.machine = 0x0200; }), nullptr, ComponentKind::OtherProcessor},
        KindCase{"arm32", With([](PeLayout& s) { s.machine = 0x01C4; }), nullptr, ComponentKind::OtherProcessor},
        KindCase{"exe", With([](PeLayout& s) { s.characteristics = 0x0102; }), nullptr, ComponentKind::NotADll},
        KindCase{"no_DllRegisterServer",
                 With([](PeLayout& s) { s.exports = {"DllGetClassObject", "DllUnregisterServer"}; }), nullptr,
                 ComponentKind::NoRegisterEntry},
        KindCase{"no_export_table", With([](PeLayout& s) { s.exports.clear(); }), nullptr,
                 ComponentKind::NoRegisterEntry},
        KindCase{"name_differs_in_case", With([](PeLayout& s) { s.exports = {"dllregisterserver"}; }), nullptr,
                 ComponentKind::NoRegisterEntry},
        KindCase{"text_file", {},
                 [](PeBytes& pe) { pe.bytes.assign(kText.begin(), kText.end()); }, ComponentKind::NotAnImage},
        KindCase{"empty_file", {}, [](PeBytes& pe) { pe.bytes.clear(); }, ComponentKind::NotAnImage},
        KindCase{"mz_only", {}, [](PeBytes& pe) { pe.bytes.resize(2); }, ComponentKind::NotAnImage},
        KindCase{"cut_in_dos_header", {}, [](PeBytes& pe) { pe.bytes.resize(0x3E); }, ComponentKind::NotAnImage},
        KindCase{"cut_in_pe_signature", {}, CutAt(&PeBytes::peSignature, 2), ComponentKind::NotAnImage},
        KindCase{"cut_in_coff_header", {}, CutAt(&PeBytes::coffHeader, 18), ComponentKind::NotAnImage},
        KindCase{"cut_in_optional_header", {}, CutAt(&PeBytes::optionalHeader, 100), ComponentKind::NotAnImage},
        KindCase{"cut_in_section_table", {}, CutAt(&PeBytes::sectionTable, 39), ComponentKind::NotAnImage},
        KindCase{"cut_in_export_directory", {}, CutAt(&PeBytes::exportDirectory, 30), ComponentKind::NotAnImage},
        KindCase{"cut_in_export_names", {}, CutAt(&PeBytes::exportNames, 6), ComponentKind::NotAnImage},
        KindCase{"pe_offset_past_the_end", {}, [](PeBytes& pe) { PutU32(pe.bytes, 0x3C, 0xFFFFFFF0u); },
                 ComponentKind::NotAnImage},
        KindCase{"pe_offset_at_the_last_bytes", {},
                 [](PeBytes& pe) { PutU32(pe.bytes, 0x3C, static_cast<std::uint32_t>(pe.bytes.size() - 2)); },
                 ComponentKind::NotAnImage},
        KindCase{"optional_header_size_past_the_end", {},
                 [](PeBytes& pe) { PutU16(pe.bytes, pe.coffHeader + 16, 0xFFFF); }, ComponentKind::NotAnImage},
        KindCase{"absurd_section_count", {},
                 [](PeBytes& pe) { PutU16(pe.bytes, pe.coffHeader + 2, 0xFFFF); }, ComponentKind::NotAnImage},
        KindCase{"section_data_past_the_end", {},
                 [](PeBytes& pe) { PutU32(pe.bytes, pe.sectionTable + 20, 0x7FFFFFF0u); },
                 ComponentKind::NotAnImage},
        KindCase{"export_directory_outside_every_section", {},
                 [](PeBytes& pe) { PutU32(pe.bytes, pe.optionalHeader + 96, 0x00900000u); },
                 ComponentKind::NotAnImage},
        KindCase{"absurd_export_name_count", {},
                 [](PeBytes& pe) { PutU32(pe.bytes, pe.exportDirectory + 24, 0xFFFFFFFFu); },
                 ComponentKind::NotAnImage},
        KindCase{"export_name_pointer_past_the_end", {},
                 [](PeBytes& pe) { PutU32(pe.bytes, pe.exportNames, 0xFFFFFF00u); }, ComponentKind::NotAnImage},
        KindCase{"pe32plus_header_on_i386", {},
                 [](PeBytes& pe) { PutU16(pe.bytes, pe.optionalHeader, 0x020B); }, ComponentKind::NotAnImage}),
    [](const auto& info) { return std::string(info.param.what); });

struct MachineCase {
    std::uint16_t code;
    Machine machine;
};

TEST(ComponentFile, MachineIsToldByItsCode) {
    const MachineCase cases[] = {{0x014C, Machine::I386},
                                 {0x8664, Machine::Amd64},
                                 {0xAA64, Machine::Arm64},
                                 {0x0200, Machine::Other},
                                 {0x01C4, Machine::Other}};
    for (const auto& c : cases) {
        // The built bytes are gone after this statement, so the checks below rely on values kept
        // in the result alone.
        const ComponentFile file = InspectComponentFile(BuildPe(With([&](PeLayout& s) { s.machine = c.code; })).bytes);
        EXPECT_EQ(file.machine, c.machine) << std::hex << c.code;
        // The raw code is kept as well: 0x0200 and 0x01C4 both map to Other and are told apart
        // only by it.
        EXPECT_EQ(file.machineCode, c.code);
    }
    // With no bytes there is no code to read, which gives Unknown; Other is for a code that was
    // read but has no machine of its own.
    EXPECT_EQ(InspectComponentFile(std::vector<std::uint8_t>{}).machine, Machine::Unknown);
}

// In a 64-bit image the directory entries start 112 bytes into the optional header, not 96, so a
// reader that kept the 32-bit offsets would look 16 bytes too early for both tables.
TEST(ComponentFile, Amd64ImportsAndVersionAreReadFromItsWiderHeader) {
    const PeBytes pe = BuildPe(With([](PeLayout& s) {
        s.machine = 0x8664;
        s.imports = {"KERNEL32.dll", "vcruntime140.dll"};
        s.version = FileVersion{{3, 1, 4, 1}};
    }));
    const ComponentFile file = InspectComponentFile(pe.bytes);
    EXPECT_EQ(file.kind, ComponentKind::Component);
    EXPECT_THAT(file.imports, ElementsAre("KERNEL32.dll", "vcruntime140.dll"));
    EXPECT_EQ(file.version, (FileVersion{{3, 1, 4, 1}}));
}

TEST(ComponentFile, ExportNameRunningToTheEndWithoutItsNulIsMalformed) {
    PeBytes pe = BuildPe(With([](PeLayout& s) {
        s.exports = {"DllRegisterServer"};
        s.imports.clear();
    }));
    // Letters from the name's start to the end of the file: no NUL is left.
    const std::string name = "DllRegisterServer";
    const auto at = std::search(pe.bytes.begin(), pe.bytes.end(), name.begin(), name.end());
    // Stops the test here, as a fill from the end would change nothing and the image would stay
    // valid.
    ASSERT_NE(at, pe.bytes.end());
    // The fill also overwrites the NUL after the name, so the reader must stop at the end of the
    // bytes.
    std::fill(at, pe.bytes.end(), 'x');
    EXPECT_EQ(InspectComponentFile(pe.bytes).kind, ComponentKind::NotAnImage);
}

TEST(ComponentFile, ImportsAreListedInTheirOrder) {
    const PeBytes pe = BuildPe(With([](PeLayout& s) { s.imports = {"KERNEL32.dll", "abc.dll", "api-ms-win-core-x.dll"}; }));
    EXPECT_THAT(InspectComponentFile(pe.bytes).imports, ElementsAre("KERNEL32.dll", "abc.dll", "api-ms-win-core-x.dll"));
}

// The offset of the first `text` with its NUL in the bytes.
std::size_t OffsetOf(const std::vector<std::uint8_t>& bytes, const std::string& text) {
    // The NUL is part of the search, so a longer name that merely starts with the text isn't taken
    // for it.
    const std::string withNul(text.c_str(), text.size() + 1);
    const auto at = std::search(bytes.begin(), bytes.end(), withNul.begin(), withNul.end());
    EXPECT_NE(at, bytes.end()) << text;
    return static_cast<std::size_t>(at - bytes.begin());
}

struct ImportDamageCase {
    const char* what;
    std::function<void(PeBytes&)> damage;
    friend void PrintTo(const ImportDamageCase& c, std::ostream* os) { *os << c.what; }
};

class MalformedImportTable : public ::testing::TestWithParam<ImportDamageCase> {};

// The kind rests on the headers and exports, so a broken import table leaves it as Component. The
// list comes back empty even in the case whose only descriptor names abc.dll.
TEST_P(MalformedImportTable, GivesNoImportsButKeepsTheKind) {
    PeBytes pe = BuildPe(With([](PeLayout& s) { s.imports = {"abc.dll"}; }));
    GetParam().damage(pe);
    const ComponentFile file = InspectComponentFile(pe.bytes);
    EXPECT_EQ(file.kind, ComponentKind::Component);
    EXPECT_TRUE(file.imports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedImportTable,
    ::testing::Values(
        // The import table's directory points at the last four bytes.
        ImportDamageCase{"cut_in_its_first_descriptor",
                         [](PeBytes& pe) {
                             // The import table's address is at optionalHeader + 104, one 8-byte
                             // directory entry after the export table's at + 96. A descriptor
                             // takes 20 bytes and just 4 are left.
                             PutU32(pe.bytes, pe.optionalHeader + 104, testing::RvaOfOffset(pe.bytes.size() - 4));
                         }},
        // One descriptor in the section's last 20 bytes; its all-zero end lies
        // in the file but past the section, which is not where the table is.
        ImportDamageCase{"end_past_its_section",
                         [](PeBytes& pe) {
                             // In a descriptor, + 12 holds the address of the DLL's name and + 16
                             // that of its import address table. Both are set, so this entry can't
                             // be taken for the all-zero end.
                             const std::size_t last = pe.sectionEnd - 20;
                             PutU32(pe.bytes, last + 12, testing::RvaOfOffset(OffsetOf(pe.bytes, "abc.dll")));
                             PutU32(pe.bytes, last + 16, testing::RvaOfOffset(pe.importDirectory));
                             PutU32(pe.bytes, pe.optionalHeader + 104, testing::RvaOfOffset(last));
                             // A reader that checked against the file's size alone would take
                             // these zeros for the end of the table and report abc.dll.
                             pe.bytes.resize(pe.bytes.size() + 20, 0);
                         }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ComponentFile, ExportNamePointersPastTheirSectionAreMalformed) {
    // Two name pointers where the section holds one: the second, in the file
    // past the section, would name DllRegisterServer.
    PeBytes pe = BuildPe(With([](PeLayout& s) { s.exports = {"DllGetClassObject", "DllRegisterServer"}; }));
    const std::size_t last = pe.sectionEnd - 4;
    PutU32(pe.bytes, last, testing::RvaOfOffset(OffsetOf(pe.bytes, "DllGetClassObject")));
    // In the export directory, + 24 is the number of names and + 32 the address of their pointers.
    // Both must change for the table to run across the section's end.
    PutU32(pe.bytes, pe.exportDirectory + 24, 2);
    PutU32(pe.bytes, pe.exportDirectory + 32, testing::RvaOfOffset(last));
    pe.bytes.resize(pe.bytes.size() + 4, 0);
    // Followed, this pointer would give Component, so the expected kind shows that the reader kept
    // to the section.
    PutU32(pe.bytes, pe.sectionEnd, testing::RvaOfOffset(OffsetOf(pe.bytes, "DllRegisterServer")));
    EXPECT_EQ(InspectComponentFile(pe.bytes).kind, ComponentKind::NotAnImage);
}

TEST(ComponentFile, NamesAfterTheMatchAreNeverRead) {
    PeBytes pe = BuildPe(With([](PeLayout& s) { s.exports = {"DllRegisterServer", "Other"}; }));
    // The second pointer gets the value that makes the file NotAnImage when it stands in the
    // first, as in export_name_pointer_past_the_end.
    PutU32(pe.bytes, pe.exportNames + 4, 0xFFFFFF00u);
    EXPECT_EQ(InspectComponentFile(pe.bytes).kind, ComponentKind::Component);
}

// A long name shared by thousands of table entries: reading each in full
// would take 0.8 to 4 GB and seconds for these files of 250 to 430 KB, and
// grows with the square of the size.
constexpr std::size_t kHostileNameLength = 128 * 1024;

struct BoundCase {
    const char* what;
    PeLayout layout;
    ComponentKind kind;
    // Zero in the rows that expect TablesTooLarge: a reading given up for size keeps no partial
    // list.
    std::size_t imports;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.what; }
};

class ReadingBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReadingBound, GrowsWithTheFileSizeAlone) {
    const std::vector<std::uint8_t> bytes = BuildPe(GetParam().layout).bytes;
    const ComponentFile file = InspectComponentFile(bytes);
    EXPECT_EQ(file.kind, GetParam().kind);
    EXPECT_EQ(file.imports.size(), GetParam().imports);
    std::size_t names = 0;
    for (const auto& name : file.imports) names += name.size();
    EXPECT_LE(names, 2 * bytes.size());
}

// Distinct names, as a linker writes them: 20,000 exports, the one looked for last.
std::vector<std::string> ManyNames(std::size_t count, const std::string& last) {
    std::vector<std::string> names;
    // Writing i + 1 < count avoids count - 1, which would wrap for zero. A count of 3 gives
    // Export_0, Export_1 and the last name.
    for (std::size_t i = 0; i + 1 < count; ++i) names.push_back("Export_" + std::to_string(i));
    names.push_back(last);
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingBound,
    ::testing::Values(
        BoundCase{"imports_sharing_one_long_name",
                  With([](PeLayout& s) {
                      s.imports = {std::string(kHostileNameLength, 'a')};
                      // 6,000 entries with a name of 131,072 letters come to 786,432,000 bytes if
                      // each is read in full, while a further descriptor adds just 20 bytes to the
                      // file.
                      s.repeatLastImport = 6000;
                  }),
                  ComponentKind::TablesTooLarge, 0},
        BoundCase{"exports_sharing_one_long_name",
                  With([](PeLayout& s) {
                      s.exports = {std::string(kHostileNameLength, 'a')};
                      s.repeatLastExport = 30000;
                  }),
                  ComponentKind::TablesTooLarge, 0},
        // The first match ends the search: the shared names after it are
        // never read.
        BoundCase{"exports_sharing_one_long_name_after_the_match",
                  With([](PeLayout& s) {
                      // The default imports are left alone, and they are the 2 that the row
                      // expects.
                      s.exports = {"DllRegisterServer", std::string(kHostileNameLength, 'a')};
                      s.repeatLastExport = 30000;
                  }),
                  ComponentKind::Component, 2},
        BoundCase{"many_distinct_exports", With([](PeLayout& s) { s.exports = ManyNames(20000, "DllRegisterServer"); }),
                  ComponentKind::Component, 2},
        BoundCase{"many_distinct_imports", With([](PeLayout& s) { s.imports = ManyNames(3000, "last.dll"); }),
                  ComponentKind::Component, 3000}),
    [](const auto& info) { return std::string(info.param.what); });

struct VersionCase {
    const char* what;
    std::function<void(PeBytes&)> damage;
    // Unset where the damaged block must give no version at all, as opposed to a version of zeros.
    std::optional<FileVersion> expected;
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.what; }
};

class VersionBlock : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionBlock, GivesTheFixedFileVersion) {
    PeBytes pe = BuildPe(With([](PeLayout& s) { s.version = FileVersion{{2, 10, 300, 4}}; }));
    if (GetParam().damage) GetParam().damage(pe);
    const ComponentFile file = InspectComponentFile(pe.bytes);
    EXPECT_EQ(file.kind, ComponentKind::Component);
    EXPECT_EQ(file.version, GetParam().expected);
}

// Offsets count from the block's start: + 2 is the length of the value, + 6 the key and + 40 the
// signature of the fixed part. That part is 52 bytes long, so a value length of 20 is too short,
// and a file cut at + 60 holds just 20 of its bytes. In a 32-bit image optionalHeader + 112 is the
// resource directory's address.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionBlock,
    ::testing::Values(
        VersionCase{"well_formed", nullptr, FileVersion{{2, 10, 300, 4}}},
        VersionCase{"wrong_signature", [](PeBytes& pe) { PutU32(pe.bytes, pe.versionBlock + 40, 0x12345678u); },
                    std::nullopt},
        VersionCase{"wrong_key", [](PeBytes& pe) { PutU16(pe.bytes, pe.versionBlock + 6, u'X'); }, std::nullopt},
        VersionCase{"value_too_short", [](PeBytes& pe) { PutU16(pe.bytes, pe.versionBlock + 2, 20); }, std::nullopt},
        VersionCase{"block_cut_short", [](PeBytes& pe) { pe.bytes.resize(pe.versionBlock + 60); }, std::nullopt},
        VersionCase{"resource_directory_past_the_end",
                    [](PeBytes& pe) { PutU32(pe.bytes, pe.optionalHeader + 112, 0x7FFF0000u); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ComponentFile, NoVersionBlockGivesNoVersion) {
    EXPECT_EQ(InspectComponentFile(BuildPe().bytes).version, std::nullopt);
}

// The prefix must stand at the very start and include its hyphens: apims.dll lacks them, and
// my-api-ms-helper.dll has the prefix further in.
TEST(ComponentFile, ApiSetNamesAreRecognisedWhateverTheirCase) {
    EXPECT_TRUE(IsApiSetName("api-ms-win-core-synch-l1-2-0.dll"));
    EXPECT_TRUE(IsApiSetName("EXT-MS-win-ntuser-window-l1-1-0.dll"));
    EXPECT_FALSE(IsApiSetName("apims.dll"));
    EXPECT_FALSE(IsApiSetName("my-api-ms-helper.dll"));
}

}  // namespace
}  // namespace pelnor
