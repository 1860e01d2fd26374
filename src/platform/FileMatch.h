#pragma once

#include <cstdint>

#include "platform/FileSystem.h"

namespace pelnor {

// Small letters for the capitals of Latin, Greek and Cyrillic, for an order
// of texts that ignores letter case.
char16_t FoldCase(char16_t c);
Text FoldCase(const Text& text);

// Whether two characters of names are the same letter, letter case ignored.
using LettersEqual = bool (*)(char16_t, char16_t);

// "*" matches any run of characters, "?" one character; letter case ignored
// as `equal` says.
bool WildcardMatch(const Text& pattern, const Text& name, LettersEqual equal);

// Control characters and \ / : * ? " < > | are not allowed in a Windows file
// name.
bool IsForbiddenInFileName(char16_t c);

// The part of a path after its last "\".
Text FileNamePart(const Text& path);

// Whether a name that the system's file search returned really belongs to the
// listing: the system also matches 8.3 aliases, so "tool.ocxy" would pass as
// "TOOL~1.OCX". Only the long name counts, and with mask 0 only ordinary files.
bool IsListedMatch(const Text& namePattern, const Text& longName, std::uint32_t attributes,
                   std::uint32_t attributeMask, LettersEqual equal);

}  // namespace pelnor
