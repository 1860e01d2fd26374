"""The registration run of the real Pelnor.exe under Wine + Xvfb, with Wine's
own regsvr32.exe and the fixture components.

Each case lays out an app folder (the listed names beside Pelnor.exe, the
sources in its "OCX" sub-folder), clicks "Register OCX" and checks what
really happened: the files in the prefix's 32-bit system folder, the keys
the components wrote (``wine reg query``), the marks in List1 while the
closing message is open, that message, and the exit status.

Run alone: python3 -m unittest -v test_registration (in tests/e2e; see README.md).
With PELNOR_E2E_UPDATE_DOCS=1 the run with failures also writes its
screenshot to docs/pelnor-run-with-failure.png.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import time
import unittest

import harness
from harness import COMMAND1, FRM_PELNOR, LIST1, MESSAGE_BOX, SYSTEM_DIR_WIN

S = None

SUCCESS_TEXT = "All selected OCX Components were Registered successfuly. That's it ... closing!"
RIGHTS_ADVICE = ('Windows did not let Pelnor write to the system folder. Start Pelnor again with '
                 '"Run as administrator".')
ARM64 = "is an ARM64 component; only x86 and x64 components can be registered"
WIDE64_THERE = "the file of that name in the 32-bit system folder is a 64-bit component"
DONE, FAILED = "\t Done", "\t Failed"
DOCS_SHOT = harness.REPO / "docs" / "pelnor-run-with-failure.png"
# Long enough for several real servers in a row, far below the run's own bound.
RUN_TIMEOUT_MS = 90000
# The marks come out at the run's next paint; it paints five times a second.
PAINT_INTERVAL_S = 0.2


def setUpModule():
    global S
    S = harness.session()


def component_files(sources):
    """An app folder's files: each name listed beside Pelnor.exe, and its
    source (a Path, or None for none) in the "OCX" sub-folder."""
    files = {name: b"listed" for name in sources}
    files.update({"OCX\\" + name: source for name, source in sources.items() if source is not None})
    return files


def crop_to(screenshot, rect, target):
    """The window's part of a whole-screen shot, as its own PNG."""
    geometry = "%dx%d+%d+%d" % (rect["right"] - rect["left"], rect["bottom"] - rect["top"], rect["left"], rect["top"])
    target.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["convert", str(screenshot), "-crop", geometry, "+repage", "-strip", str(target)], check=True,
                   timeout=60, stdin=subprocess.DEVNULL)


class Run:
    """What one registration run showed: the entries before the click and
    while the closing box was open, the box, and the exit status."""

    def __init__(self, before, box, during, dump, status):
        self.before, self.box, self.during, self.status = before, box, during, status
        self.dump, self.client = dump, dump["client"]

    def texts(self):
        return [text for text, _ in self.during]


class RegistrationCase(unittest.TestCase):
    """What the registration cases share; other modules use it too, after
    setting this module's ``S`` to their session."""

    def components(self, *stems):
        """Fresh component names, one per stem and in the order given; each is
        forgotten again (its system folder file and keys) when the case ends."""
        names = [harness.unique_name(stem) for stem in stems]
        for name in names:
            self.addCleanup(self.forget, name)
        return names

    def forget(self, name):
        # The prefix outlives the run; names never repeat, so this only keeps
        # its system folder and registry from filling up.
        S.reg_delete("HKCU\\Software\\Classes\\" + harness.fixture_progid(name))
        S.reg_delete("HKCU\\Software\\Classes\\CLSID\\" + harness.fixture_clsid(name))
        target = S.system_dir / name
        if target.exists():
            target.unlink()

    def system_file(self, name):
        return S.system_dir / name

    def temporary_files(self):
        return {p.name for p in S.system_dir.iterdir() if re.fullmatch(r"(?i)pel.*\.tmp", p.name)}

    def assert_registered(self, name):
        """The keys of the component, pointing at its file in the system folder."""
        key = S.reg_query("HKCU\\Software\\Classes\\" + harness.fixture_progid(name) + "\\CLSID")
        self.assertIsNotNone(key, "%s was not registered" % name)
        self.assertEqual(key.values[""], harness.fixture_clsid(name))
        server = S.reg_query("HKCU\\Software\\Classes\\CLSID\\%s\\InprocServer32" % harness.fixture_clsid(name))
        self.assertIsNotNone(server, name)
        self.assertEqual(server.values[""].lower(), (SYSTEM_DIR_WIN + "\\" + name).lower())

    def assert_not_registered(self, name):
        self.assertIsNone(S.reg_query("HKCU\\Software\\Classes\\" + harness.fixture_progid(name)), name)
        self.assertIsNone(S.reg_query("HKCU\\Software\\Classes\\CLSID\\" + harness.fixture_clsid(name)), name)

    def system_folder_state(self, names):
        """Each name's file in the system folder as its digest, None when absent."""
        return {name: hashlib.sha256(self.system_file(name).read_bytes()).hexdigest()
                if self.system_file(name).is_file() else None for name in names}

    def assert_system_folder(self, expected):
        """The system folder holds, byte for byte, the given source (a Path) or
        nothing (None) under each name, and no temporary file was left."""
        want = {name: hashlib.sha256(source.read_bytes()).hexdigest() if source is not None else None
                for name, source in expected.items()}
        self.assertEqual(self.system_folder_state(expected), want)

    def assert_same_bytes(self, path, source):
        self.assertTrue(path.is_file(), "%s is not in the system folder" % path.name)
        # Digests, so that a difference does not print two whole binaries.
        self.assertEqual(hashlib.sha256(path.read_bytes()).hexdigest(), hashlib.sha256(source.read_bytes()).hexdigest(),
                         "%s differs from %s" % (path.name, source.name))

    def toggle(self, hwnd, index):
        """As a user would: a click on the entry's name, which selects it and
        puts the focus in the list, then the space bar; returns the new tick."""
        entry = harness.child(S.driver.dump(hwnd), LIST1)["list"]["entries"][index]
        before, rect = entry["ticked"], entry["rect"]
        S.driver.mouse_click(hwnd, LIST1, (rect["left"] + rect["right"]) // 2, (rect["top"] + rect["bottom"]) // 2)
        answer = S.driver.keys(hwnd, "space")
        self.assertEqual(answer["focus"]["id"], LIST1, answer)
        after = harness.list_entries(S.driver.dump(hwnd))[index][1]
        self.assertNotEqual(after, before, "the space bar did not toggle entry %d: %r" % (index, answer))
        return after

    def register(self, folder, untick=(), screenshot=None, during_run=None):
        """Starts Pelnor in the folder, unticks the entries at those positions,
        clicks "Register OCX" (then calls ``during_run(hwnd, app)``, if given),
        reads the list while the closing box is open, closes the box and waits
        for the program's end."""
        with S.start_pelnor(folder) as app:
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            for index in untick:
                self.assertFalse(self.toggle(hwnd, index))
            before = harness.list_entries(S.driver.dump(hwnd))
            S.driver.click(hwnd, COMMAND1)
            if during_run:
                during_run(hwnd, app)
            # The picture first: reading the list could make it paint.
            S.driver.wait_window(cls=MESSAGE_BOX, timeout_ms=RUN_TIMEOUT_MS)
            if screenshot:
                time.sleep(PAINT_INTERVAL_S)
                print("screenshot: %s" % S.screenshot(screenshot))
            box = S.driver.msgbox(press="none", title="Pelnor", timeout_ms=RUN_TIMEOUT_MS)
            self.assertEqual(box["owner"], hwnd, "the closing box is not owned by the window")
            dump = S.driver.dump(hwnd)
            during = harness.list_entries(dump)
            S.driver.msgbox(press="ok", title="Pelnor")
            S.driver.wait_gone(hwnd, timeout_ms=5000)
            status = app.wait(timeout=15)
        return Run(before, box, during, dump, status)

    def run_bare_regsvr32(self, folder):
        """Exit code of a bare "regsvr32.exe" started by a program whose current
        folder is the app folder (the search uses the starter's own folder
        and current folder, not the child's)."""
        answer = S.run_wine([harness.DRIVER_EXE, "run", "--command-line", "regsvr32.exe /s probe.ocx"], cwd=folder.path)
        result = json.loads(answer.stdout.splitlines()[-1])
        self.assertTrue(result["ok"], result)
        return result["exit_code"]

    def assert_success_box(self, run):
        self.assertEqual((run.box["text"], run.box["title"], run.box["icon"]), (SUCCESS_TEXT, "Pelnor", "information"))
        self.assertEqual([b["text"] for b in run.box["buttons"]], ["OK"])


class RegistrationTest(RegistrationCase):
    def test_good_components_are_copied_registered_and_marked_done(self):
        # Several servers running at once, one of them on a name with a blank.
        names = sorted(self.components("my control", "alpha", "beta", "gamma", "delta", "epsilon"), key=str.lower)
        good = harness.fixture_path("good")
        with S.app_folder(component_files({n: good for n in names})) as folder:
            run = self.register(folder)

        self.assertEqual(run.before, [(n, True) for n in names])
        self.assertEqual(run.during, [(n + DONE, True) for n in names])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        for name in names:
            with self.subTest(name):
                self.assert_same_bytes(self.system_file(name), good)
                self.assert_registered(name)

    def test_present_component_is_not_overwritten_and_its_own_file_is_registered(self):
        # The system folder's file registers; the OCX\ one of that name would
        # fail, so the outcome tells which of the two the server was given.
        fresh, present = self.components("fresh", "present")
        good, failing = harness.fixture_path("good"), harness.fixture_path("failing")
        shutil.copyfile(good, self.system_file(present))
        with S.app_folder(component_files({present: failing, fresh: good})) as folder:
            run = self.register(folder)

        self.assert_same_bytes(self.system_file(present), good)
        self.assert_same_bytes(self.system_file(fresh), good)
        self.assertEqual(run.texts(), [fresh + DONE, present + DONE])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        self.assert_registered(present)
        self.assert_registered(fresh)

    def test_failing_and_missing_components_are_reported_and_the_status_is_one(self):
        # Stems in list order: the good ones first and last, the failures between.
        first, failing, missing, last = self.components("alpha", "broken", "missing", "zeta")
        good = harness.fixture_path("good")
        files = component_files({first: good, failing: harness.fixture_path("failing"), missing: None, last: good})
        temporary_before = self.temporary_files()
        screenshot = S.work_dir / "screenshots" / "registration-run-with-failure.png"
        with S.app_folder(files) as folder:
            run = self.register(folder, screenshot=screenshot)
        if os.environ.get("PELNOR_E2E_UPDATE_DOCS") == "1":
            crop_to(screenshot, run.client, DOCS_SHOT)

        self.assertEqual((run.box["title"], run.box["icon"]), ("Pelnor", "exclamation"))
        lines = run.box["text"].split("\n")
        self.assertEqual(lines[0], "2 of 4 selected OCX Components could not be registered:")
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[1], failing + ": its DllRegisterServer reported a failure (exit code 5)")
        self.assertEqual(lines[2], missing + ": OCX\\" + missing + " was not found")
        self.assertEqual(run.during, [(first + DONE, True), (failing + FAILED, True), (missing + FAILED, True),
                                      (last + DONE, True)])
        self.assertEqual(run.status, 1)

        # The failed one's copy is taken back; the missing one was never copied.
        self.assertFalse(self.system_file(failing).exists())
        self.assertFalse(self.system_file(missing).exists())
        self.assertEqual(self.temporary_files(), temporary_before)
        for name in (first, last):
            self.assert_registered(name)
        for name in (failing, missing):
            self.assert_not_registered(name)

    def test_unticked_entry_between_ticked_ones_is_left_alone(self):
        names = self.components("a", "b", "c")
        good = harness.fixture_path("good")
        with S.app_folder(component_files({n: good for n in names})) as folder:
            run = self.register(folder, untick=[1])

        self.assertEqual(run.before, [(names[0], True), (names[1], False), (names[2], True)])
        self.assertEqual(run.during, [(names[0] + DONE, True), (names[1], False), (names[2] + DONE, True)])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        self.assertFalse(self.system_file(names[1]).exists())
        self.assert_not_registered(names[1])
        for name in (names[0], names[2]):
            self.assert_same_bytes(self.system_file(name), good)
            self.assert_registered(name)

    def test_nothing_ticked_warns_and_the_window_stays_for_another_try(self):
        names = self.components("one", "two")
        good = harness.fixture_path("good")
        with S.app_folder(component_files({n: good for n in names})) as folder, S.start_pelnor(folder) as app:
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            self.assertFalse(self.toggle(hwnd, 0))
            self.assertFalse(self.toggle(hwnd, 1))
            S.driver.click(hwnd, COMMAND1)
            box = S.driver.msgbox(press="ok", title="Pelnor")
            self.assertEqual((box["text"], box["title"], box["icon"]), ("No OCX Components selected.", "Pelnor",
                                                                         "exclamation"))
            self.assertEqual(box["owner"], hwnd)

            dump = S.driver.dump(hwnd)
            self.assertTrue(app.running())
            self.assertEqual(harness.list_entries(dump), [(n, False) for n in names])
            self.assertTrue(harness.child(dump, COMMAND1)["enabled"])
            for name in names:
                self.assertFalse(self.system_file(name).exists())
                self.assert_not_registered(name)

            # Ticked again, the next click runs as usual.
            self.assertTrue(self.toggle(hwnd, 1))
            S.driver.click(hwnd, COMMAND1)
            box = S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=RUN_TIMEOUT_MS)
            self.assertEqual((box["text"], box["icon"]), (SUCCESS_TEXT, "information"))
            self.assertEqual(app.wait(timeout=15), 0)
        self.assertFalse(self.system_file(names[0]).exists())
        self.assert_registered(names[1])

    def test_regsvr32_planted_in_the_tool_folder_never_runs(self):
        names = self.components("planted one", "planted two")
        good = harness.fixture_path("good")
        files = component_files({n: good for n in names})
        files["regsvr32.exe"] = harness.fake_regsvr32_path()
        with S.app_folder(files) as folder:
            marker = folder.path / "regsvr32-ran.txt"
            # The trap is live: a bare name started from this folder runs the plant.
            self.assertEqual(self.run_bare_regsvr32(folder), 0)
            self.assertTrue(marker.exists(), "the planted regsvr32.exe is not found by a bare name")
            marker.unlink()

            run = self.register(folder)
            if marker.exists():
                self.fail("the planted regsvr32.exe ran: %r" % marker.read_bytes().decode("utf-16-le", "replace"))

        self.assertEqual(run.texts(), [n + DONE for n in names])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        self.assert_system_folder({n: good for n in names})
        for name in names:
            self.assert_registered(name)

    # --- outcomes a user can act on

    def test_files_that_cannot_work_are_neither_copied_nor_left_behind(self):
        arm, text, noexport, good, present_wide = self.components("a arm64", "b text", "c noexport", "d good",
                                                                    "e present wide")
        wide64, good_path = harness.fixture_path("wide64"), harness.fixture_path("good")
        # The 64-bit fixture, said to be built for ARM64 in its header.
        arm64 = bytearray(wide64.read_bytes())
        pe = int.from_bytes(arm64[0x3C:0x40], "little")
        arm64[pe + 4:pe + 6] = (0xAA64).to_bytes(2, "little")
        # A 64-bit file already in the 32-bit folder is left to regsvr32, whose
        # load failure is then explained.
        shutil.copyfile(wide64, self.system_file(present_wide))
        files = component_files({arm: None, text: None, noexport: harness.fixture_path("noexport"),
                                 good: good_path, present_wide: good_path})
        files["OCX\\" + arm] = bytes(arm64)
        files["OCX\\" + text] = b"[component]\r\nThis is a text file.\r\n"
        temporary_before = self.temporary_files()
        with S.app_folder(files) as folder:
            run = self.register(folder, screenshot=S.work_dir / "screenshots" / "registration-files-that-cannot-work.png")

        self.assertEqual((run.box["title"], run.box["icon"]), ("Pelnor", "exclamation"))
        self.assertEqual(run.box["text"].split("\n"), [
            "4 of 5 selected OCX Components could not be registered:",
            arm + ": " + ARM64,
            text + ": is not a Windows component file",
            noexport + ": has no DllRegisterServer entry point",
            present_wide + ": " + WIDE64_THERE])
        self.assertEqual(run.texts(), [arm + FAILED, text + FAILED, noexport + FAILED, good + DONE,
                                       present_wide + FAILED])
        self.assertEqual(run.status, 1)
        self.assert_system_folder({arm: None, text: None, noexport: None, good: good_path, present_wide: wide64})
        self.assertEqual(self.temporary_files(), temporary_before)
        self.assert_registered(good)

    def test_a_failed_registration_takes_back_only_its_own_copy(self):
        failing, needs_absent, present_failing, good = self.components("a failing", "b needs absent",
                                                                       "c present failing", "d good")
        failing_path, needs_path = harness.fixture_path("failing"), harness.fixture_path("needsabsent")
        good_path = harness.fixture_path("good")
        shutil.copyfile(failing_path, self.system_file(present_failing))
        self.assertFalse((S.system_dir / "pelnor_absent.dll").exists())
        files = component_files({failing: failing_path, needs_absent: needs_path, present_failing: failing_path,
                                 good: good_path})
        temporary_before = self.temporary_files()
        with S.app_folder(files) as folder:
            run = self.register(folder, screenshot=S.work_dir / "screenshots" / "registration-taken-back.png")

        # Wine's token counts as elevated, so a failed DllRegisterServer gets
        # no advice on rights.
        self.assertEqual(run.box["text"].split("\n"), [
            "3 of 4 selected OCX Components could not be registered:",
            failing + ": its DllRegisterServer reported a failure (exit code 5)",
            needs_absent + ": needs pelnor_absent.dll, which is not on this system",
            present_failing + ": its DllRegisterServer reported a failure (exit code 5)"])
        self.assertEqual(run.texts(), [failing + FAILED, needs_absent + FAILED, present_failing + FAILED, good + DONE])
        self.assertEqual(run.status, 1)
        # What was there before the run stays; what the run put there and
        # could not register is gone again.
        self.assert_system_folder({failing: None, needs_absent: None, present_failing: failing_path,
                                   good: good_path})
        self.assertEqual(self.temporary_files(), temporary_before)
        self.assert_registered(good)
        for name in (failing, needs_absent, present_failing):
            self.assert_not_registered(name)

    def test_an_older_version_kept_in_the_system_folder_is_reported(self):
        older, same, unversioned, newer_there = self.components("a older", "b same", "c unversioned", "d newer there")
        v1, v2, good = harness.fixture_path("version1"), harness.fixture_path("version2"), harness.fixture_path("good")
        there = {older: v1, same: v2, unversioned: good, newer_there: v2}
        for name, source in there.items():
            shutil.copyfile(source, self.system_file(name))
        files = component_files({older: v2, same: v2, unversioned: v2, newer_there: v1})
        with S.app_folder(files) as folder:
            run = self.register(folder, screenshot=S.work_dir / "screenshots" / "registration-older-version-kept.png")

        self.assertEqual(run.box["text"], SUCCESS_TEXT + "\n\n"
                         "Kept in the system folder, because a file of that name was already there:\n" +
                         older + ": version 1.0.0.0 there, 2.0.0.0 delivered")
        self.assertEqual((run.box["title"], run.box["icon"]), ("Pelnor", "information"))
        self.assertEqual(run.texts(), [n + DONE for n in there])
        self.assertEqual(run.status, 0)
        self.assert_system_folder(there)
        for name in there:
            self.assert_registered(name)

    def test_sixty_failures_fit_the_screen(self):
        names = self.components(*["many %02d" % i for i in range(60)])
        failing = harness.fixture_path("failing")
        screenshot = S.work_dir / "screenshots" / "registration-sixty-failures.png"
        with S.app_folder(component_files({n: failing for n in names})) as folder:
            run = self.register(folder, screenshot=screenshot)

        area, box = run.box["work_area"], run.box["rect"]
        (ok,) = run.box["buttons"]
        for what, rect in (("box", box), ("OK button", ok["rect"])):
            self.assertTrue(area["left"] <= rect["left"] and rect["right"] <= area["right"] and
                            area["top"] <= rect["top"] and rect["bottom"] <= area["bottom"],
                            "the %s %r leaves the work area %r" % (what, rect, area))
        lines = run.box["text"].split("\n")
        self.assertEqual(lines[0], "60 of 60 selected OCX Components could not be registered:")
        shown = [line for line in lines[1:] if line.startswith("many ")]
        more = [line for line in lines if line.startswith("\u2026")]
        self.assertTrue(1 <= len(shown) <= 20, lines)
        self.assertEqual(shown, [n + ": its DllRegisterServer reported a failure (exit code 5)"
                                 for n in names[:len(shown)]])
        self.assertEqual(more, ["\u2026 and %d more." % (60 - len(shown))])
        self.assertEqual(run.status, 1)
        self.assert_system_folder({n: None for n in names})

    def test_a_system_folder_without_write_rights_gets_the_advice(self):
        names = self.components("a denied", "b denied")
        good = harness.fixture_path("good")
        temporary_before = self.temporary_files()
        with S.app_folder(component_files({n: good for n in names})) as folder:
            with S.system_folder_read_only():
                # The trap is live: not even root may create a file there now.
                with self.assertRaises(PermissionError):
                    (S.system_dir / harness.unique_name("probe", ".tmp")).write_bytes(b"")
                run = self.register(folder, screenshot=S.work_dir / "screenshots" / "registration-without-rights.png")

        lines = run.box["text"].split("\n")
        self.assertEqual(lines[0], "2 of 2 selected OCX Components could not be registered:")
        for line, name in zip(lines[1:3], names):
            self.assertTrue(line.startswith(name + ": the copy into the system folder failed: "), line)
        self.assertEqual(lines[3:], ["", RIGHTS_ADVICE])
        self.assertEqual(run.status, 1)
        self.assert_system_folder({n: None for n in names})
        self.assertEqual(self.temporary_files(), temporary_before)


if __name__ == "__main__":
    unittest.main()
