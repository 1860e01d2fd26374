#include "ui/Commands.h"

#include "platform/Servers.h"
#include "registration/RegistrationRun.h"

namespace pelnor {

void lblHomepageClick(System& system, std::uintptr_t window, const Text& strHomepage) {
    // Empty texts, not absent ones, for the parameters and the folder.
    system.ShellExecuteA(window, u"Open", strHomepage, u"", u"", kShowNormal);
}

void Command2Click(RunStage& stage, Shell& shell) {
    if (stage.Current() == RunStage::Step::UnderWay) {
        stage.RequestEnd();
        return;
    }
    shell.EndProgram(kExitOnRequest);
}

bool FormQueryClose(RunStage& stage) {
    if (stage.Current() == RunStage::Step::None) return true;
    stage.RequestEnd();
    return false;
}

}  // namespace pelnor
