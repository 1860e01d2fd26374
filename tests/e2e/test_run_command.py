"""The README's run command, headless: it must leave a screenshot, end by
itself with status 0 and leave no Xvfb or Wine process of its own behind."""

import os
import subprocess
import tempfile
import unittest
import uuid
from pathlib import Path

import harness

RUN = harness.REPO / "scripts" / "run"
SCREENSHOT = harness.REPO / "build" / "demo" / "pelnor-demo.png"


def wineserver_holding(prefix):
    return harness.Session(":0", prefix).wineserver_running()


def picture_facts(png):
    """(width, height, the colour in the middle of the top row of the title
    bar as (r, g, b)) of a PNG."""
    out = subprocess.run(["convert", str(png), "-format", "%w %h %[pixel:p{w/2,8}]", "info:"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()
    width, height, colour = out.split(" ", 2)
    return int(width), int(height), tuple(int(v) for v in colour[colour.index("(") + 1:colour.index(")")].split(","))


def processes_with(marker):
    """Running processes (zombies aside) whose environment holds marker: every
    process the run started, Xvfb and Wine's own services included, inherits it."""
    found = {}
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if marker in (proc / "environ").read_bytes() and harness.pid_alive(int(proc.name)):
                found[int(proc.name)] = (proc / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
    return found


class RunCommand(unittest.TestCase):
    def test_headless_run_leaves_a_screenshot_and_nothing_running(self):
        marker = "run-test-%s" % uuid.uuid4().hex
        if SCREENSHOT.exists():
            SCREENSHOT.unlink()
        with tempfile.TemporaryDirectory(dir=harness.BUILD) as scratch:
            prefix = Path(scratch) / "prefix"
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PELNOR_E2E_DISPLAY")}
            env["PELNOR_WINEPREFIX"] = str(prefix)
            env["PELNOR_RUN_TEST_MARKER"] = marker
            result = subprocess.run([str(RUN)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=300, cwd="/")
            output = result.stdout.decode("utf-8", "replace")
            self.assertEqual(result.returncode, 0, output)

            self.assertIn("Screenshot: %s" % SCREENSHOT, output)
            self.assertEqual(SCREENSHOT.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
            # The window with its frame, not the mostly black screen around it.
            width, height, caption = picture_facts(SCREENSHOT)
            self.assertTrue(400 <= width <= 700 and 250 <= height <= 500, (width, height))
            red, green, blue = caption
            self.assertTrue(blue > 200 and blue > red + 100, "no title bar at the top: %s" % (caption,))
            for name in ("Calendar Control.ocx", "Gauge.ocx", "Spinner.ocx", "Text Grid.ocx"):
                self.assertIn("[x] %s" % name, output)
            self.assertIn(str(prefix / "drive_c" / "windows" / "syswow64"), output)
            self.assertIn("wine reg query", output)

            self.assertFalse(wineserver_holding(prefix), "a wineserver of the run's prefix is still running")
            self.assertEqual(processes_with(("PELNOR_RUN_TEST_MARKER=%s\0" % marker).encode()), {},
                             "processes started by the run are still running")


if __name__ == "__main__":
    unittest.main()
