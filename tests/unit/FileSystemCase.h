#pragma once

#include "platform/PlatformError.h"

namespace pelnor {

// Letter case as file systems ignore it when they compare names, for the
// fake's files: each character stands for its simple capital, so "ạnh.ocx"
// and "ẠNH.OCX" name the same file, and so do full-width, Armenian or
// Roman-numeral pairs.
char16_t UpcaseAsFileSystem(char16_t c);
Text UpcaseAsFileSystem(const Text& text);
bool SameLetterIgnoringCase(char16_t a, char16_t b);
bool EqualIgnoringCase(const Text& a, const Text& b);

}  // namespace pelnor
