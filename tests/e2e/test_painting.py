"""What List1 shows on the screen during and after a registration run of the
real Pelnor.exe under Wine + Xvfb: the marks, and no blank frame.

Each case judges only pictures of the screen, taken before anything is asked
of the program: asking another process for a list's text can make it paint,
and would hide a mark that never reaches the screen by itself. What the
program is asked afterwards only tells where the rows lie.

Run alone: python3 -m unittest -v test_painting (in tests/e2e; see README.md).
"""

import time
import unittest

import harness
import test_registration
import test_window
from harness import COMMAND1, FRM_PELNOR, MESSAGE_BOX, XDisplay
from harness.grab import grab_until
from test_registration import DONE, FAILED, PAINT_INTERVAL_S, RUN_TIMEOUT_MS, RegistrationCase, component_files

S = None


def setUpModule():
    global S
    S = test_registration.S = test_window.S = harness.session()


def is_white(pixel):
    return pixel == 0xFFFFFF


def is_dark(pixel):
    return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 160


class ListOnScreen:
    """Where List1's entries lie on the screen, found in a picture of it: the
    list's client area is the widest white area, and each row shows a check
    box at its left edge."""

    BOX_STRIP = 18  # pixels from the list's left edge that hold the check box

    def __init__(self, frame):
        self.frame = frame
        width, height = frame.width, frame.height
        rows = [frame.pixels((frame.left, frame.top + y, frame.left + width, frame.top + y + 1)) for y in range(height)]
        # The longest run of white in any line spans the client area.
        best = (0, 0, 0)  # length, first x, line
        for y, line in enumerate(rows):
            x = 0
            while x < width:
                if not is_white(line[x]):
                    x += 1
                    continue
                start = x
                while x < width and is_white(line[x]):
                    x += 1
                if x - start > best[0]:
                    best = (x - start, start, y)
        length, first, line = best
        if length < 100:
            raise AssertionError("no list on the screen")
        self.left, self.right = frame.left + first, frame.left + first + length
        # Down and up from that line along the margin left of the check
        # boxes, as far as it is white.
        column = first + 1
        top = bottom = line
        while top > 0 and is_white(rows[top - 1][column]):
            top -= 1
        while bottom + 1 < height and is_white(rows[bottom + 1][column]):
            bottom += 1
        self.top, self.bottom = frame.top + top, frame.top + bottom + 1
        self.rows = self.row_bands(frame)

    def row_bands(self, frame):
        """The lines (top, bottom) of each whole check box in the list."""
        bands, start = [], None
        for y in range(self.top, self.bottom):
            dark = any(is_dark(p) for p in frame.pixels((self.left, y, self.left + self.BOX_STRIP, y + 1)))
            if dark and start is None:
                start = y
            elif not dark and start is not None:
                bands.append((start, y))
                start = None
        # A box cut off at the bottom is no whole row.
        bands = [b for b in bands if b[1] - b[0] >= 9]
        if len(bands) < 2:
            return bands
        # Nor is a row that would reach below the list: at the end of the
        # list nothing is drawn there.
        pitch = bands[1][0] - bands[0][0]
        return [b for b in bands if b[0] - bands[0][0] + pitch <= self.bottom - self.top]

    def ink(self, frame, band, from_x):
        """The x of every dark pixel of a row, right of from_x."""
        xs = set()
        for y in range(band[0], band[1]):
            line = frame.pixels((from_x, y, self.right, y + 1))
            xs.update(from_x + i for i, p in enumerate(line) if is_dark(p))
        return xs

    def names_end(self, frame):
        """Right of the rightmost ink of any row's text."""
        start = self.left + self.BOX_STRIP
        return max(max(self.ink(frame, band, start), default=start) for band in self.rows) + 1

    def mark(self, frame, band, names_end):
        """A row's ink right of the names: (first x, pixels as a tuple of
        (x offset, y offset) pairs), or None."""
        xs = self.ink(frame, band, names_end + 2)
        if not xs:
            return None
        first = min(xs)
        pixels = []
        for y in range(band[0], band[1]):
            line = frame.pixels((first, y, self.right, y + 1))
            pixels.extend((i, y - band[0]) for i, p in enumerate(line) if is_dark(p))
        return first, tuple(pixels)

    def is_drawn(self, frame):
        """Every whole row shows its check box."""
        for band in self.rows:
            if not any(is_dark(p) for p in frame.pixels((self.left, band[0], self.left + self.BOX_STRIP, band[1]))):
                return False
        return True


def list_shown(x, region, rows):
    """A picture of the screen once the window shows its list with that many
    rows (or, for a function, with a number of rows it accepts), and has not
    changed for a while; and where the rows lie."""
    accepts = rows if callable(rows) else (lambda count: count == rows)
    previous = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        frame = x.grab(*region)
        if previous is not None and frame.data == previous.data:
            try:
                shown = ListOnScreen(frame)
            except AssertionError:
                shown = None
            if shown is not None and accepts(len(shown.rows)):
                return frame, shown
        previous = frame
        time.sleep(0.3)
    shot = previous.save_png(S.work_dir / "screenshots" / "painting-no-list.png")
    raise AssertionError("the list never showed the rows expected (%s)" % shot)


def covered_by_a_box(frame):
    """A message box lies over a good part of the picture: a fifth of it
    shows the box's face, a colour List1 never shows."""
    face = memoryview(frame.data).cast("I")
    return sum(1 for p in face[::7] if p & 0xFFFFFF == 0xF5F5F5) * 7 > len(face) // 5


def centre_region(x):
    """The middle of the screen, where Pelnor's window is shown."""
    width, height = x.screen_size()
    return width // 4, height // 4, width // 2, height // 2


class MarksOnScreenTest(RegistrationCase):
    def start(self, sources):
        folder = self.enterContext(S.app_folder(component_files(sources)))
        app = self.enterContext(S.start_pelnor(folder))
        return app, S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]

    def finish(self, hwnd, app, status):
        box = S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=RUN_TIMEOUT_MS)
        S.driver.wait_gone(hwnd, timeout_ms=5000)
        self.assertEqual(app.wait(timeout=15), status)
        return box

    def test_every_mark_is_seen_behind_the_closing_message_in_one_column(self):
        # Names of very different widths: marks that each followed their own
        # tab stop would not line up.
        short, failing, longer = sorted(self.components("a", "b failing", "c a name far longer than the others"),
                                        key=str.lower)
        good = harness.fixture_path("good")
        app, hwnd = self.start({short: good, failing: harness.fixture_path("failing"), longer: good})
        with XDisplay(S.display) as x:
            region = centre_region(x)
            before, shown = list_shown(x, region, 3)
            S.driver.click(hwnd, COMMAND1)
            S.driver.wait_window(cls=MESSAGE_BOX, timeout_ms=RUN_TIMEOUT_MS)
            time.sleep(PAINT_INTERVAL_S)
            behind = x.grab(*region)
        shot = behind.save_png(S.work_dir / "screenshots" / "painting-marks-behind-the-message.png")
        print("screenshot: %s" % shot)
        # Only now is the program asked anything.
        texts = [text for text, _ in harness.list_entries(S.driver.dump(hwnd))]
        box = self.finish(hwnd, app, 1)

        self.assertEqual(texts, [short + DONE, failing + FAILED, longer + DONE], "the entries' texts changed")
        r = box["rect"]
        for band in shown.rows:
            self.assertFalse(r["top"] < band[1] and band[0] < r["bottom"] and r["left"] < shown.right,
                             "the closing message covers a row: the test cannot see it")
        names_end = shown.names_end(before)
        marks = [shown.mark(behind, band, names_end) for band in shown.rows]
        self.assertNotIn(None, marks, "a row shows no mark behind the closing message (%s)" % shot)
        firsts = [m[0] for m in marks]
        # " Done" and " Failed" begin with letters of the same left edge.
        self.assertLessEqual(max(firsts) - min(firsts), 1, "the marks are not in one column: %r (%s)" % (firsts, shot))
        self.assertEqual(marks[0][1], marks[2][1], "the two Done marks differ")
        self.assertNotEqual(marks[0][1], marks[1][1], "the Failed mark looks like a Done mark")
        self.assertGreater(max(p[0] for p in marks[1][1]), max(p[0] for p in marks[0][1]),
                           "the Failed mark is not the wider one")

    def test_quick_marks_are_seen_while_a_slow_server_still_runs(self):
        quick1, slow, quick2, quick3 = sorted(self.components("a quick", "b slow_sleep8000", "c quick", "d quick"),
                                              key=str.lower)
        good = harness.fixture_path("good")
        app, hwnd = self.start({quick1: good, slow: harness.fixture_path("slow"), quick2: good, quick3: good})
        with XDisplay(S.display) as x:
            region = centre_region(x)
            before, shown = list_shown(x, region, 4)
            names_end = shown.names_end(before)
            slow_band = shown.rows[1]
            S.driver.click(hwnd, COMMAND1)
            clicked = time.monotonic()
            frames, _, grabs = grab_until(x, region, lambda f: shown.mark(f, slow_band, names_end) is not None,
                                          max_s=RUN_TIMEOUT_MS / 1000)
        print("%d grabs, %d distinct frames in %.1f s" % (grabs, len(frames), time.monotonic() - clicked))
        self.finish(hwnd, app, 0)

        def marked(frame):
            return [shown.mark(frame, band, names_end) is not None for band in shown.rows]

        quick_seen = next((f for f in frames if marked(f) == [True, False, True, True]), None)
        slow_seen = next((f for f in frames if marked(f)[1]), None)
        self.assertIsNotNone(slow_seen, "the slow server's mark never showed")
        if quick_seen is None:
            last = frames[-1].save_png(S.work_dir / "screenshots" / "painting-slow-server.png")
            self.fail("the quick marks were never seen while the slow server ran (%s)" % last)
        print("screenshot: %s" % quick_seen.save_png(S.work_dir / "screenshots" / "painting-quick-marks.png"))
        # The slow one sleeps 8 s; the quick ones end long before.
        self.assertLess(quick_seen.at, slow_seen.at - 2, "the quick marks showed only as the slow server ended")


class FocusCueTest(MarksOnScreenTest):
    def focus_edge(self, shown, frame, band):
        """Dark pixels in the last columns of a row, where no text reaches and
        only a focus rectangle draws."""
        return [p for p in frame.pixels((shown.right - 3, band[0], shown.right, band[1])) if is_dark(p)]

    def box_pixels(self, shown, frame, band):
        return frame.pixels((shown.left, band[0], shown.left + shown.BOX_STRIP, band[1]))

    def test_no_focus_rectangle_until_a_key_is_pressed(self):
        first, second = sorted(self.components("a focus", "b focus"), key=str.lower)
        good = harness.fixture_path("good")
        app, hwnd = self.start({first: good, second: good})
        with XDisplay(S.display) as x:
            region = centre_region(x)
            at_start, shown = list_shown(x, region, 2)
            # Space toggles the entry with the caret, the first one, and is a
            # key press like any other.
            S.driver.keys(hwnd, "space")
            deadline = time.monotonic() + 5
            while True:
                after = x.grab(*region)
                box_changed = self.box_pixels(shown, after, shown.rows[0]) != self.box_pixels(shown, at_start,
                                                                                             shown.rows[0])
                if box_changed or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
        shot = at_start.save_png(S.work_dir / "screenshots" / "painting-focus-at-start.png")
        later = after.save_png(S.work_dir / "screenshots" / "painting-focus-after-a-key.png")
        S.driver.click(hwnd, test_window.COMMAND2)
        self.assertEqual(app.wait(timeout=15), 0)
        self.assertTrue(box_changed, "Space never reached the list (%s)" % later)
        self.assertEqual(self.focus_edge(shown, at_start, shown.rows[0]), [],
                         "a focus rectangle shows before any key was pressed (%s)" % shot)
        self.assertNotEqual(self.focus_edge(shown, after, shown.rows[0]), [],
                            "no focus rectangle on the entry with the caret after a key press (%s)" % later)
        self.assertEqual(self.focus_edge(shown, after, shown.rows[1]), [], "the focus rectangle is on another entry")


class NoBlankFrameTest(unittest.TestCase):
    COMPONENTS = 100

    def test_the_list_is_never_blank_while_it_follows_a_long_run(self):
        names = sorted((harness.unique_name("scroll%03d" % i) for i in range(self.COMPONENTS)), key=str.lower)
        self.addCleanup(test_window.forget_components, names)
        good = harness.fixture_path("good")
        with S.app_folder(component_files({n: good for n in names})) as folder, S.start_pelnor(folder) as app:
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            with XDisplay(S.display) as x:
                _, shown = list_shown(x, centre_region(x), lambda count: count >= 8)
                # Only the list, for the fastest grabs.
                region = (shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top)
                broken = []

                def judge(frame):
                    if covered_by_a_box(frame):
                        return True  # the closing message: the run is over
                    if not shown.is_drawn(frame):
                        broken.append(frame)
                    return False

                S.driver.click(hwnd, COMMAND1)
                started = time.monotonic()
                _, distinct, grabs = grab_until(x, region, judge, max_s=RUN_TIMEOUT_MS / 1000, keep=False)
                took = time.monotonic() - started
            S.driver.msgbox(press="ok", title="Pelnor", timeout_ms=RUN_TIMEOUT_MS)
            self.assertEqual(app.wait(timeout=15), 0)
        print("%d grabs in %.1f s (%d a second), %d distinct frames, %d with a row not drawn"
              % (grabs, took, grabs / took, distinct, len(broken)))
        if broken:
            shots = [f.save_png(S.work_dir / "screenshots" / ("painting-blank-list-%d.png" % i))
                     for i, f in enumerate(broken[:3])]
            self.fail("%d frames show the list with a row not drawn: %s" % (len(broken), shots))
        # The run scrolled the list many times, and the grabs came far faster
        # than a blank list lasted (a few milliseconds).
        self.assertGreater(distinct, 20)
        self.assertGreater(grabs / took, 500)


if __name__ == "__main__":
    unittest.main()
