#include "ui/Commands.h"

#include "registration/RegistrationRun.h"
#include "ui/Layout.h"

namespace pelnor {

void FormResize(Platform& platform, bool minimised) {
    const WindowSize size{platform.GetWindowWidth(), platform.GetWindowHeight(), minimised};
    const auto list = ListBoundsFor(size);
    if (!list) return;
    platform.SetControlBounds(Control::List1, *list);
    // The list may not take the size asked for; what it took places the rest.
    for (const Placement& placement : FollowerBoundsFor(platform.GetControlBounds(Control::List1))) {
        platform.SetControlBounds(placement.control, placement.bounds);
    }
}

void lblHomepageClick(Platform& platform, const Text& strHomepage) {
    // Empty texts, not absent ones, for the parameters and the folder.
    platform.ShellExecuteA(platform.GetWindowHandle(), u"Open", strHomepage, u"", u"", kShowNormal);
}

void Command2Click(Platform& platform) {
    if (CurrentRunStage() == RunStage::UnderWay) {
        RequestEndAfterRun();
        return;
    }
    platform.EndProgram(kExitOnRequest);
}

bool FormQueryClose() {
    if (CurrentRunStage() == RunStage::None) return true;
    RequestEndAfterRun();
    return false;
}

}  // namespace pelnor
