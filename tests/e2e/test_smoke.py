"""Smoke test of the real Pelnor.exe under Wine + Xvfb: start-up and discovery.

Run alone: python3 -m unittest -v test_smoke (in tests/e2e; see README.md).
"""

import re
import unittest

import harness
from harness import FRM_PELNOR, LIST1, MESSAGE_BOX

S = None

FILE_ATTRIBUTE_HIDDEN = 0x2
FILE_ATTRIBUTE_DIRECTORY = 0x10


def setUpModule():
    global S
    S = harness.session()


class StartupSmokeTest(unittest.TestCase):
    def test_window_lists_only_ordinary_ocx_files_sorted_and_ticked(self):
        # "_" sorts before letters in the list, after them in Wine's listing.
        files = {"ba.ocx": b"b", "A.ocx": b"a", "b_.ocx": b"b", "c.OCX": b"c", "h.ocx": b"hidden",
                 "tool.ocxy": b"long extension"}
        listed = ["A.ocx", "b_.ocx", "ba.ocx", "c.OCX"]
        with S.app_folder(files, dirs=["x.OCX"]) as folder, S.start_pelnor(folder) as app:
            S.driver.set_attributes(folder.win("h.ocx"), hidden=True)
            # Each decoy must really reach the filter, or leaving it out proves nothing.
            found = S.driver.find(folder.win("*.OCX"))
            raw = {f["name"]: f["attributes"] for f in found}
            self.assertIn("tool.ocxy", raw, "Wine's pattern no longer matches the 8.3 alias")
            self.assertTrue(raw["h.ocx"] & FILE_ATTRIBUTE_HIDDEN)
            self.assertTrue(raw["x.OCX"] & FILE_ATTRIBUTE_DIRECTORY)
            # Nor does the order prove anything if the listing gives it already.
            self.assertNotEqual([f["name"] for f in found if f["name"] in listed], listed)

            window = S.driver.wait_window(cls=FRM_PELNOR)
            self.assertEqual(window["title"], "Pelnor")
            dump = S.driver.dump(window["hwnd"])
            self.assertEqual(harness.list_entries(dump), [(name, True) for name in listed])
            shot = S.screenshot(S.work_dir / "screenshots" / "smoke-four-components.png")
            print("screenshot: %s" % shot)

            S.driver.close(window["hwnd"])
            self.assertEqual(app.wait(), 0)

    def test_system_dlls_are_never_taken_from_the_program_folder(self):
        # Under Wine a DLL loaded by name is looked for in the program's folder
        # first, which in a folder of thousands of components costs a scan of
        # it each time. A planted copy makes such a look visible: Wine names
        # the file it found when it loads its own DLL in its place. These are
        # the DLLs that Pelnor's start-up brings in, msimg32 by the buttons'
        # first paint; what Wine loads before the program's first instruction
        # (imm32, for one) is out of its hands.
        planted = ["msimg32.dll", "uxtheme.dll", "comctl32.dll"]
        files = {"a.ocx": b"a"}
        files.update({name: harness.fixture_path("good") for name in planted})
        with S.app_folder(files) as folder, S.start_pelnor(folder, wine_debug="+loaddll") as app:
            window = S.driver.wait_window(cls=FRM_PELNOR)
            # Painted and answering: the list's entries are drawn.
            self.assertEqual(harness.list_entries(S.driver.dump(window["hwnd"])), [("a.ocx", True)])
            S.driver.close(window["hwnd"])
            self.assertEqual(app.wait(), 0)
        # Wine writes each name as a C string, its backslashes doubled.
        loaded = [name.replace("\\\\", "\\").lower()
                  for name in re.findall(r'Loaded L"([^"]+)"', app.log.read_text(errors="replace"))]
        own = folder.win().lower() + "\\"
        self.assertEqual([name for name in loaded if name.startswith(own)], [own + "pelnor.exe"])
        # Or the planted name proves nothing.
        self.assertIn("c:\\windows\\system32\\msimg32.dll", loaded)

    def test_no_component_stops_with_message_and_never_shows_window(self):
        files = {"OCX\\a.ocx": b"a", "OCX\\b.OCX": b"b"}
        with S.app_folder(files) as folder:
            watch = S.driver.watch([FRM_PELNOR, MESSAGE_BOX])
            with S.start_pelnor(folder) as app:
                box = S.driver.msgbox(press="ok")
                status = app.wait()
            seen = watch.stop()

        self.assertEqual((box["title"], box["text"], box["icon"]),
                         ("Pelnor", "Cannot find any Components in the OCX directory.", "stop"))
        self.assertEqual([b["text"] for b in box["buttons"]], ["OK"])
        self.assertEqual(status, 1)
        self.assertEqual(seen[FRM_PELNOR]["max_visible"], 0)
        self.assertEqual(seen[MESSAGE_BOX]["max_visible"], 1)

    def test_second_copy_ends_without_window_or_message(self):
        with S.app_folder({"a.ocx": b"a"}) as folder, S.start_pelnor(folder) as first:
            window = S.driver.wait_window(cls=FRM_PELNOR)
            watch = S.driver.watch([FRM_PELNOR, MESSAGE_BOX])
            with S.start_pelnor(folder) as second:
                second.wait(timeout=15)
            seen = watch.stop()

            self.assertEqual(seen[FRM_PELNOR]["max_visible"], 1)
            self.assertEqual(seen[FRM_PELNOR]["pids"], [window["pid"]])
            self.assertEqual(seen[MESSAGE_BOX]["max_visible"], 0)
            # The running copy goes on unaffected.
            self.assertTrue(first.running())
            self.assertEqual(harness.list_entries(S.driver.dump(window["hwnd"])), [("a.ocx", True)])
            S.driver.close(window["hwnd"])
            self.assertEqual(first.wait(), 0)

    def test_second_copy_brings_the_first_forward(self):
        with S.app_folder({"a.ocx": b"a"}) as folder, S.start_pelnor(folder) as first:
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            # Out of the user's sight: minimised, and another program in front.
            self.assertTrue(S.driver.run("show", "--hwnd", hwnd, "--cmd", "minimize")["minimized"])
            other = S.popen_wine(["notepad"], S.work_dir / "notepad.log")
            try:
                notepad = S.driver.wait_window(cls="Notepad")["hwnd"]
                self.assertEqual(S.driver.dump(hwnd)["focus"]["foreground"], notepad)
                watch = S.driver.watch([MESSAGE_BOX])
                with S.start_pelnor(folder) as second:
                    self.assertEqual(second.wait(timeout=15), 1)
                seen = watch.stop()
            finally:
                other.kill()
                other.wait()
            self.assertEqual(seen[MESSAGE_BOX]["max_visible"], 0)

            dump = S.driver.dump(hwnd)
            self.assertFalse(dump["minimized"], "the running copy stayed minimised")
            self.assertEqual(dump["focus"]["foreground"], hwnd, "the running copy is not in front")
            self.assertEqual(dump["focus"]["id"], LIST1)
            print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / "second-copy-raised-first.png"))
            S.driver.close(hwnd)
            self.assertEqual(first.wait(), 0)


if __name__ == "__main__":
    unittest.main()
