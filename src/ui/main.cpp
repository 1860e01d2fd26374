#include <windows.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "platform/win32/BoundFunctions.h"
#include "platform/win32/SortKey.h"
#include "platform/win32/Win32Deployment.h"
#include "platform/win32/Win32Platform.h"
#include "registration/UnattendedStart.h"
#include "registration/Startup.h"
#include "ui/BuildSettings.h"
#include "ui/Failure.h"
#include "ui/MessagePump.h"
#include "ui/SilentList.h"
#include "ui/frmPelnor.h"

#if defined(PELNOR_OWN_TERMINATE_HANDLER)
// What escapes even the entry point's guard ends as the library's handler
// would end it, without the line on a standard error that is not there.
extern "C" [[noreturn]] void __wrap__ZN9__gnu_cxx27__verbose_terminate_handlerEv() {
    std::abort();
}
#endif

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // Known once the command line is read: a silent start tells of a failure
    // in its log, never in a box that nobody may be there to close.
    std::optional<pelnor::UnattendedStart> start;
    try {
        pelnor::win32::RestrictDllSearch();
        pelnor::win32::DisableInputMethod();

        pelnor::win32::Win32Platform platform;
        pelnor::win32::Win32Deployment deployment;
        start.emplace(deployment, platform.shell, platform.system, platform.files, pelnor::kBuiltVersion);
        // A failure in the window's handlers ends the program there; the log
        // still tells it.
        pelnor::RecordFailuresWith([&start](const pelnor::Text& why) { return start->Stopped(why); });
        if (start->IsSilent()) {
            pelnor::SilentList entries(pelnor::win32::SortKey);
            start->RunSilently(entries, platform.servers, pelnor::kBuiltServerTimeoutMs);
        }
        pelnor::RecordedShell& shell = start->Shell();
        pelnor::frmPelnor form(platform.files, platform.servers, shell, platform.system, &start->Log());
        platform.AttachWindow(&form);
        pelnor::FormCreate(platform.system);
        form.Create(instance);
        pelnor::FormLoad(platform.system, platform.files, shell, form.List1(), form.strAppDir, form.strSysDir);
        form.Show(showCommand);
        return shell.FinishWithStatus(pelnor::RunMessageLoop(form));
    } catch (const std::exception& failure) {
        int exitCode = pelnor::kExitRefused;
        if (start) {
            exitCode = start->Stopped(pelnor::FailureText(failure));
            if (start->IsSilent()) return exitCode;
        }
        pelnor::ReportFailure(failure);
        return exitCode;
    }
}
