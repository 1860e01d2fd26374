#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace pelnor {

// Letter case folded the way file names compare on Windows, for the scripts
// that file names actually use (Latin, Greek, Cyrillic).
char16_t FoldCase(char16_t c);
Text FoldCase(const Text& text);
bool EqualIgnoringCase(const Text& a, const Text& b);

// "*" matches any run of characters, "?" one character; letter case ignored.
bool WildcardMatch(const Text& pattern, const Text& name);

// The part of a path after its last "\".
Text FileNamePart(const Text& path);

// Whether a name that the system's file search returned really belongs to the
// listing: the system also matches 8.3 aliases, so "tool.ocxy" would pass as
// "TOOL~1.OCX". Only the long name counts, and with mask 0 only ordinary files.
bool IsListedMatch(const Text& namePattern, const Text& longName, std::uint32_t attributes,
                   std::uint32_t attributeMask);

}  // namespace pelnor
