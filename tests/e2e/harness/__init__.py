"""Wine + Xvfb harness for Pelnor's end-to-end tests and its benchmark
(Python 3 standard library only). Its modules:

    config    where the built programs are, Pelnor's window and control names
    session   one session: Xvfb, the Wine prefix, its wineserver, Wine's desktop
    driver    the client of pelnor_driver.exe, which reads and drives windows
    fixtures  the fixture components, their class ids, and a case's app folder
    xlib      the X server read directly: screen grabs and the pointer
    grab      a fast grab loop, and an X server kept busy by other clients
    cli       the command line (``python3 -m harness setup|cleanup|wine|...``)

Everything a test module needs is importable from the package itself.

A ctest run records its sessions: the test ``e2e_setup`` (one per group of
modules that runs side by side with the others) runs ``harness setup``, which
starts a session and records it in the group's state file; ``e2e_cleanup``
runs ``harness cleanup``, which stops what setup started. A test module run by
hand (``python3 -m unittest test_smoke`` in tests/e2e) uses the recorded
session while it lives, and otherwise starts its own, which it stops when the
process ends (also on failure).

Typical use in a test module::

    import harness

    def setUpModule():
        global S
        S = harness.session()

    class T(unittest.TestCase):
        def test_list(self):
            with S.app_folder({"b.ocx": b"x"}) as folder, S.start_pelnor(folder) as app:
                win = S.driver.wait_window(cls=harness.FRM_PELNOR, title="Pelnor")
                dump = S.driver.dump(win["hwnd"])
                self.assertEqual(harness.list_entries(dump), [("b.ocx", True)])
                S.driver.close(win["hwnd"])
                self.assertEqual(app.wait(), 0)

Environment (all optional; ctest sets the paths):

    PELNOR_E2E_BUILD     the cross build folder (default <repo>/build/win32)
    PELNOR_EXE           Pelnor.exe (default <build>/Pelnor.exe)
    PELNOR_DRIVER        pelnor_driver.exe (default <build>/tests/e2e/pelnor_driver.exe)
    PELNOR_FIXTURES      folder of the fixture components (default <build>/tests/fixtures)
    PELNOR_SHORT_BOUND_EXE      Pelnor.exe built with a short bound on each registration
                                server (default <build>/tests/e2e/short-bound/Pelnor.exe)
    PELNOR_SHORT_BOUND_SECONDS  that bound, in seconds (default 4)
    PELNOR_E2E_GROUP     the group's name: its prefix, state file and work folder
                         are <build>/e2e-prefix-NAME, e2e-state-NAME.json, e2e-work-NAME
    PELNOR_E2E_PREFIX    the Wine prefix (default <build>/e2e-prefix); created when absent
    PELNOR_E2E_STATE     the session's state file (default <build>/e2e-state.json)
    PELNOR_E2E_WORK      logs and scratch files (default <build>/e2e-work)
    PELNOR_E2E_DISPLAY   an X display to use instead of starting Xvfb, e.g. ":5"
    PELNOR_E2E_KEEP      "1": keep the app folders of cases that failed

The facts about Wine that this relies on are listed in README.md in tests/e2e.
"""

from .config import (BUILD, COMMAND1, COMMAND2, DRIVER_EXE, FIXTURES, FRM_PELNOR, I386_EMULATED, IMG_HOMEPAGE,
                     LBL_HOMEPAGE, LIST1, MESSAGE_BOX, NULL_WRITE_EXCEPTION, PELNOR_EXE, PREFIX, REGSVR32_WIN,
                     REPO, SHORT_BOUND_EXE, SHORT_BOUND_SECONDS, STATE_FILE, SYSTEM_DIR_WIN, WINE_ENV, WORK_DIR,
                     HarnessError, pid_alive, proc_stat, windows_path)
from .driver import Driver, DriverError, Watch, child, list_entries
from .fixtures import (CASES_DIR_NAME, AppFolder, fake_regsvr32_path, fixture_clsid, fixture_path, fixture_progid,
                       unique_name)
from .session import (PelnorProcess, RegKey, Session, desktop_pid, parse_reg_query, session, session_pids,
                      wineserver_pid)
from .xlib import Frame, XDisplay

# The names the modules used before the harness was a package.
_pid_alive = pid_alive
