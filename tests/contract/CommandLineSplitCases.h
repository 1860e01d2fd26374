#pragma once

#include <vector>

#include "platform/PlatformError.h"

namespace pelnor::contract {

// Command lines with the arguments that the system's CommandLineToArgvW
// gives for them, the program's name first. The cross-built contract test
// holds the system to these, and the unit tests the splitter.
struct SplitCase {
    const char16_t* commandLine;
    std::vector<Text> arguments;
};

inline const std::vector<SplitCase>& SplitCases() {
    static const std::vector<SplitCase> cases = {
        {u"Pelnor.exe", {u"Pelnor.exe"}},
        {u"Pelnor.exe   ", {u"Pelnor.exe"}},
        {u"Pelnor.exe /S", {u"Pelnor.exe", u"/S"}},
        {u"Pelnor.exe\t/S \t -LOG ", {u"Pelnor.exe", u"/S", u"-LOG"}},
        // The program's name: to the next quote, backslashes as they are.
        {u"\"C:\\Some dir\\Pelnor.exe\" /S", {u"C:\\Some dir\\Pelnor.exe", u"/S"}},
        {u"\"C:\\Some dir\\\"/S", {u"C:\\Some dir\\", u"/S"}},
        {u"C:\\Tools\\Pelnor.exe /S", {u"C:\\Tools\\Pelnor.exe", u"/S"}},
        {u"C:\\Some\" dir\\Pelnor.exe /S", {u"C:\\Some\"", u"dir\\Pelnor.exe", u"/S"}},
        // Quotes around all or part of an argument.
        {u"Pelnor.exe /LOG=\"C:\\Some dir\\pelnor.log\" /S", {u"Pelnor.exe", u"/LOG=C:\\Some dir\\pelnor.log", u"/S"}},
        {u"Pelnor.exe \"/LOG=C:\\Some dir\\pelnor.log\"", {u"Pelnor.exe", u"/LOG=C:\\Some dir\\pelnor.log"}},
        {u"Pelnor.exe /LOG=\"C:\\Some dir\\", {u"Pelnor.exe", u"/LOG=C:\\Some dir\\"}},
        {u"Pelnor.exe \"\" /S", {u"Pelnor.exe", u"", u"/S"}},
        {u"Pelnor.exe a\"b c\"d", {u"Pelnor.exe", u"ab cd"}},
        // Backslashes count only before a quote.
        {u"Pelnor.exe a\\\\b d\"e f\"g h", {u"Pelnor.exe", u"a\\\\b", u"de fg", u"h"}},
        {u"Pelnor.exe a\\\\\\\"b c d", {u"Pelnor.exe", u"a\\\"b", u"c", u"d"}},
        {u"Pelnor.exe a\\\\\\\\\"b c\" d e", {u"Pelnor.exe", u"a\\\\b c", u"d", u"e"}},
        {u"Pelnor.exe /LOG=\"C:\\logs\\\\\" /S", {u"Pelnor.exe", u"/LOG=C:\\logs\\", u"/S"}},
        {u"Pelnor.exe /LOG=\"C:\\logs\\\" /S", {u"Pelnor.exe", u"/LOG=C:\\logs\" /S"}},
        {u"Pelnor.exe C:\\logs\\", {u"Pelnor.exe", u"C:\\logs\\"}},
        // Runs of quotes: each third one is a plain quote.
        {u"Pelnor.exe a\"b\"\" c d", {u"Pelnor.exe", u"ab\"", u"c", u"d"}},
        {u"Pelnor.exe \"a\"\"b c\"", {u"Pelnor.exe", u"a\"b", u"c"}},
        {u"Pelnor.exe \"\"\"a\"\"\" b", {u"Pelnor.exe", u"\"a\"", u"b"}},
        {u"Pelnor.exe \"\"\"\"\"\"", {u"Pelnor.exe", u"\"\""}},
        {u"Pelnor.exe \\\"\"a b\"", {u"Pelnor.exe", u"\"a b"}},
    };
    return cases;
}

}  // namespace pelnor::contract
