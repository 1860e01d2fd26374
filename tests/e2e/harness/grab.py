"""A fast grab loop over the X screen: every distinct frame, as it comes;
and an X server kept busy by other clients."""

import contextlib
import os
import subprocess
import sys
import time
from pathlib import Path

# Reads the whole screen over and over until it is ended.
_BUSY_CLIENT = """
import sys
from harness.xlib import XDisplay
with XDisplay(sys.argv[1]) as x:
    width, height = x.screen_size()
    while True:
        x.grab(0, 0, width, height)
"""


@contextlib.contextmanager
def busy_x_server(display, clients=3):
    """While it lasts, ``clients`` processes of our own keep the X server of
    ``display`` busy reading the whole screen, as on a loaded machine; they
    are ended by their PIDs at the end."""
    env = dict(os.environ, PYTHONPATH=str(Path(__file__).resolve().parent.parent))
    procs = []
    try:
        for _ in range(clients):
            procs.append(subprocess.Popen([sys.executable, "-c", _BUSY_CLIENT, display], env=env,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        yield
    finally:
        for proc in procs:
            proc.kill()
            proc.wait()


def grab_until(x, region, done, max_s=120.0, keep=True):
    """Grabs ``region`` (left, top, width, height) of the screen as fast as it
    can, and calls ``done(frame)`` with each frame that differs from the one
    before, until it gives true or ``max_s`` have passed. Each frame has
    ``.at``, the time.monotonic() of its grab. Gives the distinct frames (with
    keep=False only the last one), how many there were and how many grabs
    were made."""
    frames, last, distinct, grabs = [], None, 0, 0
    deadline = time.monotonic() + max_s
    while time.monotonic() < deadline:
        frame = x.grab(*region)
        frame.at = time.monotonic()
        grabs += 1
        if last is not None and frame.data == last.data:
            continue
        last = frame
        distinct += 1
        if keep:
            frames.append(frame)
        else:
            frames = [frame]
        if done(frame):
            break
    return frames, distinct, grabs
