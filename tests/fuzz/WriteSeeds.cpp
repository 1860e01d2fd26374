// Writes the unit tests' PE images into a folder, as the fuzzer's first corpus.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PeBuilder.h"

using pelnor::FileVersion;
using pelnor::testing::BuildPe;
using pelnor::testing::PeLayout;

// The folder must exist, since nothing here creates it. Status 2 means a wrong argument count, 1 a
// stream that failed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Each name becomes a file name, so two equal names would leave one file.
    std::vector<std::pair<std::string, PeLayout>> seeds;
    seeds.emplace_back("component", PeLayout{});
    PeLayout versioned;
    versioned.version = FileVersion{{2, 10, 300, 4}};
    seeds.emplace_back("versioned", versioned);
    PeLayout wide;
    wide.machine = 0x8664;
    seeds.emplace_back("amd64", wide);
    PeLayout exe;
    exe.characteristics = 0x0102;
    seeds.emplace_back("exe", exe);
    PeLayout bare;
    bare.exports.clear();
    bare.imports.clear();
    seeds.emplace_back("no_tables", bare);
    PeLayout sharedExports;
    // The long name is shared by many table entries, a small form of the names that strain a
    // reader.
    sharedExports.exports = {"DllGetClassObject", std::string(200, 'a')};
    sharedExports.repeatLastExport = 40;
    seeds.emplace_back("shared_exports", sharedExports);
    PeLayout sharedImports;
    sharedImports.imports = {std::string(200, 'b')};
    sharedImports.repeatLastImport = 40;
    seeds.emplace_back("shared_imports", sharedImports);

    for (const auto& [name, layout] : seeds) {
        const std::vector<std::uint8_t> bytes = BuildPe(layout).bytes;
        // Binary mode keeps a 0x0A byte from becoming two bytes on Windows.
        std::ofstream out(std::string(argv[1]) + "/" + name + ".ocx", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open shows here too, as a write to a failed stream leaves it failed.
        if (!out) return 1;
    }
    return 0;
}
