"""Pictures of a window as a Windows user sees it. The bare X server has no
window manager to draw title bars and frames, and the prefix has no fonts of
Windows' own, so a prefix made ready here has Wine draw the frame itself
("Managed" off) and carries Wine's own fonts, in which the list and the link
show in "MS Sans Serif" and the title bar has its glyphs."""

import shutil
import subprocess
import sys
from pathlib import Path

WINE_FONTS = Path("/usr/share/wine/fonts")
X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


def draw_frames_in_wine(session, on=True):
    """Wine draws the title bar and frame of its windows itself (on), or leaves
    them to the window manager (off, Wine's default)."""
    session.run_wine(["reg", "add", X11_DRIVER_KEY, "/v", "Managed", "/d", "N" if on else "Y", "/f"])


def install_wine_fonts(session):
    fonts = session.prefix / "drive_c" / "windows" / "Fonts"
    if not WINE_FONTS.is_dir():
        print("harness: %s is missing (Debian package fonts-wine); the fonts will be substitutes" % WINE_FONTS,
              file=sys.stderr)
        return
    fonts.mkdir(parents=True, exist_ok=True)
    for font in WINE_FONTS.iterdir():
        if not (fonts / font.name).exists():
            shutil.copyfile(font, fonts / font.name)


def prepare(session):
    """Makes the session's prefix ready for pictures; before the program starts."""
    draw_frames_in_wine(session)
    install_wine_fonts(session)


def save_window(session, outer, path):
    """Saves the screen's rectangle ``outer`` (a dump's "outer": the window with
    its frame) as a PNG without dates, so that an unchanged window gives an
    unchanged file. Returns the path."""
    path = Path(path)
    whole = session.screenshot(session.work_dir / "picture-screen.png")
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["convert", str(whole), "-crop",
                    "%dx%d+%d+%d" % (outer["width"], outer["height"], outer["left"], outer["top"]),
                    "+repage", "-strip", "-define", "png:exclude-chunks=date,time", str(path)],
                   check=True, stdin=subprocess.DEVNULL, timeout=60)
    return path
