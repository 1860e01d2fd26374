#pragma once

#include <optional>
#include <vector>

#include "platform/PlatformError.h"

namespace pelnor {

// The arguments of a command line as the system's CommandLineToArgvW splits
// it, the program's name first. Followed here so that a start with arguments
// does not load the shell for them.
std::vector<Text> SplitCommandLine(const Text& commandLine);

// What the command line asks for.
struct CommandLine {
    bool silent = false;
    bool help = false;
    // The log's path; empty text for the default place in the temporary
    // folder. Nothing: no log.
    std::optional<Text> log;
    // The first argument that was not understood; nothing is then to be
    // done, and the rest says only whether to be silent about it.
    std::optional<Text> notUnderstood;
};

// Reads the arguments after the program's name. Switches begin with "/" or
// "-", in any letter case.
CommandLine ParseArguments(const std::vector<Text>& arguments);

// The log's default name, in the temporary folder.
extern const Text kDefaultLogName;

// The message of /? and /HELP: the switches and the exit codes.
Text HelpText();
// The message for a command line with `argument` not understood.
Text BadCommandLineText(const Text& argument);

}  // namespace pelnor
