"""Unattended starts of the real Pelnor.exe under Wine + Xvfb: the silent
switches, the exit codes that deployment systems read, and the log.

Every case watches for Pelnor's window and for any message box from before
Pelnor starts until it has ended, hidden ones included, and checks what the
start really did: the files in the prefix's system folder, the keys the
components wrote, the exit code and the log's bytes.

Run alone: python3 -m unittest -v test_silent (in tests/e2e; see README.md).
"""

import json
import re
import time
import unittest

import harness
import test_registration
from harness import FRM_PELNOR, MESSAGE_BOX
from test_registration import RegistrationCase, component_files

S = None

# Each log line: a local ISO 8601 time with its offset, a blank, the event.
LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d) (.*)$")
SWITCHES = ("/S", "/SILENT", "/VERYSILENT", "/QUIET", "/QN", "/LOG", "/LOG=path", "/SUPPRESSMSGBOXES", "/NORESTART",
            "/?", "/HELP")


def setUpModule():
    global S
    S = harness.session()
    test_registration.S = S


class Started:
    """Pelnor.exe started in its app folder on exactly this command line, by
    the driver, which gives its whole exit code (wine hands its Unix parent
    only the low 8 bits); killed at the end if still running."""

    def __init__(self, folder, arguments, exe=None):
        exe = exe or folder.exe
        self._out = S.work_dir / ("silent-%s.out" % folder.name)
        command_line = '"%s"%s' % (harness.windows_path(exe), " " + arguments if arguments else "")
        self._proc = S.popen_wine([harness.DRIVER_EXE, "run", "--command-line", command_line, "--cwd",
                                   harness.windows_path(exe.parent), "--timeout", "240000"], self._out)

    def wait(self, timeout=60):
        """Pelnor's exit code."""
        self._proc.wait(timeout=timeout)
        lines = [l for l in self._out.read_text(errors="replace").splitlines() if l.startswith("{")]
        assert lines, "the driver printed no result"
        answer = json.loads(lines[-1])
        assert answer.get("ok"), answer
        return answer["exit_code"]

    def running(self):
        return self._proc.poll() is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._proc.poll() is None:
            self._proc.kill()
            self._proc.wait()
        return False


class SilentCase(RegistrationCase):
    def watching(self):
        """Watches Pelnor's window class and message boxes from now on; the
        case fails at its end if either was ever made."""
        watch = S.driver.watch([FRM_PELNOR, MESSAGE_BOX], max_ms=300000)
        self.addCleanup(self.assert_nothing_shown, watch)
        return watch

    def assert_nothing_shown(self, watch):
        seen = watch.stop()
        for cls in (FRM_PELNOR, MESSAGE_BOX):
            self.assertEqual(seen[cls]["max_existing"], 0, "a %s window was made: %r" % (cls, seen[cls]))

    def log_lines(self, path):
        """The events of a log, each line checked for its time first."""
        return self.log_lines_of(path.read_bytes())

    def log_lines_of(self, data):
        text = data.decode("utf-8")
        self.assertTrue(text.endswith("\r\n"), repr(text[-80:]))
        events = []
        for line in text[:-2].split("\r\n"):
            match = LINE.match(line)
            self.assertIsNotNone(match, "a line without its time: %r" % line)
            events.append(match.group(2))
        return events

    def assert_header(self, events, folder, command_line_part):
        self.assertRegex(events[0], r"^Pelnor \d+\.\d+\.\d+ started, silent$")
        self.assertEqual(events[1], "Folder: %s\\" % folder.win_path)
        self.assertEqual(events[2].lower(), "system folder: c:\\windows\\system32\\")
        # A Wine process's token counts as elevated (see README.md).
        self.assertEqual(events[3], "Elevated: yes")
        self.assertRegex(events[4], r"^Windows: \d+\.\d+\.\d+, x64$")
        self.assertTrue(events[5].startswith("Command line: "), events[5])
        self.assertIn(command_line_part, events[5])

    def temp_log(self):
        """Where /LOG alone writes: Pelnor.log in the prefix's temporary folder."""
        found = list((S.prefix / "drive_c" / "users").glob("*/AppData/Local/Temp/Pelnor.log")) + \
            list((S.prefix / "drive_c" / "users").glob("*/Temp/Pelnor.log"))
        return found


class SilentRunTest(SilentCase):
    def test_silent_switch_registers_every_component_without_a_window(self):
        names = sorted(self.components("alpha", "my control", "beta"), key=str.lower)
        good = harness.fixture_path("good")
        logs_before = {p: p.stat().st_size for p in self.temp_log()}
        self.watching()
        with S.app_folder(component_files({n: good for n in names})) as folder:
            with Started(folder, "/S") as app:
                status = app.wait(timeout=60)
            self.assertEqual(sorted(p.name for p in folder.path.iterdir()), sorted(["Pelnor.exe", "OCX"] + names),
                             "a silent run without /LOG wrote a file")
        self.assertEqual(status, 0)
        for name in names:
            with self.subTest(name):
                self.assert_same_bytes(self.system_file(name), good)
                self.assert_registered(name)
        self.assertEqual({p: p.stat().st_size for p in self.temp_log()}, logs_before)

    def test_log_alone_appends_to_pelnor_log_in_the_temporary_folder(self):
        (name,) = self.components("good")
        before = {p: p.read_bytes() for p in self.temp_log()}
        self.watching()
        with S.app_folder(component_files({name: harness.fixture_path("good")})) as folder:
            status = S.driver.run_command_line('"%s" /SILENT /log' % folder.win("Pelnor.exe"), cwd=folder.path,
                                               timeout_ms=90000)
        self.assertEqual(status, 0)
        logs = self.temp_log()
        self.assertEqual(len(logs), 1, logs)
        (log,) = logs
        # Appended to: an earlier run's lines stay as they were.
        earlier = before.get(log, b"")
        self.assertTrue(log.read_bytes().startswith(earlier))
        events = self.log_lines_of(log.read_bytes()[len(earlier):])
        self.assert_header(events, folder, "/SILENT /log")
        self.assertRegex(events[6], "^" + re.escape(name + ": copied into the system folder;") + ".*; Done$")
        self.assertEqual(events[7:], ["Finished: 1 components, 1 registered, 0 failed; exit code 0"])
        self.assert_registered(name)

    def test_failing_and_missing_components_end_with_1603_and_a_line_each_in_the_log(self):
        # A name outside ASCII shows that the log is UTF-8.
        good_name, failing, missing = self.components("\u00e9t\u00e9 good", "broken", "missing")
        good = harness.fixture_path("good")
        files = component_files({good_name: good, failing: harness.fixture_path("failing"), missing: None})
        self.watching()
        with S.app_folder(files, dirs=["some dir"]) as folder:
            log = folder.path / "some dir" / "pelnor.log"
            # Appended to: what was there stays.
            log.write_bytes(b"an earlier line\r\n")
            command_line = '"%s" /VERYSILENT /LOG="%s"' % (folder.win("Pelnor.exe"), folder.win("some dir\\pelnor.log"))
            status = S.driver.run_command_line(command_line, cwd=folder.path, timeout_ms=90000)
            self.assertTrue(log.read_bytes().startswith(b"an earlier line\r\n"))
            log.write_bytes(log.read_bytes()[len(b"an earlier line\r\n"):])
            events = self.log_lines(log)

        self.assertEqual(status, 1603)
        self.assert_header(events, folder, '/LOG="%s"' % folder.win("some dir\\pelnor.log"))
        components = events[6:-1]
        self.assertEqual(len(components), 3, events)
        by_name = {line.split(": ", 1)[0]: line for line in components}
        self.assertEqual(by_name[good_name],
                         good_name + ": copied into the system folder; its registration server ended with exit code 0"
                         " after " + by_name[good_name].rsplit(" after ", 1)[1])
        self.assertRegex(by_name[good_name], r"after \d+\.\d{3} s; Done$")
        self.assertRegex(by_name[failing],
                         "^" + re.escape(failing + ": copied into the system folder and removed again; its registration"
                                         " server ended with exit code 5 after ") + r"\d+\.\d{3} s; " +
                         re.escape("Failed: its DllRegisterServer reported a failure (exit code 5)") + "$")
        self.assertEqual(by_name[missing],
                         "%s: not copied: OCX\\%s was not found; no registration server started; Failed: OCX\\%s was "
                         "not found" % (missing, missing, missing))
        self.assertEqual(events[-1], "Finished: 3 components, 1 registered, 2 failed; exit code 1603")
        # The failed copy was taken back; nothing stands for the missing one.
        self.assert_system_folder({good_name: good, failing: None, missing: None})
        self.assert_not_registered(failing)

    def test_a_second_silent_start_while_one_runs_ends_at_once_with_1618(self):
        slow, quick = self.components("slow_sleep6000", "quick")
        good = harness.fixture_path("good")
        self.watching()
        with S.app_folder(component_files({slow: harness.fixture_path("slow")})) as first_folder, \
                S.app_folder(component_files({quick: good})) as second_folder, \
                Started(first_folder, "/S") as first:
            # The first holds its place once it has copied its component.
            deadline = time.monotonic() + 30
            while not self.system_file(slow).exists():
                self.assertLess(time.monotonic(), deadline, "the first run copied nothing")
                self.assertTrue(first.running(), "the first run ended early")
                time.sleep(0.05)
            log = second_folder.path / "second.log"
            began = time.monotonic()
            status = S.driver.run_command_line('"%s" /S /LOG="%s"' % (second_folder.win("Pelnor.exe"),
                                                                     second_folder.win("second.log")),
                                               cwd=second_folder.path)
            took = time.monotonic() - began
            self.assertTrue(first.running(), "the first run ended before the second was answered")
            first_status = first.wait(timeout=60)
            events = self.log_lines(log)

        self.assertEqual(status, 1618)
        # At once: long before the first one's server has slept its 6 s.
        self.assertLess(took, 4.5)
        self.assertEqual(first_status, 0)
        self.assert_registered(slow)
        self.assertFalse(self.system_file(quick).exists(), "the second run copied its component")
        self.assertEqual(events[6:], ["Another Pelnor is running; nothing was done.",
                                      "Finished: 0 components, 0 registered, 0 failed; exit code 1618"])

    def test_a_log_that_cannot_be_written_stops_the_silent_start_before_anything_is_done(self):
        (name,) = self.components("good")
        self.watching()
        with S.app_folder(component_files({name: harness.fixture_path("good")})) as folder:
            status = S.driver.run_command_line('"%s" /QN /LOG="%s"' % (folder.win("Pelnor.exe"),
                                                                      folder.win("no such folder\\p.log")),
                                               cwd=folder.path)
            self.assertFalse((folder.path / "no such folder").exists())
        self.assertEqual(status, 1603)
        self.assertFalse(self.system_file(name).exists(), "a component was copied without its log")
        self.assert_not_registered(name)

    def test_a_bad_switch_in_a_silent_start_ends_with_1639_without_a_word(self):
        (name,) = self.components("good")
        self.watching()
        with S.app_folder(component_files({name: harness.fixture_path("good")})) as folder:
            with Started(folder, "/X -s") as app:
                status = app.wait(timeout=30)
        self.assertEqual(status, 1639)
        self.assertFalse(self.system_file(name).exists())


class InteractiveCommandLineTest(SilentCase):
    """The command line's messages when a person is at the screen."""

    def box_of(self, folder, arguments, shot):
        """Starts Pelnor with these arguments, reads the one box it shows (its
        window never appears), presses OK and gives the box and the status."""
        watch = S.driver.watch([FRM_PELNOR], max_ms=120000)
        with Started(folder, arguments) as app:
            box = S.driver.msgbox(press="none", title="Pelnor", timeout_ms=30000)
            print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / shot))
            S.driver.msgbox(press="ok", title="Pelnor")
            status = app.wait(timeout=30)
        self.assertEqual(watch.stop()[FRM_PELNOR]["max_existing"], 0, "the window was made")
        return box, status

    def test_a_bad_switch_is_named_in_a_message_and_ends_with_1639(self):
        (name,) = self.components("good")
        with S.app_folder(component_files({name: harness.fixture_path("good")})) as folder:
            box, status = self.box_of(folder, "/LOG /Frobnicate", shot="bad-command-line.png")
        self.assertEqual(status, 1639)
        self.assertEqual(box["icon"], "stop")
        self.assertTrue(box["text"].startswith("The command line was not understood: /Frobnicate\n"), box["text"])
        for switch in SWITCHES:
            self.assertIn(switch, box["text"])
        self.assertFalse(self.system_file(name).exists())

    def test_help_lists_the_switches_and_exit_codes_and_ends_with_0(self):
        with S.app_folder(component_files({"x.ocx": harness.fixture_path("good")})) as folder:
            box, status = self.box_of(folder, "-?", shot="help.png")
        self.assertEqual(status, 0)
        self.assertEqual(box["icon"], "information")
        for text in SWITCHES + ("1603", "1618", "1639"):
            self.assertIn(text, box["text"])
        self.assertFalse(self.system_file("x.ocx").exists())

    def test_a_log_that_cannot_be_opened_is_named_and_nothing_is_done(self):
        (name,) = self.components("good")
        with S.app_folder(component_files({name: harness.fixture_path("good")})) as folder:
            path = folder.win("no such folder\\p.log")
            box, status = self.box_of(folder, '/LOG="%s"' % path, shot="log-not-opened.png")
        self.assertEqual(status, 1)
        self.assertEqual(box["icon"], "stop")
        self.assertIn(path, box["text"])
        self.assertIn("Nothing was done.", box["text"])
        self.assertFalse(self.system_file(name).exists())

    def test_the_windows_run_writes_the_log_too(self):
        good_name, failing = self.components("alpha", "broken")
        files = component_files({good_name: harness.fixture_path("good"), failing: harness.fixture_path("failing")})
        with S.app_folder(files) as folder:
            log = folder.path / "run.log"
            with Started(folder, "/LOG=" + folder.win("run.log")) as app:
                hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
                S.driver.click(hwnd, harness.COMMAND1)
                box = S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=90000)
                status = app.wait(timeout=30)
            events = self.log_lines(log)
        self.assertEqual(status, 1)
        self.assertTrue(box["text"].startswith("1 of 2 selected OCX Components could not be registered:"), box)
        self.assertRegex(events[0], r"^Pelnor \d+\.\d+\.\d+ started, with its window$")
        by_name = {line.split(": ", 1)[0]: line for line in events[6:8]}
        self.assertRegex(by_name[good_name], "^" + re.escape(good_name + ": copied into the system folder;") + ".*; Done$")
        self.assertRegex(by_name[failing], "^" + re.escape(failing + ": ") + ".*" +
                         re.escape("; Failed: its DllRegisterServer reported a failure (exit code 5)") + "$")
        # What the closing message said, on one line, and the end.
        self.assertEqual(events[8:], [" ".join(box["text"].splitlines()),
                                      "Finished: 2 components, 1 registered, 1 failed; exit code 1"])

    def test_a_failure_of_its_own_list_is_told_in_the_log_which_still_ends(self):
        # List1 destroyed behind Pelnor's back: the run's first look at it
        # fails.
        names = self.components("alpha", "beta")
        with S.app_folder(component_files({n: harness.fixture_path("good") for n in names})) as folder:
            log = folder.path / "run.log"
            with Started(folder, "/LOG=" + folder.win("run.log")) as app:
                hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
                self.assertTrue(S.driver.close_child(hwnd, harness.LIST1))
                S.driver.click(hwnd, harness.COMMAND1)
                S.driver.wait_window(cls=MESSAGE_BOX, timeout_ms=90000)
                print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / "stopped-after-an-error.png"))
                box = S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=90000)
                status = app.wait(timeout=30)
            events = self.log_lines(log)
        self.assertEqual(status, 1)
        self.assertEqual(box["icon"], "stop", box)
        self.assertIn(" failed (error 1400)", box["text"])
        self.assertRegex(events[0], r"^Pelnor \d+\.\d+\.\d+ started, with its window$")
        self.assertEqual(events[-2], "Pelnor stopped after an error: " + " ".join(box["text"].splitlines()))
        self.assertRegex(events[-1], r"^Finished: (\d+) components, \1 registered, 0 failed; exit code 1$")


if __name__ == "__main__":
    unittest.main()
