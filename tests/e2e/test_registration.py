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
import unittest

import harness
from harness import COMMAND1, FRM_PELNOR, LIST1, SYSTEM_DIR_WIN

S = None

SUCCESS_TEXT = "All selected OCX Components were Registered successfuly. That's it ... closing!"
DONE, FAILED = "\t Done", "\t Failed"
DOCS_SHOT = harness.REPO / "docs" / "pelnor-run-with-failure.png"
# Long enough for several real servers in a row, far below the run's own bound.
RUN_TIMEOUT_MS = 90000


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

    def __init__(self, before, box, during, client, status):
        self.before, self.box, self.during, self.client, self.status = before, box, during, client, status

    def texts(self):
        return [text for text, _ in self.during]


class RegistrationTest(unittest.TestCase):
    # --- helpers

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

    def register(self, folder, untick=(), screenshot=None):
        """Starts Pelnor in the folder, unticks the entries at those positions,
        clicks "Register OCX", reads the list while the closing box is open,
        closes the box and waits for the program's end."""
        with S.start_pelnor(folder) as app:
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            for index in untick:
                self.assertFalse(self.toggle(hwnd, index))
            before = harness.list_entries(S.driver.dump(hwnd))
            S.driver.click(hwnd, COMMAND1)
            box = S.driver.msgbox(press="none", title="Pelnor", timeout_ms=RUN_TIMEOUT_MS)
            self.assertEqual(box["owner"], hwnd, "the closing box is not owned by the window")
            dump = S.driver.dump(hwnd)
            during = harness.list_entries(dump)
            if screenshot:
                print("screenshot: %s" % S.screenshot(screenshot))
            S.driver.msgbox(press="ok", title="Pelnor")
            S.driver.wait_gone(hwnd, timeout_ms=5000)
            status = app.wait(timeout=15)
        return Run(before, box, during, dump["client"], status)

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

    # --- cases

    def test_good_components_are_copied_registered_and_marked_done(self):
        # More than the four servers that may run at once, one with a blank.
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
        self.assertRegex(lines[2], "^" + re.escape(missing + ": the copy into the system folder failed: ") + r"\S")
        self.assertEqual(run.during, [(first + DONE, True), (failing + FAILED, True), (missing + FAILED, True),
                                      (last + DONE, True)])
        self.assertEqual(run.status, 1)

        self.assert_same_bytes(self.system_file(failing), harness.fixture_path("failing"))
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
        for name in names:
            self.assert_registered(name)


if __name__ == "__main__":
    unittest.main()
