#pragma once

#include <cstdint>

#include "platform/FileSystem.h"

namespace pelnor {

// Small letters for the capitals of Latin, Greek and Cyrillic, for an order
// of texts that ignores letter case.
char16_t FoldCase(char16_t c);
Text FoldCase(const Text& text);

// Letter case as file systems ignore it when they compare names: each
// character stands for its simple capital, so "ạnh.ocx" and "ẠNH.OCX" name
// the same file, and so do full-width, Armenian or Roman-numeral pairs.
char16_t UpcaseAsFileSystem(char16_t c);
Text UpcaseAsFileSystem(const Text& text);
bool SameLetterIgnoringCase(char16_t a, char16_t b);
bool EqualIgnoringCase(const Text& a, const Text& b);

// Whether two characters of names are the same letter, letter case ignored.
using LettersEqual = bool (*)(char16_t, char16_t);

// "*" matches any run of characters, "?" one character; letter case ignored
// as `equal` says.
bool WildcardMatch(const Text& pattern, const Text& name, LettersEqual equal = SameLetterIgnoringCase);

// The part of a path after its last "\".
Text FileNamePart(const Text& path);

// Whether a name that the system's file search returned really belongs to the
// listing: the system also matches 8.3 aliases, so "tool.ocxy" would pass as
// "TOOL~1.OCX". Only the long name counts, and with mask 0 only ordinary files.
bool IsListedMatch(const Text& namePattern, const Text& longName, std::uint32_t attributes,
                   std::uint32_t attributeMask, LettersEqual equal = SameLetterIgnoringCase);

}  // namespace pelnor
