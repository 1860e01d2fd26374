#include "registration/Diagnosis.h"

#include <vector>

#include "platform/FileMatch.h"
#include "registration/ComponentFile.h"
#include "registration/Decimal.h"
#include "registration/Startup.h"

namespace pelnor {

namespace {

// "a.dll", "a.dll and b.dll", "a.dll, b.dll and c.dll"
Text ListOfNames(const std::vector<Text>& names) {
    Text text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? u" and " : u", ";
        text += names[i];
    }
    return text;
}

// An imported name that could be looked up as a file in a folder.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c < 0x20 || c > 0x7E || IsForbiddenInFileName(static_cast<char16_t>(c))) return false;
    }
    return true;
}

}  // namespace

Text ReasonOf(const PlatformError& error) {
    if (!error.Message().empty()) return error.Message();
    return u"error " + DecimalText(error.Code());
}

Text DescribeServerExitCode(std::uint32_t exitCode) {
    // Codes from 0xC0000000 on are the system's codes of an unhandled
    // exception that ended the process.
    if (exitCode >= 0xC0000000u) return u"the registration server crashed (exception 0x" + HexText(exitCode) + u")";
    const Text code = u" (exit code " + DecimalText(exitCode) + u")";
    switch (exitCode) {
        case 1: return u"the registration server rejected its arguments" + code;
        case 2: return u"the registration server could not initialise OLE" + code;
        case 3: return u"the file could not be loaded" + code;
        case 4: return u"the file has no DllRegisterServer entry point" + code;
        case 5: return u"its DllRegisterServer reported a failure" + code;
        default: return u"the registration server failed" + code;
    }
}

std::optional<Text> LoadDiagnosis::CauseFor(const Text& name, const Placement& placement) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = files_.ReadFileBytes(placement.folder + name);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    const ComponentFile file = InspectComponentFile(bytes);
    if (const auto reason = UnloadableThere(file, placement)) return reason;
    std::vector<Text> missing;
    for (const auto& dll : file.imports) {
        if (IsApiSetName(dll) || !IsPlainFileName(dll) || IsOnThisSystem(dll, placement)) continue;
        missing.emplace_back(dll.begin(), dll.end());
    }
    if (missing.empty()) return std::nullopt;
    return u"needs " + ListOfNames(missing) + (missing.size() == 1 ? u", which is not on this system"
                                                                    : u", which are not on this system");
}

bool LoadDiagnosis::IsOnThisSystem(const std::string& dll, const Placement& placement) {
    const Text name(dll.begin(), dll.end());
    // A 64-bit component looks for its DLLs in the 64-bit system folder.
    const Text key = (placement.wide ? u"64\\" : u"32\\") + FoldCase(name);
    const auto known = dllsOnSystem_.find(key);
    if (known != dllsOnSystem_.end()) return known->second;
    if (!windowsFolder_) {
        try {
            windowsFolder_ = WithTrailingBackslash(files_.GetWindowsFolder());
        } catch (const PlatformError&) {
            windowsFolder_.emplace();
        }
    }
    bool found = false;
    const Text* folders[] = {&placement.folder, &*windowsFolder_};
    for (const Text* folder : folders) {
        if (folder->empty() || found) continue;
        try {
            found = !files_.FirstMatchingFile(*folder + name, kAttributeHidden | kAttributeSystem).empty();
        } catch (const PlatformError&) {
            // A lookup that fails is no proof of absence.
            found = true;
        }
    }
    dllsOnSystem_[key] = found;
    return found;
}

}  // namespace pelnor
