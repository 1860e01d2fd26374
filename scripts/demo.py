"""Lays out the demo folder and runs Pelnor in it (see scripts/run)."""

import os
import shutil
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
BUILD = REPO / "build" / "win32"
PREFIX = Path(os.environ.get("PELNOR_WINEPREFIX", REPO / "build" / "demo-prefix")).resolve()
SCREENSHOT = REPO / "build" / "demo" / "pelnor-demo.png"
DEMO_FOLDER = "Pelnor Demo"
# Copies of one real sample component; each registers a class named after its file.
COMPONENTS = ["Calendar Control.ocx", "Gauge.ocx", "Spinner.ocx", "Text Grid.ocx"]

# The e2e harness already knows how to run Xvfb, a prefix and the test driver.
os.environ.setdefault("PELNOR_E2E_BUILD", str(BUILD))
os.environ["PELNOR_E2E_PREFIX"] = str(PREFIX)
if os.environ.get("DISPLAY"):
    os.environ["PELNOR_E2E_DISPLAY"] = os.environ["DISPLAY"]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import harness  # noqa: E402
from harness import pictures  # noqa: E402


def lay_out(session):
    folder = session.prefix / "drive_c" / DEMO_FOLDER
    shutil.rmtree(folder, ignore_errors=True)
    (folder / "OCX").mkdir(parents=True)
    shutil.copyfile(harness.PELNOR_EXE, folder / "Pelnor.exe")
    component = harness.fixture_path("good")
    for name in COMPONENTS:
        shutil.copyfile(component, folder / name)
        shutil.copyfile(component, folder / "OCX" / name)
    return folder


def explain():
    print("Components are copied to C:\\windows\\system32 of the prefix, that is")
    print("  %s" % (PREFIX / "drive_c" / "windows" / "syswow64"))
    print("and registered there by its regsvr32.exe. To see the result afterwards:")
    for name in COMPONENTS[:1]:
        print('  WINEPREFIX="%s" wine reg query "HKCU\\Software\\Classes\\%s"'
              % (PREFIX, harness.fixture_progid(name)))
    print('  WINEPREFIX="%s" wine reg query "HKCU\\Software\\Classes\\CLSID" /s' % PREFIX)


def run_interactive(session, folder):
    print("Pelnor runs in %s; close its window or press Register OCX to finish." % harness.windows_path(folder))
    app = session.popen_wine(["Pelnor.exe"], session.work_dir / "demo-pelnor.log", cwd=folder)
    status = app.wait()
    print("Pelnor ended with exit status %d." % status)
    return 0


def run_headless(session, folder):
    app = session.popen_wine(["Pelnor.exe"], session.work_dir / "demo-pelnor.log", cwd=folder)
    try:
        window = session.driver.wait_window(cls=harness.FRM_PELNOR, title="Pelnor", timeout_ms=30000)
        dump = session.driver.dump(window["hwnd"])
        # The X server draws a little after the window.
        time.sleep(0.5)
        pictures.save_window(session, dump["outer"], SCREENSHOT)
        entries = harness.list_entries(dump)
        print("Screenshot: %s" % SCREENSHOT)
        print("List1 holds:")
        for text, ticked in entries:
            print("  [%s] %s" % ("x" if ticked else " ", text))
        session.driver.close(window["hwnd"])
        status = app.wait(timeout=20)
        if status != 0:
            print("Pelnor ended with exit status %d" % status, file=sys.stderr)
            return 1
        return 0
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    session = harness.Session.start()
    try:
        folder = lay_out(session)
        print("Demo folder: %s (Windows path C:\\%s)" % (folder, DEMO_FOLDER))
        explain()
        pictures.install_wine_fonts(session)
        # On a display of your own the window manager draws the frame; on the
        # private Xvfb, with none, Wine draws it.
        interactive = bool(os.environ.get("DISPLAY"))
        pictures.draw_frames_in_wine(session, not interactive)
        if interactive:
            return run_interactive(session, folder)
        return run_headless(session, folder)
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
