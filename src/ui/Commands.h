#pragma once

#include "platform/Platform.h"

namespace pelnor {

// The window's own handlers: the resize layout, the home-page link and Exit.
// Like the registration handlers they reach the system only through the
// platform.

// The Resize of frmPelnor: lays the controls out for the window's current
// outer size. Skipped while the window is minimised or smaller than the
// layout allows; the controls then stay where they were.
void FormResize(Platform& platform, bool minimised);

// The Click of lblHomepage: hands the home-page address to the system, which
// opens it with the default browser. Its result is ignored: a page that
// cannot be opened leaves the program as it was, without a word of its own.
void lblHomepageClick(Platform& platform, const Text& strHomepage);

// The Click of Command2 ("Exit"): ends the program at once, asking nothing.
// Past the first yield of a registration run it waits for the run's end,
// which then ends the program with the run's status.
void Command2Click(Platform& platform);

// The window is asked to close: true when it may close now. During a
// registration run the request waits for the run's end.
bool FormQueryClose();

}  // namespace pelnor
