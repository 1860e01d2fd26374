// Which system folder and server each build of a component gets, by the
// file's processor and Windows' own, or why it is refused.
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "PeBuilder.h"
#include "registration/Placement.h"

namespace pelnor {
namespace {

using testing::BuildPe;
using testing::Narrow;
using testing::PeLayout;

const Text kSys = u"C:\\WINDOWS\\system32\\";
const Text kWin = u"C:\\WINDOWS\\";

const WindowsMachine kX86{kNativeI386, {}};
const WindowsMachine kAmd64{kNativeAmd64, {}};
const WindowsMachine kArm64{kNativeArm64, {}};
const WindowsMachine kItanium{0x0200, {}};
const WindowsMachine kArm32Windows{0x01C4, {}};
const WindowsMachine kUnknown{std::nullopt, u"Access is denied."};

ComponentFile FileFor(std::uint16_t machine, bool registers = true) {
    PeLayout layout;
    layout.machine = machine;
    if (!registers) layout.exports = {"DllGetClassObject"};
    return InspectComponentFile(BuildPe(layout).bytes);
}

const ComponentFile kI386 = FileFor(0x014C);
const ComponentFile kAmd64File = FileFor(0x8664);
const ComponentFile kAmd64NoEntry = FileFor(0x8664, false);
const ComponentFile kArm64File = FileFor(0xAA64);
const ComponentFile kArm32File = FileFor(0x01C4);
const ComponentFile kText = InspectComponentFile(std::vector<std::uint8_t>{'t', 'e', 'x', 't'});

// "narrow", "wide", or the reason.
enum class Goes { Narrow, Wide, Refused };

struct PlaceCase {
    const char* what;
    const ComponentFile* file;
    Build build;
    bool withX64Build;
    const WindowsMachine* windows;
    Goes goes;
    std::string refusal;
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }
};

class Place : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Place, GivesTheFolderAndServerOrTheReason) {
    const auto& c = GetParam();
    const PlaceDecision decision = PlaceBuild(*c.file, c.build, c.withX64Build, *c.windows, kSys, kWin);
    switch (c.goes) {
        case Goes::Narrow:
            ASSERT_TRUE(decision.placement) << Narrow(decision.refusal);
            EXPECT_FALSE(decision.placement->wide);
            EXPECT_EQ(Narrow(decision.placement->folder), "C:\\WINDOWS\\system32\\");
            EXPECT_EQ(Narrow(decision.placement->serverFolder), "C:\\WINDOWS\\system32\\");
            EXPECT_EQ(Narrow(decision.placement->server), "C:\\WINDOWS\\system32\\regsvr32.exe");
            break;
        case Goes::Wide:
            ASSERT_TRUE(decision.placement) << Narrow(decision.refusal);
            EXPECT_TRUE(decision.placement->wide);
            EXPECT_EQ(Narrow(decision.placement->folder), "C:\\WINDOWS\\Sysnative\\");
            // The 64-bit server is given the path as a 64-bit process sees it.
            EXPECT_EQ(Narrow(decision.placement->serverFolder), "C:\\WINDOWS\\system32\\");
            EXPECT_EQ(Narrow(decision.placement->server), "C:\\WINDOWS\\Sysnative\\regsvr32.exe");
            break;
        case Goes::Refused:
            EXPECT_FALSE(decision.placement);
            EXPECT_EQ(Narrow(decision.refusal), c.refusal);
            break;
    }
}

const std::string kOnly32 = "is a 64-bit component; this Windows runs 32-bit components only";
const std::string kArm64Reason = "is an ARM64 component; only x86 and x64 components can be registered";
const std::string kOtherReason = "is built for another processor; only x86 and x64 components can be registered";
const std::string kNot64 = "is a 32-bit component, not a 64-bit build";
const std::string kNotImage = "is not a Windows component file";

INSTANTIATE_TEST_SUITE_P(
    Cases, Place,
    ::testing::Values(
        // A file delivered alone in OCX\.
        PlaceCase{"i386_on_x86", &kI386, Build::Delivered, false, &kX86, Goes::Narrow, ""},
        PlaceCase{"i386_on_amd64", &kI386, Build::Delivered, false, &kAmd64, Goes::Narrow, ""},
        PlaceCase{"i386_on_arm64", &kI386, Build::Delivered, false, &kArm64, Goes::Narrow, ""},
        PlaceCase{"i386_when_windows_unknown", &kI386, Build::Delivered, false, &kUnknown, Goes::Narrow, ""},
        PlaceCase{"amd64_on_x86", &kAmd64File, Build::Delivered, false, &kX86, Goes::Refused, kOnly32},
        PlaceCase{"amd64_on_amd64", &kAmd64File, Build::Delivered, false, &kAmd64, Goes::Wide, ""},
        PlaceCase{"amd64_on_arm64", &kAmd64File, Build::Delivered, false, &kArm64, Goes::Refused,
                  "is a 64-bit component; Pelnor has not been tried with 64-bit components on ARM64 Windows, "
                  "and registers 32-bit components only there"},
        PlaceCase{"amd64_on_itanium", &kAmd64File, Build::Delivered, false, &kItanium, Goes::Refused,
                  "is a 64-bit component; Pelnor has not been tried with 64-bit components on Itanium Windows, "
                  "and registers 32-bit components only there"},
        PlaceCase{"amd64_on_a_machine_without_a_name", &kAmd64File, Build::Delivered, false, &kArm32Windows,
                  Goes::Refused,
                  "is a 64-bit component; Pelnor has not been tried with 64-bit components on Windows for machine "
                  "0x01C4, and registers 32-bit components only there"},
        PlaceCase{"amd64_when_windows_unknown", &kAmd64File, Build::Delivered, false, &kUnknown, Goes::Refused,
                  "is a 64-bit component, and whether this Windows runs 64-bit components could not be told: "
                  "Access is denied."},
        PlaceCase{"amd64_without_entry_on_amd64", &kAmd64NoEntry, Build::Delivered, false, &kAmd64, Goes::Refused,
                  "has no DllRegisterServer entry point"},
        // Where the component cannot run at all, that is said first.
        PlaceCase{"amd64_without_entry_on_x86", &kAmd64NoEntry, Build::Delivered, false, &kX86, Goes::Refused,
                  kOnly32},
        PlaceCase{"arm64_on_amd64", &kArm64File, Build::Delivered, false, &kAmd64, Goes::Refused, kArm64Reason},
        PlaceCase{"arm64_on_arm64", &kArm64File, Build::Delivered, false, &kArm64, Goes::Refused, kArm64Reason},
        PlaceCase{"arm32_on_amd64", &kArm32File, Build::Delivered, false, &kAmd64, Goes::Refused, kOtherReason},
        PlaceCase{"text_on_amd64", &kText, Build::Delivered, false, &kAmd64, Goes::Refused, kNotImage},
        // Both builds delivered: OCX\<name> is the 32-bit one.
        PlaceCase{"i386_beside_x64_on_amd64", &kI386, Build::Delivered, true, &kAmd64, Goes::Narrow, ""},
        PlaceCase{"amd64_beside_x64_on_amd64", &kAmd64File, Build::Delivered, true, &kAmd64, Goes::Refused,
                  "is a 64-bit component, like the build beside it in OCX\\x64\\; the file in OCX\\ must be the "
                  "32-bit build"},
        // The build in OCX\x64\.
        PlaceCase{"x64_amd64_on_amd64", &kAmd64File, Build::X64, false, &kAmd64, Goes::Wide, ""},
        PlaceCase{"x64_i386_on_amd64", &kI386, Build::X64, false, &kAmd64, Goes::Refused, kNot64},
        PlaceCase{"x64_arm64_on_amd64", &kArm64File, Build::X64, false, &kAmd64, Goes::Refused, kArm64Reason},
        PlaceCase{"x64_text_on_amd64", &kText, Build::X64, false, &kAmd64, Goes::Refused, kNotImage},
        PlaceCase{"x64_amd64_on_arm64", &kAmd64File, Build::X64, false, &kArm64, Goes::Refused,
                  "is a 64-bit component; Pelnor has not been tried with 64-bit components on ARM64 Windows, "
                  "and registers 32-bit components only there"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Placement, OnlyThirtyTwoBitWindowsIgnoresTheX64Folder) {
    EXPECT_FALSE(LooksForX64Builds(kX86));
    EXPECT_TRUE(LooksForX64Builds(kAmd64));
    EXPECT_TRUE(LooksForX64Builds(kArm64));
    // Unknown: the builds there are looked at and refused with the reason.
    EXPECT_TRUE(LooksForX64Builds(kUnknown));
}

struct TagCase {
    Build build;
    bool wide;
    bool withX64Build;
    const char* tag;
};

TEST(Placement, BuildTagNamesTheBuildWhereThereIsAChoice) {
    const TagCase cases[] = {
        {Build::Delivered, false, false, ""},
        {Build::Delivered, true, false, " (64-bit build)"},
        {Build::Delivered, false, true, " (32-bit build)"},
        {Build::X64, true, false, " (64-bit build)"},
        // A refused build in OCX\x64\ has no placement, and is still named.
        {Build::X64, false, false, " (64-bit build)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(BuildTag(c.build, c.wide, c.withX64Build)), c.tag)
            << static_cast<int>(c.build) << c.wide << c.withX64Build;
    }
}

}  // namespace
}  // namespace pelnor
