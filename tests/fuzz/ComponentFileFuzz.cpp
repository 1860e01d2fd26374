// libFuzzer target for the component reader: any bytes must give a result
// without a read outside the buffer, undefined behaviour, or work beyond the
// file's size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "registration/ComponentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pelnor::ComponentFile file = pelnor::InspectComponentFile(std::span<const std::uint8_t>(data, size));
    std::size_t names = 0;
    for (const auto& name : file.imports) names += name.size();
    // The names kept can never outgrow the reader's budget.
    if (names > 2 * size + 64 * 1024) __builtin_trap();
    return 0;
}
