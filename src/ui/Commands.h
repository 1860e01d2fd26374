#pragma once

#include <cstdint>

#include "platform/Shell.h"
#include "platform/System.h"
#include "registration/RunStage.h"

namespace pelnor {

// The window's own handlers besides the registration run: the home-page link
// and Exit. Like the run they reach the system only through its roles.

// The Click of lblHomepage: hands the home-page address to the system, which
// opens it with the default browser from `window`. Its result is ignored: a
// page that cannot be opened leaves the program as it was, without a word of
// its own.
void lblHomepageClick(System& system, std::uintptr_t window, const Text& strHomepage);

// The Click of Command2 ("Exit"): ends the program at once, asking nothing.
// Past the first yield of a registration run it waits for the run's end,
// which then ends the program with the run's status.
void Command2Click(RunStage& stage, Shell& shell);

// The window is asked to close: true when it may close now. During a
// registration run the request waits for the run's end.
bool FormQueryClose(RunStage& stage);

}  // namespace pelnor
