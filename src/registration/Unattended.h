#pragma once

#include "platform/Deployment.h"
#include "registration/CommandLine.h"

namespace pelnor {

// What this start is asked to do, and whether without a word.
struct StartRequest {
    Text commandLine;  // as the system gave it
    CommandLine asked;
    // Asked for, or nobody could see a window: a message box there would
    // wait for ever.
    bool silent = false;
};

StartRequest ReadStartRequest(Deployment& deployment);

// The log asked for: its path, or Pelnor.log in the temporary folder.
Text LogPath(const CommandLine& asked, Deployment& deployment);

}  // namespace pelnor
