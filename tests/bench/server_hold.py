"""The session's hold on its prefix's wineserver, which the benchmark's
figure of the server's CPU time relies on. The lookup must find this
prefix's server and no other prefix's. The server held must be a persistent
one of the session's own, also when another server of the prefix is still
running at the start (as after the prefix's creation): otherwise the server
found ends a few seconds later and every run starts one of its own.

Usage: server_hold.py SOURCE_DIR BUILD_DIR"""

import importlib
import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

SOURCE_DIR, BUILD_DIR = Path(sys.argv[1]), Path(sys.argv[2])
WORK = BUILD_DIR / "tests" / "bench"
os.environ.update(PELNOR_E2E_BUILD=str(BUILD_DIR), PELNOR_E2E_WORK=str(WORK / "server-hold-work"))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
# The module, which the package's function session() hides by its name.
hs = importlib.import_module("harness.session")

# A server without clients ends within a few seconds by itself.
OUTLIVES_IDLE_S = 5


def wine_session(display, name):
    s = hs.Session(display, WORK / name)
    s.prefix.mkdir(parents=True, exist_ok=True)
    return s


def wineserver(s, *args, timeout=30):
    return subprocess.run(["wineserver", *args], env=s.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout).returncode


def running(pid):
    return hs._proc_stat(pid) is not None and hs._proc_stat(pid)[0] not in ("Z", "X")


def ends_soon(pid):
    # Its lock is freed on the way out, so a process may still be ending just after.
    deadline = time.monotonic() + 5
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    return not running(pid)


THIS = OTHER = None
# (pid, start time) of this test's own Xvfb.
XVFB = None


def setUpModule():
    global THIS, OTHER, XVFB
    # A display of its own: a new prefix's "being updated" window, shown on
    # another session's display, would cover what that session's tests read
    # from its screen.
    display, XVFB = hs._start_xvfb()
    try:
        THIS, OTHER = wine_session(display, "server-prefix"), wine_session(display, "other-prefix")
        if not (THIS.prefix / "system.reg").exists():
            subprocess.run(["wineboot", "-i"], env=THIS.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=240)
            wineserver(THIS, "-w", timeout=60)
    except BaseException:
        # tearDownModule does not run after a failed setUpModule.
        tearDownModule()
        raise


def tearDownModule():
    for s in (THIS, OTHER):
        if s is not None:
            wineserver(s, "-k")
    if XVFB is not None:
        hs._stop_xvfb(*XVFB)


class ServerHoldTest(unittest.TestCase):
    def clear(self, s):
        """No server of the prefix: a program of the case before that was still
        starting when its server was ended starts one again, and a killed run
        may have left one."""
        for _ in range(3):
            wineserver(s, "-k")
            wineserver(s, "-w")
            time.sleep(1)
            if hs.wineserver_pid(s.prefix) is None:
                return
        self.fail("a server of %s still runs before the case:\n%s" % (s.prefix, hs.describe_wineservers(s.prefix)))

    def test_the_lookup_finds_this_prefixs_server_and_no_other(self):
        for way in ("lock", "process"):
            with self.subTest(way=way):
                self.addCleanup(setattr, hs, "LOOKUP_BY", "lock")
                hs.LOOKUP_BY = way
                self.clear(THIS)
                self.clear(OTHER)
                self.assertEqual(wineserver(OTHER, "-p"), 0, "the other prefix's server did not start")
                other_pid = hs.wait_for_wineserver_pid(OTHER.prefix)
                self.assertIsNotNone(other_pid, "the other prefix's server was not found")
                self.assertIsNone(hs.wineserver_pid(THIS.prefix), hs.describe_wineservers(THIS.prefix))
                self.assertEqual(wineserver(THIS, "-p"), 0, "this prefix's server did not start")
                pid = hs.wait_for_wineserver_pid(THIS.prefix)
                self.assertNotIn(pid, (None, other_pid), hs.describe_wineservers(THIS.prefix))
                # The process found is the one that Wine's own "-k" for this prefix ends.
                wineserver(THIS, "-k")
                wineserver(THIS, "-w")
                self.assertTrue(ends_soon(pid), "the server found (%d) runs on after its prefix's ended" % pid)
                self.assertTrue(running(other_pid), "the other prefix's server ended with this one")
                wineserver(OTHER, "-k")

    def test_the_server_held_is_persistent_whatever_ran_before(self):
        def ending():
            # A program's server ends by itself a few seconds after its last client.
            subprocess.run(["wine", "cmd", "/c", "exit"], env=THIS.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

        def persistent():
            # Left by a run that was killed: it never ends by itself.
            self.assertEqual(wineserver(THIS, "-p"), 0)

        for what, before in (("no server", None), ("a server that is ending", ending),
                             ("a server that does not end", persistent)):
            with self.subTest(before=what):
                self.clear(THIS)
                if before:
                    before()
                    self.assertIsNotNone(hs.wait_for_wineserver_pid(THIS.prefix), "no such server to begin with")
                pid = THIS.hold_wineserver()
                time.sleep(OUTLIVES_IDLE_S)
                self.assertTrue(running(pid), "the server held (%d) ended within %d s" % (pid, OUTLIVES_IDLE_S))
                self.assertEqual(hs.wineserver_pid(THIS.prefix), pid, hs.describe_wineservers(THIS.prefix))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
