#include <windows.h>

#include <exception>

#include "platform/win32/BoundFunctions.h"
#include "platform/win32/Win32Platform.h"
#include "registration/Startup.h"
#include "ui/Failure.h"
#include "ui/MessagePump.h"
#include "ui/frmPelnor.h"

// What escapes even this goes to the runtime's terminate handler; libstdc++'s names it on stderr.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    try {
        pelnor::win32::RestrictDllSearch();
        pelnor::win32::DisableInputMethod();

        pelnor::win32::Win32Platform platform;
        pelnor::frmPelnor form(platform.files, platform.servers, platform.shell, platform.system);
        platform.AttachWindow(&form);
        pelnor::FormCreate(platform.system);
        form.Create(instance);
        pelnor::FormLoad(platform.system, platform.files, platform.shell, form.List1(), form.strAppDir,
                         form.strSysDir);
        form.Show(showCommand);
        return pelnor::RunMessageLoop(form);
    } catch (const std::exception& failure) {
        pelnor::ReportFailure(failure);
    }
    return pelnor::kExitRefused;
}
