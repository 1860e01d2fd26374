"""List1 as a screen reader reads it, from another process: the driver is a
client of its accessible object (AccessibleObjectFromWindow) and hooks its
events out of context. Also the window drawn with high contrast on, through
the test build that takes it as on (Wine cannot turn it on).

Run alone: python3 -m unittest -v test_accessibility (in tests/e2e; see README.md).
"""

import json
import os
import time
import unittest
import uuid
from pathlib import Path

import harness
import test_window
from harness import FRM_PELNOR, LBL_HOMEPAGE, LIST1, XDisplay
from test_registration import component_files
from test_window import forget_components

S = None

ROLE_SYSTEM_LIST, ROLE_SYSTEM_CHECKBUTTON = 33, 44
STATE_UNAVAILABLE, STATE_SELECTED, STATE_FOCUSED, STATE_CHECKED = 0x1, 0x2, 0x4, 0x10
STATE_FOCUSABLE, STATE_SELECTABLE = 0x100000, 0x200000
EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_NAMECHANGE = 0x800A, 0x800C
OBJID_CLIENT = -4
S_OK = "0x00000000"
# HRESULT_FROM_WIN32(ERROR_BUSY): a change asked for while the window takes no input.
BUSY = "0x800700aa"
# What COM answers for an object whose server has cut it off or gone.
GONE = {"0x80010108", "0x800401fd", "0x800706ba", "0x800706be", "0x80010012"}
THREE_NAMES = {"b.ocx": b"b", "A.ocx": b"a", "c.OCX": b"c"}
HIGH_CONTRAST_EXE = Path(os.environ.get("PELNOR_HIGH_CONTRAST_EXE",
                                        harness.BUILD / "tests" / "e2e" / "high-contrast" / "Pelnor.exe"))


def setUpModule():
    global S
    S = harness.session()
    test_window.setUpModule()  # for its clean-up of components


def acc(hwnd):
    return S.driver.run("acc", "--hwnd", hwnd, "--id", LIST1)


def acc_do(hwnd, child, action="default"):
    return S.driver.run("acc-do", "--hwnd", hwnd, "--id", LIST1, "--child", child, "--action", action)


def readable(tree):
    """Each child as (name, role, checked)."""
    return [(c["name"], c["role"], bool(c["state"] & STATE_CHECKED)) for c in tree["children"]]


class AccEvents:
    """A running ``pelnor_driver acc-events`` on List1; ``stop()`` returns the
    events it saw, each {event, object, child, and for state and name
    changes the state and name read for it}."""

    def __init__(self, hwnd):
        token = uuid.uuid4().hex[:8]
        self._stop = S.work_dir / ("acc-events-%s.stop" % token)
        ready = S.work_dir / ("acc-events-%s.ready" % token)
        self._out = S.work_dir / ("acc-events-%s.out" % token)
        self._proc = S.popen_wine([str(harness.DRIVER_EXE), "acc-events", "--hwnd", hwnd, "--id", LIST1,
                                   "--for", 120000, "--until-file", harness.windows_path(self._stop),
                                   "--ready-file", harness.windows_path(ready)], self._out)
        deadline = time.monotonic() + 30
        while not ready.exists():
            if self._proc.poll() is not None or time.monotonic() > deadline:
                self._proc.kill()
                raise harness.HarnessError("acc-events did not start: %s" % self._out.read_text(errors="replace"))
            time.sleep(0.02)

    def stop(self):
        time.sleep(0.5)  # out-of-context events come a little after their cause
        self._stop.touch()
        self._proc.wait(timeout=60)
        lines = [l for l in self._out.read_text(errors="replace").splitlines() if l.startswith("{")]
        if self._proc.returncode != 0 or not lines:
            raise harness.HarnessError("acc-events failed: %s" % self._out.read_text(errors="replace"))
        return json.loads(lines[-1])["events"]


class Window:
    """Pelnor started on an app folder (from ``exe`` when given), its window found."""

    def __init__(self, files, exe=None):
        self.files, self.exe = files, exe

    def __enter__(self):
        self.folder = S.app_folder(self.files, exe_source=self.exe).__enter__()
        try:
            self.app = S.start_pelnor(self.folder).__enter__()
            self.hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def dump(self):
        return S.driver.dump(self.hwnd)

    def __exit__(self, *exc):
        if hasattr(self, "app"):
            self.app.__exit__(*exc)
        self.folder.__exit__(*exc)
        return False


def box_of(child):
    """The screen rectangle of the check box drawn in front of an entry, from
    its accessible location: 2 pixels in, 13 wide, centred (96 DPI)."""
    loc = child["location"]
    top = loc["top"] + (loc["height"] - 13) // 2
    return (loc["left"] + 2, top, loc["left"] + 15, top + 13)


def grab_box(x, rect):
    left, top, right, bottom = rect
    return x.grab(left, top, right - left, bottom - top).pixels(rect)


def wait_box_changes(x, rect, before, timeout=3):
    """The box's pixels once they differ from ``before``, or as they are at
    the timeout: the list paints when its thread next idles."""
    deadline = time.monotonic() + timeout
    while True:
        now = grab_box(x, rect)
        if now != before or time.monotonic() > deadline:
            return now
        time.sleep(0.05)


class ReadTest(unittest.TestCase):
    def test_names_roles_and_states_follow_the_ticks(self):
        with Window(THREE_NAMES) as w:
            # b.ocx (the second entry) unticked by a click on its box first.
            entry = harness.child(w.dump(), LIST1)["list"]["entries"][1]["rect"]
            S.driver.mouse_click(w.hwnd, LIST1, x=entry["left"] + 8, y=(entry["top"] + entry["bottom"]) // 2)
            self.assertEqual(harness.list_entries(w.dump()), [("A.ocx", True), ("b.ocx", False), ("c.OCX", True)])

            tree = acc(w.hwnd)
            self.assertEqual((tree["name"], tree["role"], tree["child_count"]), ("OCX Components", ROLE_SYSTEM_LIST, 3))
            self.assertEqual(readable(tree), [("A.ocx", ROLE_SYSTEM_CHECKBUTTON, True),
                                              ("b.ocx", ROLE_SYSTEM_CHECKBUTTON, False),
                                              ("c.OCX", ROLE_SYSTEM_CHECKBUTTON, True)])
            self.assertEqual([c["default_action"] for c in tree["children"]], ["Uncheck", "Check", "Uncheck"])
            # The click selected b.ocx and put the caret on it; the list has the focus.
            states = [c["state"] & (STATE_SELECTED | STATE_FOCUSED | STATE_FOCUSABLE | STATE_SELECTABLE |
                                    STATE_UNAVAILABLE) for c in tree["children"]]
            plain = STATE_FOCUSABLE | STATE_SELECTABLE
            self.assertEqual(states, [plain, plain | STATE_SELECTED | STATE_FOCUSED, plain])
            self.assertEqual((tree["focus"], tree["selection"]), (2, 2))

            # Where each entry is, what is found there, and what comes next.
            rows = [c["location"] for c in tree["children"]]
            self.assertTrue(all(r["height"] > 0 and r["width"] > 0 for r in rows), rows)
            self.assertEqual([r["top"] + r["height"] for r in rows[:-1]], [r["top"] for r in rows[1:]])
            self.assertEqual([c["hit_at_centre"] for c in tree["children"]], [1, 2, 3])
            self.assertEqual([c["next"] for c in tree["children"]], [2, 3, -1])
            self.assertEqual((tree["first_child"], tree["last_child"]), (1, 3))

            # Selecting through the object moves the list's own selection.
            self.assertEqual(acc_do(w.hwnd, 3, action="select")["hresult"], S_OK)
            self.assertEqual(harness.child(w.dump(), LIST1)["list"]["selected"], 2)
            self.assertEqual((acc(w.hwnd)["selection"], acc(w.hwnd)["focus"]), (3, 3))
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)

    def test_nothing_of_it_is_loaded_until_a_client_asks(self):
        with Window(THREE_NAMES) as w:
            libraries = ("oleacc.dll", "oleaut32.dll")
            before = S.driver.run("modules", "--hwnd", w.hwnd)["modules"]
            self.assertEqual([m for m in libraries if m in before], [], before)
            self.assertEqual(acc(w.hwnd)["child_count"], 3)
            after = S.driver.run("modules", "--hwnd", w.hwnd)["modules"]
            self.assertEqual([m for m in libraries if m in after], list(libraries), after)
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)


class DefaultActionTest(unittest.TestCase):
    def test_the_default_action_toggles_tick_and_box_and_every_toggle_sends_its_event(self):
        with Window(THREE_NAMES) as w, XDisplay(S.display) as x:
            tree = acc(w.hwnd)
            boxes = [box_of(c) for c in tree["children"]]
            ticked = grab_box(x, boxes[1])
            events = AccEvents(w.hwnd)

            answer = acc_do(w.hwnd, 2)
            unticked = wait_box_changes(x, boxes[1], ticked)
            self.assertEqual(answer["hresult"], S_OK)
            self.assertFalse(answer["state_after"] & STATE_CHECKED)
            self.assertTrue(unticked != ticked, "the box still shows the tick")
            self.assertTrue(grab_box(x, boxes[0]) != unticked, "the unticked box looks like a ticked one")

            # Once more: ticked again, and drawn as at first.
            self.assertEqual(acc_do(w.hwnd, 2)["hresult"], S_OK)
            self.assertTrue(wait_box_changes(x, boxes[1], unticked) == ticked, "the box does not show the tick again")

            # Space toggles the entry with the caret, and a click its box.
            S.driver.select(w.hwnd, LIST1, 2)
            S.driver.keys(w.hwnd, "space")
            first = harness.child(w.dump(), LIST1)["list"]["entries"][0]["rect"]
            S.driver.mouse_click(w.hwnd, LIST1, x=first["left"] + 8, y=(first["top"] + first["bottom"]) // 2)
            seen = events.stop()
            changes = [(e["child"], bool(e["state"] & STATE_CHECKED))
                       for e in seen if e["event"] == EVENT_OBJECT_STATECHANGE and e["object"] == OBJID_CLIENT]
            self.assertEqual(changes, [(2, False), (2, True), (3, False), (1, False)])
            self.assertEqual(harness.list_entries(w.dump()), [("A.ocx", False), ("b.ocx", True), ("c.OCX", False)])
            self.assertEqual(acc(w.hwnd)["children"][2]["default_action"], "Check")
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)


class RunTest(unittest.TestCase):
    def test_names_carry_the_marks_and_nothing_changes_while_the_window_takes_no_input(self):
        good, failing = harness.unique_name("acc_good"), harness.unique_name("acc_failing")
        slow = harness.unique_name("acc_slow_sleep3000")
        names = sorted([good, failing, slow], key=str.lower)
        self.addCleanup(forget_components, names)
        files = component_files({good: harness.fixture_path("good"), failing: harness.fixture_path("failing"),
                                 slow: harness.fixture_path("slow")})
        with Window(files) as w:
            events = AccEvents(w.hwnd)
            S.driver.click(w.hwnd, harness.COMMAND1)
            # Once the run holds the window's input, the entries say so.
            slow_id = names.index(slow) + 1
            deadline = time.monotonic() + 20
            while not acc(w.hwnd)["children"][slow_id - 1]["state"] & STATE_UNAVAILABLE:
                self.assertLess(time.monotonic(), deadline, "the entries never became unavailable")
                time.sleep(0.1)
            during = acc_do(w.hwnd, slow_id)
            self.assertEqual(during["hresult"], BUSY)
            self.assertTrue(during["state_after"] & STATE_CHECKED, "the tick changed during the run")
            self.assertTrue(during["state_after"] & STATE_UNAVAILABLE)

            box = S.driver.msgbox(press="none", timeout_ms=60000)
            self.assertEqual(box["owner_class"], FRM_PELNOR)
            tree = acc(w.hwnd)
            marks = {good: " Done", slow: " Done", failing: " Failed"}
            self.assertEqual([c["name"] for c in tree["children"]], [n + marks[n] for n in names])
            self.assertEqual(acc_do(w.hwnd, 1)["hresult"], BUSY, "a change while the message box is open")
            seen = events.stop()
            renamed = {e["child"]: e["name"] for e in seen if e["event"] == EVENT_OBJECT_NAMECHANGE}
            self.assertEqual(renamed, {i + 1: n + marks[n] for i, n in enumerate(names)})
            self.assertNotIn(EVENT_OBJECT_STATECHANGE, [e["event"] for e in seen])
            S.driver.msgbox(press="ok")
            w.app.wait(timeout=15)


class LateCallTest(unittest.TestCase):
    def test_a_call_after_the_window_closed_fails_and_the_client_lives_on(self):
        with Window(THREE_NAMES) as w:
            late = S.driver.run("acc-late", "--hwnd", w.hwnd, "--id", LIST1)
            self.assertEqual((late["count_before"], late["count_before_hresult"]), (3, S_OK))
            for call in ("count_hresult", "name_hresult", "action_hresult"):
                self.assertIn(late[call], GONE, "%s: %s" % (call, late))
            self.assertIsNone(late["name"])
            self.assertEqual(w.app.wait(), 0)


class HighContrastTest(unittest.TestCase):
    """Wine cannot turn high contrast on. A build that takes it as on draws in
    the prefix's system colours, here set to a dark scheme; the normal build
    keeps the design's colours under the same scheme."""

    # HKCU\Control Panel\Colors: a dark high-contrast scheme.
    SCHEME = {"Window": "0 0 0", "WindowText": "255 255 255", "Hilight": "0 255 255", "HilightText": "0 0 0",
              "HotTrackingColor": "255 255 0", "ButtonFace": "0 0 0", "ButtonText": "255 255 255",
              "GrayText": "0 255 0"}
    BLACK, WHITE, YELLOW, CYAN, PURE_BLUE = "000000", "ffffff", "ffff00", "00ffff", "0000ff"

    def setUp(self):
        key = r"HKCU\Control Panel\Colors"
        found = S.reg_query(key)
        for name, value in self.SCHEME.items():
            before = found.values.get(name) if found else None
            if before is None:
                self.addCleanup(S.run_wine, ["reg", "delete", key, "/v", name, "/f"])
            else:
                self.addCleanup(S.run_wine, ["reg", "add", key, "/v", name, "/d", before, "/f"])
            S.run_wine(["reg", "add", key, "/v", name, "/d", value, "/f"]).check_returncode()

    def colours(self, exe, shot):
        with Window(THREE_NAMES, exe=exe) as w:
            S.driver.select(w.hwnd, LIST1, 1)
            print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / shot))
            seen = {i: S.driver.run("colors", "--hwnd", w.hwnd, "--id", i, "--rgb", rgb, "--top", 8)
                    for i, rgb in ((LIST1, self.WHITE), (LBL_HOMEPAGE, self.YELLOW))}
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)
        return {i: [c["rgb"] for c in s["colors"]] for i, s in seen.items()}, seen

    def test_high_contrast_draws_in_the_schemes_colours(self):
        if not HIGH_CONTRAST_EXE.is_file():
            self.fail("the high-contrast build is missing: %s" % HIGH_CONTRAST_EXE)
        forced, raw = self.colours(HIGH_CONTRAST_EXE, "high-contrast.png")
        self.assertEqual(raw[LIST1]["button_face"], self.BLACK, "the prefix did not take the scheme")
        # The list in the window colours, with the text in the window text's.
        self.assertEqual(forced[LIST1][0], self.BLACK, forced)
        self.assertIn(self.WHITE, forced[LIST1], "no window text in the list")
        self.assertIn(self.CYAN, forced[LIST1], "the selection is not in the highlight colour")
        # The link in the hot-light colour, on the button face.
        self.assertEqual(forced[LBL_HOMEPAGE][0], self.BLACK, forced)
        self.assertIn(self.YELLOW, forced[LBL_HOMEPAGE], "the link is not in the hot-light colour")
        self.assertNotIn(self.PURE_BLUE, forced[LBL_HOMEPAGE])

        design, _ = self.colours(harness.PELNOR_EXE, "high-contrast-scheme-design-build.png")
        # Off, the design's colours stay whatever the scheme.
        self.assertEqual(design[LIST1][0], self.WHITE, design)
        self.assertIn(self.CYAN, design[LIST1], "the selection is not in the highlight colour")
        self.assertIn(self.PURE_BLUE, design[LBL_HOMEPAGE])
        self.assertNotIn(self.YELLOW, design[LBL_HOMEPAGE])


if __name__ == "__main__":
    unittest.main()
