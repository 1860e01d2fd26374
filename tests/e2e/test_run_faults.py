"""The registration run of the real Pelnor.exe under Wine + Xvfb where it is
hard: files already in the system folder that a plain listing passes over,
servers that crash or hang, a close or "Exit" during the run, a kill during a
copy, a script that reads Pelnor's output.

Hung servers run against the build of Pelnor.exe with a short bound
(harness.SHORT_BOUND_EXE), so that no case waits 120 s.

Run alone: python3 -m unittest -v test_run_faults (in tests/e2e; see README.md).
"""

import os
import re
import select
import shutil
import subprocess
import threading
import time
import unittest

import harness
import test_registration
from harness import COMMAND1, COMMAND2, FRM_PELNOR, LIST1
from test_registration import DONE, FAILED, RUN_TIMEOUT_MS, SUCCESS_TEXT, RegistrationCase, component_files

S = None

# A slow server sleeps this long in a run that waits for it, and twice the
# short bound when it is to outlive its bound.
IN_TIME_MS = 2500
PAST_BOUND_MS = 2 * harness.SHORT_BOUND_SECONDS * 1000
WS_HSCROLL = 0x00100000


def setUpModule():
    global S
    S = harness.session()
    test_registration.S = S


class RunFaultsTest(RegistrationCase):
    # --- helpers

    def slow(self, stem, sleep_ms):
        """A fresh name for the slow fixture that makes it sleep that long."""
        (name,) = self.components("%s_sleep%d" % (stem, sleep_ms))
        return name

    def report_lines(self, run):
        return run.box["text"].split("\n")

    def set_wine_crash_dialog(self, shown):
        """Wine's own debugger dialog for a crashed program, restored when the
        case ends; the setting belongs to the shared prefix."""
        key = "HKCU\\Software\\Wine\\WineDbg"
        before = S.reg_query(key)
        old = before.values.get("ShowCrashDialog") if before else None
        S.run_wine(["reg", "add", key, "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "1" if shown else "0", "/f"])
        if old is None:
            self.addCleanup(S.run_wine, ["reg", "delete", key, "/v", "ShowCrashDialog", "/f"])
        else:
            self.addCleanup(S.run_wine, ["reg", "add", key, "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d",
                                         str(int(old, 0)), "/f"])

    # --- files already present

    def test_hidden_and_system_files_already_present_are_registered_as_they_are(self):
        # The listed names' sources would fail to register, so a success tells
        # that the server had the system folder's own file; one name is long
        # enough for its mark to lie past the list's edge.
        hidden, system = self.components("hidden file with a name long enough for its mark to need a scroll bar",
                                         "system")
        good, failing = harness.fixture_path("good"), harness.fixture_path("failing")
        for name, flag in ((hidden, "hidden"), (system, "system")):
            shutil.copyfile(good, self.system_file(name))
            S.driver.set_attributes(self.system_file(name), **{flag: True})
        before = self.temporary_files()
        with S.app_folder(component_files({hidden: failing, system: failing})) as folder:
            run = self.register(folder)

        self.assertEqual(run.texts(), [hidden + DONE, system + DONE])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        for name in (hidden, system):
            with self.subTest(name):
                self.assert_same_bytes(self.system_file(name), good)
                self.assert_registered(name)
        self.assertEqual(self.temporary_files(), before)
        # The list can be scrolled to the end of its widest entry.
        lst = harness.child(run.dump, LIST1)
        self.assertTrue(lst["style"] & WS_HSCROLL)
        self.assertGreater(lst["list"]["horizontal_extent"], lst["list"]["client_width"])

    def test_name_present_in_other_letter_case_outside_latin_is_registered_as_it_is(self):
        # Pairs that only the file system's own case rule joins.
        listed = self.components("\u1EA0NH", "\u0531RMENIAN")
        present = [name.lower() for name in listed]
        for name in present:
            self.addCleanup(self.forget, name)
        good, failing = harness.fixture_path("good"), harness.fixture_path("failing")
        for name in present:
            shutil.copyfile(good, self.system_file(name))
        before = self.temporary_files()
        with S.app_folder(component_files({name: failing for name in listed})) as folder:
            run = self.register(folder)

        self.assertEqual(run.texts(), [name + DONE for name in listed])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        for name in present:
            self.assert_same_bytes(self.system_file(name), good)
        self.assertEqual(self.temporary_files(), before)

    # --- servers that crash or hang

    def test_crashing_server_is_reported_as_a_crash(self):
        # Wine starts its debugger for any unhandled exception, whatever the
        # error mode that Pelnor hands on; its dialog would hold the server.
        self.set_wine_crash_dialog(False)
        crashing, good = self.components("crashing", "good")
        files = component_files({crashing: harness.fixture_path("crashing"), good: harness.fixture_path("good")})
        with S.app_folder(files) as folder:
            started = time.monotonic()
            run = self.register(folder)
            took = time.monotonic() - started

        lines = self.report_lines(run)
        self.assertEqual(lines[0], "1 of 2 selected OCX Components could not be registered:")
        # What becomes of the copy is told after the reason.
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[1].startswith(crashing + ": the registration server crashed (exception %s)"
                                            % harness.NULL_WRITE_EXCEPTION), lines[1])
        self.assertEqual(run.texts(), [crashing + FAILED, good + DONE])
        self.assertEqual(run.status, 1)
        self.assertLess(took, 60, "the crash was waited out instead of seen")
        self.assert_registered(good)

    def test_each_server_is_bounded_from_its_own_start(self):
        # Both outlive the bound; each fails on its own deadline, the second
        # as well as the first.
        first, second = self.slow("first", PAST_BOUND_MS), self.slow("second", PAST_BOUND_MS)
        slow = harness.fixture_path("slow")
        took = []

        def time_to_report(hwnd, app):
            clicked = time.monotonic()
            S.driver.msgbox(press="none", title="Pelnor", timeout_ms=RUN_TIMEOUT_MS)
            took.append(time.monotonic() - clicked)

        with S.app_folder(component_files({first: slow, second: slow}), exe_source=harness.SHORT_BOUND_EXE) as folder:
            run = self.register(folder, during_run=time_to_report)

        still_running = (": its registration server did not end within %d seconds and is still running; its copy "
                         "stays in the system folder, as the server may still be using it" % harness.SHORT_BOUND_SECONDS)
        self.assertEqual(self.report_lines(run), ["2 of 2 selected OCX Components could not be registered:",
                                                  first + still_running, second + still_running])
        self.assertEqual(run.texts(), [first + FAILED, second + FAILED])
        self.assertEqual(run.status, 1)
        # One bound for both, not one after the other, which would take two.
        print("click to report: %.2f s" % took[0])
        self.assertGreaterEqual(took[0], harness.SHORT_BOUND_SECONDS)
        self.assertLess(took[0], 1.5 * harness.SHORT_BOUND_SECONDS)

    # --- a close or "Exit" during the run

    def test_close_and_exit_during_a_run_wait_for_its_report(self):
        cases = [
            # (request, the slow server's sleep, its partner, first line of the report, status)
            ("close", IN_TIME_MS, "good", SUCCESS_TEXT, 0),
            ("close", IN_TIME_MS, "failing", "1 of 2 selected OCX Components could not be registered:", 1),
            ("exit", PAST_BOUND_MS, "good", "1 of 2 selected OCX Components could not be registered:", 1),
        ]
        for request, sleep_ms, partner, first_line, status in cases:
            with self.subTest(request=request, sleep_ms=sleep_ms, partner=partner):
                slow = self.slow("slow", sleep_ms)
                (other,) = self.components(partner)
                files = component_files({slow: harness.fixture_path("slow"), other: harness.fixture_path(partner)})
                seen = {}

                def during_run(hwnd, app):
                    time.sleep(1)  # the slow server is under way
                    if request == "close":
                        S.driver.close(hwnd)
                    else:
                        S.driver.click(hwnd, COMMAND2)
                    time.sleep(0.5)
                    seen["running"] = app.running()
                    seen["window"] = [w for w in S.driver.windows(cls=FRM_PELNOR) if w["hwnd"] == hwnd]

                with S.app_folder(files, exe_source=harness.SHORT_BOUND_EXE) as folder:
                    run = self.register(folder, during_run=during_run)

                self.assertTrue(seen["running"], "the request ended Pelnor during the run")
                self.assertTrue(seen["window"] and seen["window"][0]["visible"], "the window went during the run")
                self.assertEqual(self.report_lines(run)[0], first_line)
                self.assertEqual(run.status, status)

    # --- a kill during a copy

    def test_kill_during_the_copy_of_a_large_file_leaves_nothing_in_the_system_folder(self):
        (large,) = self.components("large")
        before = self.temporary_files()
        with S.app_folder({large: b"listed"}) as folder:
            # A real component with a sparse tail, as large as Pelnor reads
            # whole to check it: quick to make and to read, slower to write.
            source = folder.add("OCX\\" + large, harness.fixture_path("good"))
            with open(source, "r+b") as f:
                f.truncate(250 << 20)
            with S.start_pelnor(folder) as app:
                hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
                # The driver's click returns once the click is handled, which
                # is after the copy: it runs beside the watch for the copy.
                clicking = threading.Thread(
                    target=lambda: S.driver.run("click", "--hwnd", hwnd, "--id", COMMAND1, check=False), daemon=True)
                clicking.start()
                deadline = time.monotonic() + 60
                copying = set()
                while not copying and time.monotonic() < deadline and app.running():
                    copying = self.temporary_files() - before
                    time.sleep(0.005)
                app.kill()
                clicking.join(timeout=30)
                self.assertTrue(copying, "no copy under way was seen")
                self.assertFalse(self.system_file(large).exists(), "the copy was complete before the kill")
            # The wineserver closes the dead program's handles.
            deadline = time.monotonic() + 10
            while self.temporary_files() - before and time.monotonic() < deadline:
                time.sleep(0.1)
        self.assertEqual(self.temporary_files() - before, set())
        self.assertFalse(self.system_file(large).exists())

    # --- Pelnor's output

    def test_server_left_running_does_not_hold_pelnors_standard_output_open(self):
        slow = self.slow("outlives", 4 * harness.SHORT_BOUND_SECONDS * 1000)
        with S.app_folder(component_files({slow: harness.fixture_path("slow")}),
                          exe_source=harness.SHORT_BOUND_EXE) as folder:
            # As a script reads it: standard output on a pipe.
            read_end, write_end = os.pipe()
            try:
                proc = subprocess.Popen(["wine", "Pelnor.exe"], cwd=folder.path, stdin=subprocess.DEVNULL,
                                        stdout=write_end, stderr=subprocess.DEVNULL, env=S.env())
            finally:
                os.close(write_end)
            try:
                hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
                S.driver.click(hwnd, COMMAND1)
                box = S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=60000)
                self.assertRegex(box["text"], re.escape(slow) + ": .* is still running")
                self.assertEqual(proc.wait(timeout=15), 1)
                ended = time.monotonic()
                # The server sleeps on for twice as long again.
                while select.select([read_end], [], [], 30)[0] and os.read(read_end, 4096):
                    pass
                self.assertLess(time.monotonic() - ended, 2 * harness.SHORT_BOUND_SECONDS,
                                "the pipe stayed open after Pelnor's end")
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                os.close(read_end)


if __name__ == "__main__":
    unittest.main()
