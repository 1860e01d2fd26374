#include "registration/Placement.h"

#include "registration/Decimal.h"

namespace pelnor {

namespace {

const Text kServerName = u"regsvr32.exe";
const char16_t kArm64Component[] = u"is an ARM64 component; only x86 and x64 components can be registered";

// "ARM64 Windows", "Windows for machine 0x0200"
Text WindowsOf(std::uint16_t native) {
    switch (native) {
        case kNativeArm64: return u"ARM64 Windows";
        case 0x0200: return u"Itanium Windows";
        default: return u"Windows for machine 0x" + HexText(native).substr(4);
    }
}

PlaceDecision Refuse(Text reason) {
    return PlaceDecision{std::nullopt, std::move(reason)};
}

// A file whose processor fits its folder: refused only for what it is.
PlaceDecision PlaceIfComponent(const ComponentFile& file, Placement placement) {
    if (const auto problem = ComponentKindProblem(file.kind)) return Refuse(*problem);
    return PlaceDecision{std::move(placement), {}};
}

PlaceDecision PlaceWide(const ComponentFile& file, const WindowsMachine& windows, const Text& strSysDir,
                        const Text& windowsFolder) {
    if (!windows.native) {
        return Refuse(u"is a 64-bit component, and whether this Windows runs 64-bit components could not be told: " +
                      windows.unknownBecause);
    }
    switch (*windows.native) {
        case kNativeI386: return Refuse(u"is a 64-bit component; this Windows runs 32-bit components only");
        case kNativeAmd64: return PlaceIfComponent(file, WidePlacement(strSysDir, windowsFolder));
        default:
            return Refuse(u"is a 64-bit component; Pelnor has not been tried with 64-bit components on " +
                          WindowsOf(*windows.native) + u", and registers 32-bit components only there");
    }
}

}  // namespace

bool LooksForX64Builds(const WindowsMachine& windows) {
    return windows.native != kNativeI386;
}

Placement NarrowPlacement(const Text& strSysDir) {
    return Placement{false, strSysDir, strSysDir, strSysDir + kServerName};
}

Placement WidePlacement(const Text& strSysDir, const Text& windowsFolder) {
    const Text folder = windowsFolder + u"Sysnative\\";
    return Placement{true, folder, strSysDir, folder + kServerName};
}

PlaceDecision PlaceBuild(const ComponentFile& file, Build build, bool withX64Build, const WindowsMachine& windows,
                         const Text& strSysDir, const Text& windowsFolder) {
    switch (file.machine) {
        case Machine::Unknown: return Refuse(*ComponentKindProblem(ComponentKind::NotAnImage));
        case Machine::Arm64: return Refuse(kArm64Component);
        case Machine::Other: return Refuse(*ComponentKindProblem(ComponentKind::OtherProcessor));
        case Machine::I386:
            if (build == Build::X64) return Refuse(u"is a 32-bit component, not a 64-bit build");
            return PlaceIfComponent(file, NarrowPlacement(strSysDir));
        case Machine::Amd64:
            if (build == Build::Delivered && withX64Build) {
                return Refuse(u"is a 64-bit component, like the build beside it in OCX\\x64\\; the file in OCX\\ "
                              u"must be the 32-bit build");
            }
            return PlaceWide(file, windows, strSysDir, windowsFolder);
    }
    return Refuse(*ComponentKindProblem(ComponentKind::NotAnImage));
}

Text ServerCommandLine(const Placement& placement, const Text& name) {
    // Windows file names cannot hold a double quote, so quoting is enough.
    return u"\"" + placement.server + u"\" /s \"" + placement.serverFolder + name + u"\"";
}

Text FolderWords(const Placement& placement) {
    return placement.wide ? u"the 64-bit system folder" : u"the system folder";
}

std::optional<Text> UnloadableThere(const ComponentFile& there, const Placement& placement) {
    switch (there.machine) {
        case Machine::Unknown: return ComponentKindProblem(ComponentKind::NotAnImage);
        case Machine::Arm64: return kArm64Component;
        case Machine::Other: return ComponentKindProblem(ComponentKind::OtherProcessor);
        case Machine::I386:
            if (placement.wide) return u"the file of that name in the 64-bit system folder is a 32-bit component";
            break;
        case Machine::Amd64:
            if (!placement.wide) return u"the file of that name in the 32-bit system folder is a 64-bit component";
            break;
    }
    if (there.kind == ComponentKind::NotADll) return ComponentKindProblem(there.kind);
    return std::nullopt;
}

Text BuildTag(Build build, bool wide, bool withX64Build) {
    if (build == Build::X64 || wide) return u" (64-bit build)";
    if (withX64Build) return u" (32-bit build)";
    return {};
}

}  // namespace pelnor
