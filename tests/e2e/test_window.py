"""The main window of the real Pelnor.exe under Wine + Xvfb: its design, the
resize layout, the keyboard, Exit and closing, and the pointer over the link.

Run alone: python3 -m unittest -v test_window (in tests/e2e; see README.md).
"""

import contextlib
import math
import os
import struct
import subprocess
import time
import unittest

import harness
from harness import COMMAND1, COMMAND2, FRM_PELNOR, IMG_HOMEPAGE, LBL_HOMEPAGE, LIST1, MESSAGE_BOX, XDisplay
from harness.grab import busy_x_server
from test_registration import component_files

S = None

TWIPS_PER_INCH = 1440
CLIENT_TWIPS = (7140, 4425)
BS_TYPEMASK, BS_PUSHBUTTON = 0x0F, 0x00
WS_TABSTOP = 0x00010000
SS_TYPEMASK, SS_LEFT, SS_ICON, SS_NOTIFY = 0x1F, 0x00, 0x03, 0x100
PURE_BLUE, WHITE, BLACK = "0000ff", "ffffff", "000000"
DONE_MARK = "\t Done"
HAND_CURSOR = harness.REPO / "src" / "ui" / "resources" / "HandPointer.cur"


def setUpModule():
    global S
    S = harness.session()


# ------------------------------------------------------------ expectations

def to_pixels(twips, dpi):
    """Twips to pixels at that DPI, halves away from zero."""
    value = twips * dpi / TWIPS_PER_INCH
    return int(math.copysign(math.floor(abs(value) + 0.5), value))


def to_twips(pixels, dpi):
    return pixels * TWIPS_PER_INCH / dpi


def edges(left, top, width, height, dpi):
    """A control's rectangle in pixels: each edge rounded on its own."""
    return {"left": to_pixels(left, dpi), "top": to_pixels(top, dpi),
            "right": to_pixels(left + width, dpi), "bottom": to_pixels(top + height, dpi)}


def four(rect):
    return {k: rect[k] for k in ("left", "top", "right", "bottom")}


def expected_places(dump):
    """Where the layout puts the controls for the window's outer size: the list
    as asked for, and the others from the list's height as the list reports it."""
    dpi = dump["dpi"]
    width = to_twips(dump["outer"]["width"], dpi)
    height = to_twips(dump["outer"]["height"], dpi)
    listed = harness.child(dump, LIST1)["rect"]
    list_width = to_twips(listed["width"], dpi)
    list_bottom = to_twips(listed["top"], dpi) + to_twips(listed["height"], dpi)
    return {
        LIST1: edges(50, 50, width - 350, height - 1500, dpi),
        COMMAND1: edges(list_width - 1900, list_bottom + 100, 1935, 375, dpi),
        COMMAND2: edges(60, list_bottom + 100, 1935, 375, dpi),
        LBL_HOMEPAGE: edges(400, list_bottom + 700, 2775, 255, dpi),
        IMG_HOMEPAGE: edges(120, list_bottom + 700, 240, 240, dpi),
    }


def forget_component(name):
    """Takes a registered fixture component out of the shared prefix again."""
    classes = "HKCU\\Software\\Classes\\"
    S.reg_delete(classes + harness.fixture_progid(name))
    S.reg_delete(classes + "CLSID\\" + harness.fixture_clsid(name))
    target = S.system_dir / name
    if target.exists():
        target.unlink()


def assert_apart_and_inside(test, dump, what):
    """No two controls overlap, and each lies inside the client area."""
    inside = {"left": 0, "top": 0, "right": dump["client"]["width"], "bottom": dump["client"]["height"]}
    shown = places(dump)
    for control, rect in shown.items():
        test.assertTrue(rect["left"] >= inside["left"] and rect["top"] >= inside["top"] and
                        rect["right"] <= inside["right"] and rect["bottom"] <= inside["bottom"],
                        "%s: control %d at %s, outside %s" % (what, control, rect, inside))
        for other, other_rect in shown.items():
            if other > control:
                apart = (rect["right"] <= other_rect["left"] or other_rect["right"] <= rect["left"] or
                         rect["bottom"] <= other_rect["top"] or other_rect["bottom"] <= rect["top"])
                test.assertTrue(apart, "%s: controls %d and %d overlap" % (what, control, other))


def places(dump):
    return {c["id"]: four(c["rect"]) for c in dump["children"]}


def built_homepage():
    """The strHomepage that the exe under test was built with."""
    for line in (harness.BUILD / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("strHomepage:"):
            return line.split("=", 1)[1]
    raise AssertionError("strHomepage is not in %s" % (harness.BUILD / "CMakeCache.txt"))


def cursor_file_image(path):
    """A one-image, two-colour .cur file as the X cursor shows it: opaque
    palette colours where the AND mask is clear, transparent where it is set."""
    data = path.read_bytes()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (kind, count) == (2, 1), "not a single-image cursor file"
    width, height, _, _, xhot, yhot, _, offset = struct.unpack_from("<BBBBHHII", data, 6)
    header_size, _, _, _, bits = struct.unpack_from("<IiiHH", data, offset)
    assert bits == 1, "not a two-colour cursor"
    palette = [struct.unpack_from("<BBBx", data, offset + header_size + 4 * i) for i in range(2)]
    stride = (width + 31) // 32 * 4
    xor_at = offset + header_size + 8
    and_at = xor_at + stride * height

    def bit(base, x, y):  # rows are stored bottom-up
        return data[base + (height - 1 - y) * stride + x // 8] >> (7 - x % 8) & 1

    pixels = []
    for y in range(height):
        for x in range(width):
            if bit(and_at, x, y):
                pixels.append(0)
            else:
                b, g, r = palette[bit(xor_at, x, y)]
                pixels.append(0xFF000000 | r << 16 | g << 8 | b)
    return width, height, xhot, yhot, tuple(pixels)


# ------------------------------------------------------------------- cases

class PelnorWindow:
    """Pelnor started on an app folder, with its window found."""

    def __init__(self, files):
        self.files = files

    def __enter__(self):
        # Should the window not come, Pelnor is ended and its folder removed.
        with contextlib.ExitStack() as stack:
            self.folder = stack.enter_context(S.app_folder(self.files))
            self.app = stack.enter_context(S.start_pelnor(self.folder))
            self.hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            self._stack = stack.pop_all()
        return self

    def __exit__(self, *exc):
        return self._stack.__exit__(*exc)

    def dump(self):
        return S.driver.dump(self.hwnd)


THREE_NAMES = {"b.ocx": b"b", "A.ocx": b"a", "c.OCX": b"c"}


class DesignTest(unittest.TestCase):
    def test_window_and_controls_as_designed(self):
        with PelnorWindow(THREE_NAMES) as w:
            dump = w.dump()
            dpi = dump["dpi"]
            self.assertEqual(dump["title"], "Pelnor")
            self.assertEqual((dump["client"]["width"], dump["client"]["height"]),
                             tuple(to_pixels(t, dpi) for t in CLIENT_TWIPS))
            with XDisplay(S.display) as x:
                screen_width, screen_height = x.screen_size()
            outer = dump["outer"]
            self.assertLessEqual(abs(outer["left"] + outer["right"] - screen_width), 1, "not centred across")
            self.assertLessEqual(abs(outer["top"] + outer["bottom"] - screen_height), 1, "not centred down")

            controls = {c["id"]: c for c in dump["children"]}
            self.assertEqual(sorted(controls), [LIST1, COMMAND1, COMMAND2, LBL_HOMEPAGE, IMG_HOMEPAGE])
            shown = {i: (c["class"].lower(), c["text"], c["visible"]) for i, c in controls.items()}
            self.assertEqual(shown, {
                LIST1: ("listbox", "", True),
                COMMAND1: ("button", "Register OCX", True),
                COMMAND2: ("button", "Exit", True),
                LBL_HOMEPAGE: ("static", built_homepage(), True),
                IMG_HOMEPAGE: ("static", "", True),
            })
            for button in (COMMAND1, COMMAND2):
                self.assertEqual(controls[button]["style"] & BS_TYPEMASK, BS_PUSHBUTTON, "a default button")
            label_style = controls[LBL_HOMEPAGE]["style"]
            self.assertEqual((label_style & SS_TYPEMASK, bool(label_style & SS_NOTIFY)), (SS_LEFT, True))
            self.assertEqual(controls[IMG_HOMEPAGE]["style"] & SS_TYPEMASK, SS_ICON)
            stops = {i for i, c in controls.items() if c["style"] & WS_TABSTOP}
            self.assertEqual(stops, {LIST1, COMMAND1, COMMAND2})
            self.assertEqual(dump["focus"]["id"], LIST1)
            self.assertEqual(harness.list_entries(dump), [("A.ocx", True), ("b.ocx", True), ("c.OCX", True)])

            # The first layout ran for the size the window was shown at.
            self.assertEqual(places(dump), expected_places(dump))
            print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / "window-design.png"))

            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)

    def test_colours_of_list_and_link(self):
        with PelnorWindow(THREE_NAMES) as w:
            pixels = {i: S.driver.run("colors", "--hwnd", w.hwnd, "--id", i, "--rgb", PURE_BLUE)
                      for i in (LIST1, LBL_HOMEPAGE)}
            face = pixels[LIST1]["button_face"]
            commonest = {i: pixels[i]["colors"][0]["rgb"] for i in (LIST1, LBL_HOMEPAGE)}
            self.assertEqual(commonest, {LIST1: WHITE, LBL_HOMEPAGE: face})
            self.assertIn(BLACK, [c["rgb"] for c in pixels[LIST1]["colors"]], "no black text in the list")

            rows = [r for r in pixels[LBL_HOMEPAGE]["rows"] if r["count"]]
            self.assertTrue(rows, "the link shows no pure blue")
            extent = max(r["last"] for r in rows) - min(r["first"] for r in rows) + 1
            self.assertGreater(extent, 50)
            # Letters leave gaps in every row of the text; only an underline
            # runs unbroken under all of it.
            self.assertGreaterEqual(max(r["longest_run"] for r in rows), extent * 0.9, "the link is not underlined")
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)

    def test_twips_and_points_follow_the_screen_dpi(self):
        key = r"HKCU\Control Panel\Desktop"
        before = S.reg_query(key)
        old = before.values.get("LogPixels") if before else None
        measured, rows = {}, {}
        try:
            for dpi in (96, 120, 144):
                S.run_wine(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])
                with self.subTest(dpi=dpi), PelnorWindow(THREE_NAMES) as w:
                    dump = w.dump()
                    self.assertEqual(dump["dpi"], dpi, "the prefix did not take the DPI")
                    self.assertEqual((dump["client"]["width"], dump["client"]["height"]),
                                     tuple(to_pixels(t, dpi) for t in CLIENT_TWIPS))
                    self.assertEqual(places(dump), expected_places(dump))
                    blue = S.driver.run("colors", "--hwnd", w.hwnd, "--id", LBL_HOMEPAGE, "--rgb", PURE_BLUE)
                    inked = [y for y, r in enumerate(blue["rows"]) if r["count"]]
                    measured[dpi] = inked[-1] - inked[0] + 1
                    rows[dpi] = harness.child(dump, LIST1)["list"]["item_height"]
                    print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / ("window-%d-dpi.png" % dpi)))
                    # The smallest size, in twips too, keeps them apart.
                    small = S.driver.resize(w.hwnd, 100, 100, at_least=True)
                    assert_apart_and_inside(self, small, "smallest at %d DPI" % dpi)
                    S.driver.close(w.hwnd)
                    self.assertEqual(w.app.wait(), 0)
        finally:
            if old is None:
                S.run_wine(["reg", "delete", key, "/v", "LogPixels", "/f"])
            else:
                S.run_wine(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(int(old, 0)), "/f"])
        # A font made with a fixed pixel height would not grow with the DPI.
        # (At 120 DPI the link's letters are smoothed, so few pixels are pure
        # blue; the list's rows show its growth there.)
        self.assertGreaterEqual(measured[144], measured[96] * 1.25, measured)
        self.assertLess(rows[96], rows[120], rows)
        self.assertLess(rows[120], rows[144], rows)


class FirstFrameTest(unittest.TestCase):
    """What the screen shows from the moment the window appears: every frame
    grabbed then must show each control drawn, none black or missing."""

    # PELNOR_E2E_FIRST_FRAME_STARTS=50 makes a longer trial of the same cases.
    STARTS = int(os.environ.get("PELNOR_E2E_FIRST_FRAME_STARTS", "5"))
    # Shown where no window draws; no part of Pelnor's window has this colour.
    MARKER = 0xFF00FF
    WATCH_S = 0.5

    def watch_start(self, x):
        """Starts Pelnor and grabs the middle of the screen, where the window
        appears, as fast as it can until WATCH_S after it first shows there.
        Gives the distinct frames that show any of it and the window's dump."""
        width, height = x.screen_size()
        region = (width // 4, height // 4, width // 2, height // 2)
        frames = []
        with S.app_folder(THREE_NAMES) as folder, S.start_pelnor(folder) as app:
            deadline = time.monotonic() + 20
            shown_at = None
            while time.monotonic() < deadline and (shown_at is None or time.monotonic() < shown_at + self.WATCH_S):
                frame = x.grab(*region)
                # Every 97th pixel finds a window of any size in the region.
                if any(p & 0xFFFFFF != self.MARKER for p in memoryview(frame.data).cast("I")[::97]):
                    shown_at = shown_at or time.monotonic()
                    # A frame like the one before shows nothing new.
                    if not frames or frame.data != frames[-1].data:
                        frames.append(frame)
            self.assertTrue(frames, "the window never appeared")
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            dump = S.driver.dump(hwnd)
            S.driver.close(hwnd)
            self.assertEqual(app.wait(), 0)
        return frames, dump

    def check_starts(self, check, starts=None):
        """Calls ``check(start, frames, dump)`` for each of ``starts`` (default
        STARTS) starts as watch_start sees them, on the marker colour, each its
        own subTest."""
        with XDisplay(S.display) as x:
            x.set_root_colour(self.MARKER)
            try:
                for start in range(starts or self.STARTS):
                    with self.subTest(start=start):
                        check(start, *self.watch_start(x))
            finally:
                x.set_root_colour(0)

    def test_every_control_is_drawn_in_the_first_frame(self):
        def check(start, frames, dump):
            client = dump["client"]
            shot = S.work_dir / "screenshots" / ("first-frame-%d.png" % start)
            print("screenshot: %s (%d distinct frames)" % (frames[0].save_png(shot), len(frames)))
            for number, frame in enumerate(frames):
                for c in dump["children"]:
                    r = c["rect"]
                    rect = (client["left"] + r["left"], client["top"] + r["top"],
                            client["left"] + r["right"], client["top"] + r["bottom"])
                    pixels = frame.pixels(rect)
                    black = sum(1 for p in pixels if p == 0)
                    self.assertNotIn(self.MARKER, pixels, "frame %d: control %d not drawn" % (number, c["id"]))
                    self.assertLess(black, len(pixels) / 2, "frame %d: control %d drawn black" % (number, c["id"]))

        self.check_starts(check)

    def draw_the_frame_in_wine(self):
        """Wine draws the title bar and the frame itself, as it does when no
        window manager takes them: the window's outer rectangle is then what
        the screen shows of it. Restored after the case."""
        key = r"HKCU\Software\Wine\X11 Driver"
        found = S.reg_query(key)
        before = found.values.get("Managed") if found else None
        if before is None:
            self.addCleanup(S.run_wine, ["reg", "delete", key, "/v", "Managed", "/f"])
        else:
            self.addCleanup(S.run_wine, ["reg", "add", key, "/v", "Managed", "/d", before, "/f"])
        S.run_wine(["reg", "add", key, "/v", "Managed", "/d", "N", "/f"]).check_returncode()

    def test_the_whole_window_appears_at_once(self):
        # What Pelnor paints before it is on the screen goes out in pieces;
        # one piece reaching the screen ahead of the rest shows as a frame of
        # the window that differs from the settled one.
        def check(start, frames, dump):
            o = dump["outer"]
            outer = (o["left"], o["top"], o["right"], o["bottom"])
            settled = frames[-1].pixels(outer)
            self.assertNotIn(self.MARKER, settled, "the settled window is not all drawn")
            for number, frame in enumerate(frames[:-1]):
                differing = sum(1 for a, b in zip(frame.pixels(outer), settled) if a != b)
                if differing:
                    shot = S.work_dir / "screenshots" / ("whole-window-%d-%d.png" % (start, number))
                    self.fail("frame %d differs from the settled window in %d pixels (%s)"
                              % (number, differing, frame.save_png(shot)))

        self.draw_the_frame_in_wine()
        self.check_starts(check)
        # A busy X server, which showed pieces of the window drawn into it one
        # by one after it had appeared (about one start in four, and only now
        # and then on a quiet one).
        with busy_x_server(S.display):
            self.check_starts(check, starts=3 * self.STARTS)


class LayoutTest(unittest.TestCase):
    def assertLaidOut(self, dump, what):
        got, want = places(dump), expected_places(dump)
        item_height = harness.child(dump, LIST1)["list"]["item_height"]
        # The list may round its height down to whole rows; the rest follow it.
        list_got, list_want = got.pop(LIST1), want.pop(LIST1)
        self.assertEqual({k: list_got[k] for k in ("left", "top", "right")},
                         {k: list_want[k] for k in ("left", "top", "right")}, what)
        self.assertTrue(list_want["bottom"] - item_height < list_got["bottom"] <= list_want["bottom"],
                        "%s: list bottom %d, asked for %d" % (what, list_got["bottom"], list_want["bottom"]))
        self.assertEqual(got, want, what)

    def test_controls_follow_every_size(self):
        with PelnorWindow(THREE_NAMES) as w:
            dpi = w.dump()["dpi"]
            for width, height in ((9000, 6000), (4000, 3000)):
                # 4000 is narrower than the window lets itself be made.
                dump = S.driver.resize(w.hwnd, to_pixels(width, dpi), to_pixels(height, dpi), at_least=True)
                self.assertLaidOut(dump, "%d x %d twips" % (width, height))
                print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / ("window-%dx%d.png" % (width, height))))

            S.driver.resize(w.hwnd, to_pixels(9000, dpi), to_pixels(6000, dpi))

            dump = S.driver.run("show", "--hwnd", w.hwnd, "--cmd", "maximize")
            self.assertLaidOut(dump, "maximised")
            maximised = places(dump)
            dump = S.driver.run("show", "--hwnd", w.hwnd, "--cmd", "minimize")
            self.assertTrue(dump["minimized"])
            self.assertEqual(places(dump), maximised, "laid out while minimised")
            dump = S.driver.run("show", "--hwnd", w.hwnd, "--cmd", "restore")
            self.assertLaidOut(dump, "maximised again")
            dump = S.driver.run("show", "--hwnd", w.hwnd, "--cmd", "restore")
            self.assertEqual(dump["outer"]["width"], to_pixels(9000, dpi))
            self.assertLaidOut(dump, "restored")

            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)


    def test_small_sizes_keep_the_controls_apart_and_inside(self):
        with PelnorWindow(THREE_NAMES) as w:
            dpi = w.dump()["dpi"]
            smallest = None
            # Twips where the buttons would overlap, and where they would lie
            # outside the window; then a few pixels.
            for width, height in ((2500, 2000), (1500, 1200), (150, 150)):
                what = "asked for %d x %d twips" % (width, height)
                dump = S.driver.resize(w.hwnd, to_pixels(width, dpi), to_pixels(height, dpi), at_least=True)
                print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / ("window-small-%dx%d.png" % (width, height))))
                outer = (dump["outer"]["width"], dump["outer"]["height"])
                self.assertGreater(outer, (to_pixels(width, dpi), to_pixels(height, dpi)), what)
                smallest = smallest or outer
                self.assertEqual(outer, smallest, "%s: not the same smallest size" % what)
                self.assertLaidOut(dump, what)
                assert_apart_and_inside(self, dump, what)
            # The list still shows whole rows, for a run to be followed.
            list_height = harness.child(dump, LIST1)["rect"]["height"]
            self.assertGreaterEqual(list_height, 4 * harness.child(dump, LIST1)["list"]["item_height"])
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)


class KeyboardTest(unittest.TestCase):
    def test_tab_order_list_register_exit(self):
        with PelnorWindow(THREE_NAMES) as w:
            self.assertEqual(w.dump()["focus"]["id"], LIST1)
            forward = [S.driver.keys(w.hwnd, "tab")["focus"]["id"] for _ in range(3)]
            self.assertEqual(forward, [COMMAND1, COMMAND2, LIST1])
            backward = [S.driver.keys(w.hwnd, "shift+tab")["focus"]["id"] for _ in range(3)]
            self.assertEqual(backward, [COMMAND2, COMMAND1, LIST1])
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)

    def test_escape_and_enter_in_the_list_press_nothing(self):
        # A real component, so that a registration run would leave traces.
        name = harness.unique_name("keys")
        good = harness.fixture_path("good")
        watch = S.driver.watch([MESSAGE_BOX])
        with PelnorWindow({name: good, "OCX\\" + name: good}) as w:
            # From the list, Tab by Tab; each row: the keys, where the focus is.
            rows = [(("escape",), LIST1), (("enter",), LIST1), (("tab", "escape"), COMMAND1),
                    (("tab", "escape"), COMMAND2)]
            for keys, focused in rows:
                with self.subTest(keys=keys):
                    answer = S.driver.keys(w.hwnd, *keys)
                    self.assertEqual(answer["focus"]["id"], focused)
                    self.assertTrue(w.app.running())
            time.sleep(1)  # an ending process would be gone by now
            self.assertTrue(w.app.running(), "a key ended the program")
            dump = w.dump()
            self.assertEqual(harness.list_entries(dump), [(name, True)])
            for button in (COMMAND1, COMMAND2):
                self.assertEqual(harness.child(dump, button)["style"] & BS_TYPEMASK, BS_PUSHBUTTON)
            S.driver.close(w.hwnd)
            status = w.app.wait()
        seen = watch.stop()
        self.assertEqual(status, 0)
        self.assertEqual(seen[MESSAGE_BOX]["max_visible"], 0)
        self.assertFalse((S.system_dir / name).exists(), "a registration run copied the component")

    def test_enter_and_space_press_the_focused_button(self):
        good = harness.fixture_path("good")
        # The keys from the list, and what they press.
        rows = [(("tab", "enter"), COMMAND1), (("tab", "space"), COMMAND1),
                (("tab", "tab", "enter"), COMMAND2), (("tab", "tab", "space"), COMMAND2)]
        for keys, pressed in rows:
            with self.subTest(keys=keys):
                name = harness.unique_name("pressed")
                self.addCleanup(forget_component, name)
                with PelnorWindow({name: good, "OCX\\" + name: good}) as w:
                    S.driver.keys(w.hwnd, *keys[:-1])
                    self.assertEqual(w.dump()["focus"]["id"], pressed)
                    S.driver.keys(w.hwnd, keys[-1])
                    if pressed == COMMAND1:
                        box = S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=60000)
                        self.assertEqual(box["icon"], "information", box["text"])
                    status = w.app.wait(timeout=15)
                self.assertEqual(status, 0)
                self.assertEqual((S.system_dir / name).exists(), pressed == COMMAND1,
                                 "Exit registered it" if pressed == COMMAND2 else "Register OCX did not register it")


class EndingTest(unittest.TestCase):
    def run_and_end(self, end):
        """Starts Pelnor on a real component with one more entry unticked, ends
        it with `end(hwnd)`; gives the exit status, the seconds it took to end
        and what the watch saw."""
        name = harness.unique_name("ending")
        good = harness.fixture_path("good")
        watch = S.driver.watch([MESSAGE_BOX])
        with PelnorWindow({name: good, "OCX\\" + name: good, "zz.ocx": b"z"}) as w:
            S.driver.select(w.hwnd, LIST1, 1)
            S.driver.keys(w.hwnd, "space")
            self.assertEqual(harness.list_entries(w.dump()), [(name, True), ("zz.ocx", False)])
            started = time.monotonic()
            end(w.hwnd)
            status = w.app.wait(timeout=10)
            took = time.monotonic() - started
        seen = watch.stop()
        self.assertFalse((S.system_dir / name).exists(), "the component was registered")
        return status, took, seen

    def test_exit_ends_at_once_without_a_message(self):
        status, took, seen = self.run_and_end(lambda hwnd: S.driver.click(hwnd, COMMAND2))
        self.assertEqual(status, 0)
        self.assertEqual(seen[MESSAGE_BOX]["max_visible"], 0)
        self.assertLess(took, 3, "Exit did not end the program at once")

    def test_closing_the_window_ends_without_a_message(self):
        status, _, seen = self.run_and_end(S.driver.close)
        self.assertEqual(status, 0)
        self.assertEqual(seen[MESSAGE_BOX]["max_visible"], 0)


class PointerTest(unittest.TestCase):
    def test_hand_over_the_link_and_arrow_elsewhere(self):
        hand = cursor_file_image(HAND_CURSOR)
        self.assertEqual(hand[:4], (32, 32, 5, 0))
        with PelnorWindow(THREE_NAMES) as w, XDisplay(S.display) as x:
            shown = {}
            for control in (LIST1, LBL_HOMEPAGE, IMG_HOMEPAGE, COMMAND2, LBL_HOMEPAGE):
                moved = S.driver.run("mouse-move", "--hwnd", w.hwnd, "--id", control)
                self.assertEqual(moved["under_id"], control)
                shown.setdefault(control, []).append(x.cursor())
            self.assertEqual(shown[LBL_HOMEPAGE], [hand, hand], "the link does not show the hand")
            arrow = shown[LIST1][0]
            self.assertNotEqual(arrow, hand)
            self.assertEqual(shown[IMG_HOMEPAGE], [arrow], "the globe does not keep the arrow")
            self.assertEqual(shown[COMMAND2], [arrow])
            S.driver.close(w.hwnd)
            self.assertEqual(w.app.wait(), 0)


def cursor_png(image, path):
    """A cursor image from XDisplay.cursor() as a PNG on white, to look at."""
    width, height, _, _, pixels = image
    ppm = path.with_suffix(".ppm")
    path.parent.mkdir(parents=True, exist_ok=True)
    rows = bytearray()
    for p in pixels:
        alpha = p >> 24
        for shift in (16, 8, 0):
            rows.append(((p >> shift & 0xFF) * alpha + 255 * (255 - alpha)) // 255)
    ppm.write_bytes(b"P6 %d %d 255\n" % (width, height) + bytes(rows))
    subprocess.run(["convert", str(ppm), "-scale", "400%", str(path)], check=True, timeout=60, stdin=subprocess.DEVNULL)
    ppm.unlink()
    return path


def forget_components(names):
    """forget_component for many at once: the keys go in one regedit run."""
    lines = ["REGEDIT4", ""]
    for name in names:
        lines.append("[-HKEY_CURRENT_USER\\Software\\Classes\\%s]" % harness.fixture_progid(name))
        lines.append("[-HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\%s]" % harness.fixture_clsid(name))
        target = S.system_dir / name
        if target.exists():
            target.unlink()
    script = S.work_dir / "forget-components.reg"
    script.write_text("\r\n".join(lines) + "\r\n")
    S.run_wine(["regedit", "/s", harness.windows_path(script)])


class RunShownTest(unittest.TestCase):
    """What the window shows while a long run works: the list follows it and
    the pointer says that it is busy."""

    COMPONENTS = 150
    # One server far from the end outlasts every other: its mark, which comes
    # after the last server started, must not take the end out of sight.
    SLOW = 100
    SLOW_MS = 8000
    # Every other server takes this long too, so that the run moves the view
    # in steps and a look can find it standing still; with quick servers the
    # view moves during every look.
    EACH_MS = 500

    def test_the_list_follows_the_run_under_the_wait_pointer(self):
        stems = ["follow%03d_sleep%d" % (i, self.SLOW_MS if i == self.SLOW else self.EACH_MS)
                 for i in range(self.COMPONENTS)]
        names = sorted((harness.unique_name(stem) for stem in stems), key=str.lower)
        self.addCleanup(forget_components, names)
        files = component_files({n: harness.fixture_path("slow") for n in names})
        with PelnorWindow(files) as w, XDisplay(S.display) as x:
            S.driver.run("mouse-move", "--hwnd", w.hwnd, "--id", LIST1)
            arrow = x.cursor()
            S.driver.click(w.hwnd, COMMAND1)
            pointers, samples = [], 0
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                pointer = x.cursor()
                view = S.driver.run("list-view", "--hwnd", w.hwnd, "--id", LIST1)
                last = view["last_shown"]
                if last["index"] == self.COMPONENTS - 1 and last["text"].endswith(DONE_MARK):
                    break  # the last entry is marked: only the slow server may still run
                pointers.append(pointer)
                # The view keeps the entry in hand in sight, and once every
                # server is started, the last entry; the entry in hand is
                # marked only once the run has moved on, and the entries after
                # it are not marked yet. So a view that stayed put while it was
                # read, whose last entry is marked, short of the list's last,
                # lags behind the run.
                if view["top_index"] == view["top_index_after"] and last["index"] < self.COMPONENTS - 1:
                    samples += 1
                    self.assertFalse(last["text"].endswith(DONE_MARK),
                                     "the list shows entries %d to %d, all marked, while the run goes on"
                                     % (view["top_index"], last["index"]))
                    if samples == 1:
                        print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / "run-followed.png"))
            print("%d looks at the run, %d of a view that stayed put" % (len(pointers), samples))
            self.assertGreaterEqual(samples, 1, "no look at the run could tell")
            box = S.driver.msgbox(press="none", title="Pelnor", timeout_ms=60000)
            self.assertEqual(box["icon"], "information", box["text"])

            dump = w.dump()
            entries = harness.child(dump, LIST1)["list"]["entries"]
            self.assertEqual([e["text"] for e in entries], [n + DONE_MARK for n in names])
            view = S.driver.run("list-view", "--hwnd", w.hwnd, "--id", LIST1)
            self.assertEqual(view["last_shown"]["index"], self.COMPONENTS - 1, "the last entry is out of sight at the end")
            print("screenshot: %s" % S.screenshot(S.work_dir / "screenshots" / "run-end-last-entry.png"))

            self.assertNotEqual(pointers[0], arrow, "the arrow during the run")
            self.assertEqual(pointers, [pointers[0]] * len(pointers), "the pointer changed during the run")
            print("pointer: %s" % cursor_png(pointers[0], S.work_dir / "screenshots" / "run-pointer.png"))
            # The outcome is shown with the normal pointers.
            self.assertNotEqual(x.cursor(), pointers[0], "the wait pointer over the closing message")
            S.driver.msgbox(press="ok", title="Pelnor")
            self.assertEqual(w.app.wait(timeout=15), 0)


if __name__ == "__main__":
    unittest.main()
