"""The client of pelnor_driver.exe, the Win32 program that reads and drives
Pelnor's windows from inside the session's prefix, and the reading of its
window dumps."""

import json
import re
import subprocess
import time
import uuid

from .config import DRIVER_EXE, LIST1, HarnessError, windows_path


class DriverError(HarnessError):
    """pelnor_driver said no: ``result`` holds its JSON answer, ``result["error"]`` why."""

    def __init__(self, args, result, stderr=""):
        super().__init__("pelnor_driver %s: %s%s" % (" ".join(args), result.get("error"), "\n" + stderr if stderr else ""))
        self.result = result


def child(dump, control_id):
    """The child of a window dump with that control id (KeyError when absent)."""
    for c in dump["children"]:
        if c["id"] == control_id:
            return c
    raise KeyError("no child with id %d in %s" % (control_id, [c["id"] for c in dump["children"]]))


def list_entries(dump, control_id=LIST1):
    """List1's entries from a window dump, as (text, ticked) pairs in list order."""
    return [(e["text"], e["ticked"]) for e in child(dump, control_id)["list"]["entries"]]


class Watch:
    """A running ``pelnor_driver watch``; ``stop()`` ends it and returns, per
    class, ``{"max_visible", "max_existing", "titles", "pids"}``."""

    def __init__(self, session, classes, max_ms):
        self._session = session
        token = uuid.uuid4().hex[:8]
        self._stop_file = session.work_dir / ("watch-%s.stop" % token)
        ready_file = session.work_dir / ("watch-%s.ready" % token)
        args = ["watch", "--for", str(max_ms), "--until-file", windows_path(self._stop_file),
                "--ready-file", windows_path(ready_file)]
        for c in classes:
            args += ["--class", c]
        self._out = session.work_dir / ("watch-%s.out" % token)
        self._proc = session.popen_wine([str(DRIVER_EXE)] + args, self._out)
        self._max_s = max_ms / 1000.0
        deadline = time.monotonic() + 30
        while not ready_file.exists():
            if self._proc.poll() is not None or time.monotonic() > deadline:
                self._proc.kill()
                raise HarnessError("watch did not start: %s" % self._out.read_text(errors="replace"))
            time.sleep(0.02)

    def stop(self):
        self._stop_file.touch()
        try:
            self._proc.wait(timeout=self._max_s + 30)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()
            raise HarnessError("watch did not end")
        return _parse_driver_output(["watch"], self._out.read_text(errors="replace"), self._proc.returncode)["classes"]


def _parse_driver_output(args, stdout, returncode, stderr=""):
    lines = [l for l in stdout.splitlines() if l.startswith("{")]
    if not lines:
        raise HarnessError("pelnor_driver %s printed no result (exit %s): %r %s" % (" ".join(args), returncode, stdout, stderr))
    result = json.loads(lines[-1])
    if returncode == 2:
        raise DriverError(args, result, stderr)
    return result


class Driver:
    """pelnor_driver.exe run under the session's prefix. Each method runs one
    driver command (see the head of driver/driver.cpp) and returns its JSON
    answer as a dict; when the driver reports failure (a wait that ran out, a
    window not found) it raises DriverError, unless ``check=False`` is given.
    Window handles are the ints in the answers ("hwnd"); times are in ms."""

    def __init__(self, session):
        self._session = session

    def run(self, *args, check=True, timeout=60):
        """Runs one driver command with the given arguments."""
        args = [str(a) for a in args]
        result = self._session.run_wine([str(DRIVER_EXE)] + args, timeout=timeout)
        answer = _parse_driver_output(args, result.stdout, result.returncode, result.stderr)
        if check and not answer.get("ok"):
            raise DriverError(args, answer, result.stderr)
        return answer

    def windows(self, cls=None, title=None):
        """All top-level windows (hidden ones too) of other processes, optionally filtered."""
        return self.run("windows", *_find_args(cls, title))["windows"]

    def wait_window(self, cls=None, title=None, timeout_ms=10000, any_window=False, check=True):
        """Waits for a visible (or, with any_window, any) top-level window; returns
        hwnd, class, title, visible, pid (Windows'), owner, owner_class."""
        extra = ["--any"] if any_window else []
        return self.run("wait-window", *_find_args(cls, title), "--timeout", timeout_ms, *extra, check=check)

    def wait_gone(self, hwnd, timeout_ms=5000, check=True):
        """Waits until the window no longer exists."""
        return self.run("wait-gone", "--hwnd", hwnd, "--timeout", timeout_ms, check=check)

    def dump(self, hwnd):
        """The window's "outer" and "client" rects (screen pixels), "dpi", "style",
        "minimized", "focus" ({hwnd, id, class, active, foreground}) and
        "children" in creation order, each with id, class, text, rect (relative
        to the parent's client area), visible, enabled, style, exstyle, and for
        a list box "list": count, selected, top_index, item_height,
        horizontal_extent, client_width and
        "entries" [{index, text, ticked (item data 0), rect}]."""
        return self.run("dump", "--hwnd", hwnd)

    def msgbox(self, press="ok", title=None, timeout_ms=10000, check=True):
        """Waits for a message box and describes it: title, text, icon ("stop",
        "exclamation", "information", "question", "none" or "unknown"), buttons,
        owner, owner_class, pid; then presses ``press`` ("ok", "none" or a
        button id) and waits until the box has gone. The icon is recognised on
        the screen when the handle does not tell (Wine), so the box must be the
        only thing at its place: a box closed by a process that is ending can
        stay on the X screen for about 2 s."""
        args = ["msgbox", "--press", press, "--timeout", timeout_ms]
        if title is not None:
            args += ["--title", title]
        return self.run(*args, check=check)

    def click(self, hwnd, control_id):
        """Posts BM_CLICK to the window's child with that id (a click that opens a
        modal box does not block); returns {"settled"}: the window's thread
        dispatched the click."""
        return self.run("click", "--hwnd", hwnd, "--id", control_id)

    def mouse_click(self, hwnd, control_id, x=None, y=None, method="post"):
        """A left click in a child at (x, y) of its client area, default its
        centre; method "post" posts the mouse messages to the child, "input"
        makes the window the foreground window and uses SendInput."""
        args = ["mouse-click", "--hwnd", hwnd, "--id", control_id, "--method", method]
        if x is not None:
            args += ["--x", x, "--y", y]
        return self.run(*args)

    def keys(self, hwnd, *keys, method="input"):
        """Types keys ("tab", "enter", "space", "escape", "up", "down", "home",
        "end", "shift+tab", a letter, ...). "input" (default) makes the window the
        foreground window and uses SendInput, so the keyboard state is real
        (Shift works); "post" posts WM_KEYDOWN/WM_KEYUP to the focused control.
        Returns {"settled", "focus"} after the last key was handled."""
        return self.run("keys", "--hwnd", hwnd, "--method", method, *keys)

    def select(self, hwnd, control_id, index):
        """LB_SETCURSEL on a list box child."""
        return self.run("select", "--hwnd", hwnd, "--id", control_id, "--index", index)

    def close_child(self, hwnd, control_id):
        """Destroys a child window behind its program's back (WM_CLOSE);
        True once it is gone."""
        return self.run("close-child", "--hwnd", hwnd, "--id", control_id)["gone"]

    def close(self, hwnd):
        """Posts WM_CLOSE to the window."""
        return self.run("close", "--hwnd", hwnd)

    def resize(self, hwnd, width, height, timeout_ms=5000, at_least=False):
        """Sets the window's outer size in pixels, waits until it has taken it and
        handled it, and returns the dump afterwards. With at_least, the window
        may keep a larger size of its own (its smallest)."""
        extra = ["--at-least"] if at_least else []
        return self.run("resize", "--hwnd", hwnd, "--width", width, "--height", height, "--timeout", timeout_ms,
                        *extra)

    def set_attributes(self, path, hidden=False, system=False, readonly=False):
        """Adds file attributes to a file (a Unix path, or a Windows one as str
        starting with a drive letter)."""
        flags = [f for f, on in (("--hidden", hidden), ("--system", system), ("--readonly", readonly)) if on]
        return self.run("attrib", "--path", _as_windows(path), *flags)

    def find(self, pattern):
        """What FindFirstFileW/FindNextFileW list for a pattern: [{name, short_name, attributes}]."""
        return self.run("find", "--pattern", _as_windows(pattern))["files"]

    def run_command_line(self, command_line, cwd=None, timeout_ms=60000):
        """CreateProcessW on exactly this command line (quotes are passed as
        written, unlike wine's own argv quoting); returns the exit code."""
        args = ["run", "--command-line", command_line, "--timeout", timeout_ms]
        if cwd is not None:
            args += ["--cwd", _as_windows(cwd)]
        return self.run(*args, timeout=timeout_ms / 1000 + 30)["exit_code"]

    def watch(self, classes, max_ms=60000):
        """Starts polling top-level windows of the given classes in the background
        (it is polling when this returns); ``.stop()`` returns what was seen."""
        return Watch(self._session, classes, max_ms)


def _find_args(cls, title):
    args = []
    if cls is not None:
        args += ["--class", cls]
    if title is not None:
        args += ["--title", title]
    return args


def _as_windows(path):
    text = str(path)
    return text if re.match(r"^[A-Za-z]:", text) else windows_path(path)


