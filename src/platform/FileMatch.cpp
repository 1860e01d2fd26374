#include "platform/FileMatch.h"

namespace pelnor {

char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c < 0x80) return c;
    // Latin-1: À..Þ except ×.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    // Latin Extended-A pairs its capitals with the small letter that follows.
    if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return static_cast<char16_t>(c + 1);
    // Here capitals are odd (0x139 pairs with 0x13A); from 0x14A they are even again.
    if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return static_cast<char16_t>(c + 1);
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return static_cast<char16_t>(c + 1);
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);  // Greek
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);                // Cyrillic Ѐ..Џ
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);                // Cyrillic А..Я
    return c;
}

Text FoldCase(const Text& text) {
    Text folded(text);
    for (auto& c : folded) c = FoldCase(c);
    return folded;
}

bool WildcardMatch(const Text& pattern, const Text& name, LettersEqual equal) {
    // Iterative match with one backtrack point for the last "*": linear enough
    // for file names and free of recursion depth limits.
    std::size_t p = 0, n = 0;
    std::size_t starP = Text::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || equal(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != Text::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool IsForbiddenInFileName(char16_t c) {
    return c < 0x20 || Text(u"\\/:*?\"<>|").find(c) != Text::npos;
}

Text FileNamePart(const Text& path) {
    const auto slash = path.find_last_of(u'\\');
    // A path ending in "\" gives empty text.
    return slash == Text::npos ? path : path.substr(slash + 1);
}

bool IsListedMatch(const Text& namePattern, const Text& longName, std::uint32_t attributes,
                   std::uint32_t attributeMask, LettersEqual equal) {
    constexpr std::uint32_t kSpecial = kAttributeHidden | kAttributeSystem | kAttributeDirectory;
    if ((attributes & kSpecial & ~attributeMask) != 0) return false;
    if (longName == u"." || longName == u"..") return false;
    return WildcardMatch(namePattern, longName, equal);
}

}  // namespace pelnor
