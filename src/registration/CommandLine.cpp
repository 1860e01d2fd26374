#include "registration/CommandLine.h"

#include "registration/Joined.h"

namespace pelnor {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameLetters(const Text& a, const char16_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != u'\0'; ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return i == a.size() && b[i] == u'\0';
}

const char16_t* const kSilentSwitches[] = {u"S", u"SILENT", u"VERYSILENT", u"QUIET", u"QN"};
// Accepted for the installers' sake: no message box is shown in a silent run
// anyway, and Pelnor never restarts anything.
const char16_t* const kIgnoredSwitches[] = {u"SUPPRESSMSGBOXES", u"NORESTART"};
const char16_t* const kHelpSwitches[] = {u"?", u"HELP"};

template <std::size_t N>
bool IsOneOf(const Text& name, const char16_t* const (&names)[N]) {
    for (const char16_t* candidate : names) {
        if (SameLetters(name, candidate)) return true;
    }
    return false;
}

constexpr char16_t kSwitches[] =
    u"/S, /SILENT, /VERYSILENT, /QUIET, /QN\n"
    u"    Register every component without showing a window or a message.\n"
    u"/LOG\n"
    u"    Append what is done to %TEMP%\\Pelnor.log.\n"
    u"/LOG=path\n"
    u"    Append what is done to that file; quote a path with blanks: /LOG=\"C:\\Some dir\\pelnor.log\".\n"
    u"/SUPPRESSMSGBOXES, /NORESTART\n"
    u"    Accepted, with no further effect.\n"
    u"/?, /HELP\n"
    u"    Show this message.\n"
    u"\n"
    u"Switches may begin with / or -, in any letter case.";

constexpr char16_t kExitCodes[] =
    u"Exit codes of a silent run:\n"
    u"0\tevery component registered\n"
    u"1603\ta component failed, or Pelnor could not start the run\n"
    u"1618\tanother Pelnor is running\n"
    u"1639\ta bad command line\n"
    u"With its window, Pelnor ends with 0 when every component was registered, with 1639 for a bad command "
    u"line, and with 1 otherwise.";

}  // namespace

const Text kDefaultLogName = u"Pelnor.log";

std::vector<Text> SplitCommandLine(const Text& commandLine) {
    std::vector<Text> arguments;
    std::size_t at = 0;
    const std::size_t end = commandLine.size();

    // The program's name ends at the next quote when it begins with one,
    // otherwise at the next blank; backslashes are plain characters in it.
    Text program;
    if (at < end && commandLine[at] == u'"') {
        ++at;
        while (at < end && commandLine[at] != u'"') program += commandLine[at++];
        if (at < end) ++at;
    } else {
        while (at < end && !IsBlank(commandLine[at])) program += commandLine[at++];
    }
    arguments.push_back(program);

    while (at < end && IsBlank(commandLine[at])) ++at;
    // How many quotes of the run in hand count towards a quoted part: 1
    // inside one. Every third quote of a run is a plain quote.
    int quotes = 0;
    // An argument begins at anything but a blank, even at an empty "".
    bool inArgument = at < end;
    Text argument;
    while (at < end) {
        const char16_t c = commandLine[at];
        if (IsBlank(c) && quotes == 0) {
            arguments.push_back(argument);
            argument.clear();
            while (at < end && IsBlank(commandLine[at])) ++at;
            inArgument = at < end;
            continue;
        }
        if (c != u'\\' && c != u'"') {
            argument += c;
            ++at;
            continue;
        }
        std::size_t backslashes = 0;
        while (at < end && commandLine[at] == u'\\') {
            ++backslashes;
            ++at;
        }
        if (at == end || commandLine[at] != u'"') {
            // Backslashes not followed by a quote stand for themselves.
            argument.append(backslashes, u'\\');
            continue;
        }
        // Before a quote, each pair is one backslash; an odd one left over
        // makes the quote a plain character.
        argument.append(backslashes / 2, u'\\');
        std::size_t run = 0;
        while (at < end && commandLine[at] == u'"') {
            ++run;
            ++at;
        }
        if (backslashes % 2 == 1) {
            argument += u'"';
            --run;
        }
        for (; run > 0; --run) {
            if (++quotes == 3) {
                argument += u'"';
                quotes = 0;
            }
        }
        if (quotes == 2) quotes = 0;
    }
    if (inArgument) arguments.push_back(argument);
    return arguments;
}

CommandLine ParseArguments(const std::vector<Text>& arguments) {
    CommandLine asked;
    for (const Text& argument : arguments) {
        const bool isSwitch = argument.size() > 1 && (argument[0] == u'/' || argument[0] == u'-');
        const Text body = isSwitch ? argument.substr(1) : Text();
        const std::size_t equals = body.find(u'=');
        const Text name = body.substr(0, equals);
        bool understood = isSwitch;
        if (!understood) {
        } else if (SameLetters(name, u"LOG")) {
            const Text path = equals == Text::npos ? Text() : body.substr(equals + 1);
            // A second log would leave it open which file is meant, and
            // "/LOG=" names none.
            understood = !asked.log && (equals == Text::npos || !path.empty());
            if (understood) asked.log = path;
        } else if (equals != Text::npos) {
            understood = false;
        } else if (IsOneOf(name, kSilentSwitches)) {
            asked.silent = true;
        } else if (IsOneOf(name, kHelpSwitches)) {
            asked.help = true;
        } else {
            understood = IsOneOf(name, kIgnoredSwitches);
        }
        // Read on after it, so that a silent switch anywhere keeps the
        // message about it from being shown.
        if (!understood && !asked.notUnderstood) asked.notUnderstood = argument;
    }
    return asked;
}

Text HelpText() {
    return Joined({kSwitches, u"\n\n", kExitCodes});
}

Text BadCommandLineText(const Text& argument) {
    return Joined({u"The command line was not understood: ", argument.empty() ? u"\"\"" : std::u16string_view(argument),
                   u"\nNothing was done.\n\n", kSwitches});
}

}  // namespace pelnor
