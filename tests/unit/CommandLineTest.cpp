/*
 * Checks how a raw command line is split into arguments, how the arguments become a CommandLine
 * and what the error and help texts say. The splitting cases come from a header, while the parsing
 * cases are tables here that start from arguments already split. Accepted and rejected arguments
 * have tables of their own, since a rejected one is reported in notUnderstood while the silent
 * flag is still filled in.
 */
#include "registration/CommandLine.h"

#include <gtest/gtest.h>

#include "CommandLineSplitCases.h"
#include "FakePlatform.h"

namespace pelnor {
namespace {

using testing::Narrow;

TEST(SplitCommandLine, FollowsTheSystemsRules) {
    for (const auto& splitCase : contract::SplitCases()) {
        SCOPED_TRACE(Narrow(splitCase.commandLine));
        EXPECT_EQ(SplitCommandLine(splitCase.commandLine), splitCase.arguments);
    }
}

// One row holds the arguments and the four fields they must lead to. An unset notUnderstood means
// that every argument was accepted.
struct ParseCase {
    std::vector<Text> arguments;
    bool silent;
    bool help;
    // Three states: unset for no log, an empty text for a log in the default place, and otherwise
    // the path. So /LOG gives an empty text and /LOG=a=b.log gives a=b.log, split at the first
    // equals sign only.
    std::optional<Text> log;
    std::optional<Text> notUnderstood;
};

TEST(ParseArguments, ReadsEachSwitch) {
    const ParseCase cases[] = {
        {{}, false, false, std::nullopt, std::nullopt},
        // Every silent switch, both prefixes, any letter case.
        {{u"/S"}, true, false, std::nullopt, std::nullopt},
        {{u"-s"}, true, false, std::nullopt, std::nullopt},
        {{u"/SILENT"}, true, false, std::nullopt, std::nullopt},
        {{u"-Silent"}, true, false, std::nullopt, std::nullopt},
        {{u"/VERYSILENT"}, true, false, std::nullopt, std::nullopt},
        {{u"-verysilent"}, true, false, std::nullopt, std::nullopt},
        {{u"/QUIET"}, true, false, std::nullopt, std::nullopt},
        {{u"-quiet"}, true, false, std::nullopt, std::nullopt},
        {{u"/QN"}, true, false, std::nullopt, std::nullopt},
        {{u"-qN"}, true, false, std::nullopt, std::nullopt},
        // Accepted, and nothing more.
        {{u"/SUPPRESSMSGBOXES"}, false, false, std::nullopt, std::nullopt},
        {{u"-norestart"}, false, false, std::nullopt, std::nullopt},
        {{u"/VerySilent", u"/SuppressMsgBoxes", u"/NoRestart"}, true, false, std::nullopt, std::nullopt},
        // The log: in the default place, or where the path says.
        {{u"/LOG"}, false, false, Text(), std::nullopt},
        {{u"-log"}, false, false, Text(), std::nullopt},
        {{u"/LOG=C:\\Some dir\\pelnor.log"}, false, false, Text(u"C:\\Some dir\\pelnor.log"), std::nullopt},
        {{u"/s", u"-Log=x.log"}, true, false, Text(u"x.log"), std::nullopt},
        {{u"/LOG=a=b.log"}, false, false, Text(u"a=b.log"), std::nullopt},
        // Help.
        {{u"/?"}, false, true, std::nullopt, std::nullopt},
        {{u"-?"}, false, true, std::nullopt, std::nullopt},
        {{u"/help"}, false, true, std::nullopt, std::nullopt},
        {{u"/S", u"-HELP"}, true, true, std::nullopt, std::nullopt},
        // Repeated switches: the same request again changes nothing.
        {{u"/S", u"/S"}, true, false, std::nullopt, std::nullopt},
        {{u"/SILENT", u"-qn", u"/VERYSILENT"}, true, false, std::nullopt, std::nullopt},
        {{u"/?", u"/HELP"}, false, true, std::nullopt, std::nullopt},
        {{u"/NORESTART", u"/NORESTART"}, false, false, std::nullopt, std::nullopt},
    };
    for (const auto& parseCase : cases) {
        Text joined;
        // The arguments are joined only to label a failure; the parser gets the list itself, so a
        // blank within a path splits nothing.
        for (const auto& argument : parseCase.arguments) joined += argument + u" ";
        SCOPED_TRACE(Narrow(joined));
        const CommandLine asked = ParseArguments(parseCase.arguments);
        EXPECT_EQ(asked.silent, parseCase.silent);
        EXPECT_EQ(asked.help, parseCase.help);
        EXPECT_EQ(asked.log, parseCase.log);
        EXPECT_EQ(asked.notUnderstood, parseCase.notUnderstood);
    }
}

// Parsing goes on after the first bad argument: /Y then /S reports /Y and still sets silent. Later
// bad ones don't replace the first, so /X then /Y reports /X.
TEST(ParseArguments, NamesTheFirstArgumentNotUnderstood) {
    const struct {
        std::vector<Text> arguments;
        // The argument is expected exactly as typed, prefix and letter case included: -log=b.log
        // isn't turned into /LOG=b.log.
        Text notUnderstood;
        // Rows that leave this out expect a run that isn't silent.
        bool silent = false;
    } cases[] = {
        {{u"/X"}, u"/X"},
        {{u"/S", u"/SILENTLY"}, u"/SILENTLY", true},
        {{u"S"}, u"S"},
        {{u"C:\\x.ocx"}, u"C:\\x.ocx"},
        {{u"/"}, u"/"},
        {{u"-"}, u"-"},
        {{u""}, u""},
        {{u"//S"}, u"//S"},
        {{u"--S"}, u"--S"},
        {{u"\\S"}, u"\\S"},
        // "=" belongs to /LOG only, and there it needs a path.
        {{u"/LOG="}, u"/LOG="},
        {{u"/S=1"}, u"/S=1"},
        {{u"/HELP="}, u"/HELP="},
        {{u"/LOG:x.log"}, u"/LOG:x.log"},
        {{u"/LOGFILE=x.log"}, u"/LOGFILE=x.log"},
        // Which of two logs would be meant is left open.
        {{u"/LOG", u"/LOG"}, u"/LOG"},
        {{u"/LOG=a.log", u"-log=b.log"}, u"-log=b.log"},
        // Not an installer's own spelling.
        {{u"/l*v", u"x.log"}, u"/l*v"},
        {{u"/X", u"/Y"}, u"/X"},
        // A silent switch anywhere keeps the message from being shown.
        {{u"/Y", u"/S"}, u"/Y", true},
        {{u"/VERYSILENT", u"/LOG=a.log", u"/LOG=b.log"}, u"/LOG=b.log", true},
    };
    for (const auto& badCase : cases) {
        SCOPED_TRACE(Narrow(badCase.notUnderstood));
        const CommandLine asked = ParseArguments(badCase.arguments);
        // An unset optional equals no text, not even an empty one, so the row with the empty
        // argument passes only if that argument was reported.
        EXPECT_EQ(asked.notUnderstood, badCase.notUnderstood);
        EXPECT_EQ(asked.silent, badCase.silent);
    }
}

TEST(CommandLineTexts, TheBadCommandLineNamesTheArgumentAndListsTheSwitches) {
    // The line break in the searched text shows that nothing follows the argument on its line. An
    // empty argument appears as two quotes, as it would otherwise leave nothing to see.
    const Text text = BadCommandLineText(u"/X");
    EXPECT_NE(text.find(u"not understood: /X\n"), Text::npos) << Narrow(text);
    EXPECT_NE(BadCommandLineText(u"").find(u"not understood: \"\"\n"), Text::npos);
    for (const char16_t* name : {u"/S", u"/SILENT", u"/VERYSILENT", u"/QUIET", u"/QN", u"/LOG", u"/LOG=path",
                             u"/SUPPRESSMSGBOXES", u"/NORESTART", u"/?", u"/HELP"}) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_NE(text.find(name), Text::npos);
        EXPECT_NE(HelpText().find(name), Text::npos);
    }
    // The tab ends the code, so a longer number that starts with the same digits isn't enough.
    for (const char16_t* code : {u"0\t", u"1603\t", u"1618\t", u"1639\t"}) {
        EXPECT_NE(HelpText().find(code), Text::npos) << Narrow(code);
    }
}

}  // namespace
}  // namespace pelnor
