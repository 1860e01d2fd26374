"""A fast grab loop over the X screen: every distinct frame, as it comes."""

import time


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
