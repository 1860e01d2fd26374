"""Wine + Xvfb harness for Pelnor's end-to-end tests (Python 3 standard library only).

One *session* is one Xvfb display plus one booted Wine prefix with a persistent
wineserver. A ctest run shares one session: the test ``e2e_setup`` runs
``harness.py setup``, which starts it and records it in ``<build>/e2e-state.json``;
``e2e_cleanup`` runs ``harness.py cleanup``, which stops what setup started.
A test module run by hand (``python3 -m unittest test_smoke`` in this folder)
uses that recorded session when it is still alive, and otherwise starts its own,
which it stops when the process ends (also on failure).

Typical use in a test module::

    import harness

    def setUpModule():
        global S
        S = harness.session()

    class T(unittest.TestCase):
        def test_list(self):
            with S.app_folder({"b.ocx": b"x"}) as folder, S.start_pelnor(folder) as app:
                win = S.driver.wait_window(cls=harness.FRM_PELNOR, title="Pelnor")
                dump = S.driver.dump(win["hwnd"])
                self.assertEqual(harness.list_entries(dump), [("b.ocx", True)])
                S.driver.close(win["hwnd"])
                self.assertEqual(app.wait(), 0)

Environment (all optional; ctest sets the paths):

    PELNOR_E2E_BUILD     the cross build folder (default <repo>/build/win32)
    PELNOR_EXE           Pelnor.exe (default <build>/Pelnor.exe)
    PELNOR_DRIVER        pelnor_driver.exe (default <build>/tests/e2e/pelnor_driver.exe)
    PELNOR_FIXTURES      folder of the fixture components (default <build>/tests/fixtures)
    PELNOR_SHORT_BOUND_EXE      Pelnor.exe built with a short bound on each registration
                                server (default <build>/tests/e2e/short-bound/Pelnor.exe)
    PELNOR_SHORT_BOUND_SECONDS  that bound, in seconds (default 4)
    PELNOR_E2E_DISPLAY   an X display to use instead of starting Xvfb, e.g. ":5"
    PELNOR_E2E_PREFIX    the Wine prefix (default <build>/e2e-prefix); created when absent
    PELNOR_E2E_KEEP      "1": keep the app folders of cases that failed

The facts about Wine that this relies on are listed in README.md in this folder.
"""

import atexit
import contextlib
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("PELNOR_E2E_BUILD", REPO / "build" / "win32"))
PELNOR_EXE = Path(os.environ.get("PELNOR_EXE", BUILD / "Pelnor.exe"))
DRIVER_EXE = Path(os.environ.get("PELNOR_DRIVER", BUILD / "tests" / "e2e" / "pelnor_driver.exe"))
FIXTURES = Path(os.environ.get("PELNOR_FIXTURES", BUILD / "tests" / "fixtures"))
SHORT_BOUND_EXE = Path(os.environ.get("PELNOR_SHORT_BOUND_EXE", BUILD / "tests" / "e2e" / "short-bound" / "Pelnor.exe"))
SHORT_BOUND_SECONDS = int(os.environ.get("PELNOR_SHORT_BOUND_SECONDS", "4"))
STATE_FILE = BUILD / "e2e-state.json"

# Pelnor's window and its controls.
FRM_PELNOR = "frmPelnor"
MESSAGE_BOX = "#32770"
LIST1, COMMAND1, COMMAND2, LBL_HOMEPAGE, IMG_HOMEPAGE = 101, 102, 103, 104, 105

# The 32-bit view of the system folder, where Pelnor copies components. A
# 64-bit process sees the 64-bit system folder under the same name.
SYSTEM_DIR_WIN = "C:\\windows\\system32"
REGSVR32_WIN = SYSTEM_DIR_WIN + "\\regsvr32.exe"

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def _i386_emulated():
    """True when 32-bit ELF files, Wine's 32-bit loader among them, run under an
    emulator registered with binfmt_misc (scripts/setup does that on a kernel
    that runs no 32-bit code). Such a handler comes before the kernel's own."""
    folder = Path("/proc/sys/fs/binfmt_misc")
    i386_magic = "7f454c4601010100000000000000000002000300"
    try:
        entries = [p.read_text() for p in folder.iterdir() if p.name not in ("register", "status")]
    except OSError:
        return False
    return any(entry.startswith("enabled") and ("magic " + i386_magic) in entry for entry in entries)


I386_EMULATED = _i386_emulated()
# The exception code a 32-bit program's write through a null pointer ends with:
# an access violation, but under the emulator Wine reports an illegal
# instruction for it (measured with Wine 8 and QEMU 10).
NULL_WRITE_EXCEPTION = "0xC000001D" if I386_EMULATED else "0xC0000005"
BOOT_TIMEOUT = 240
# The desktop holder's own bound, far beyond any run of the tests.
DESKTOP_HOLD_MS = 6 * 3600 * 1000
CASES_DIR_NAME = "pelnor-e2e"


def _work_dir():
    """Logs and scratch files of the e2e runs, in the build folder."""
    path = BUILD / "e2e-work"
    path.mkdir(parents=True, exist_ok=True)
    return path


class HarnessError(Exception):
    """Something the harness itself could not do (start Xvfb, boot the prefix, ...)."""


class DriverError(HarnessError):
    """pelnor_driver said no: ``result`` holds its JSON answer, ``result["error"]`` why."""

    def __init__(self, args, result, stderr=""):
        super().__init__("pelnor_driver %s: %s%s" % (" ".join(args), result.get("error"), "\n" + stderr if stderr else ""))
        self.result = result


def _log(text):
    print("[harness] " + text, file=sys.stderr, flush=True)


def _proc_stat(pid):
    """(state, start time) from /proc/<pid>/stat, or None when there is no such process."""
    try:
        text = Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], fields[19]


def _pid_alive(pid):
    """True for a running process; a zombie that nobody reaps counts as gone."""
    stat = _proc_stat(pid)
    return stat is not None and stat[0] != "Z"


def _wait_pid_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while _pid_alive(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def windows_path(path):
    """The Windows path of any Unix path, on drive Z:, which Wine maps to "/"."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


# ---------------------------------------------------------------- fixtures

def fixture_path(kind):
    """The built fixture component: kind is "good", "failing", "noexport",
    "version1", "version2" (good, with those version blocks), "needsabsent"
    (imports from pelnor_absent.dll, never shipped), "wide64" (64-bit),
    "crashing" or "slow" (sleeps as its file name says: "sleep5000_x.ocx")."""
    path = FIXTURES / ("fixture_%s.ocx" % kind)
    if not path.is_file():
        raise HarnessError("fixture component not built: %s" % path)
    return path


def fake_regsvr32_path():
    """The planted regsvr32.exe that leaves ``regsvr32-ran.txt`` next to itself when run."""
    path = FIXTURES / "fake_regsvr32.exe"
    if not path.is_file():
        raise HarnessError("fake regsvr32 not built: %s" % path)
    return path


def _fixture_stem(file_name):
    name = file_name.replace("/", "\\").rsplit("\\", 1)[-1]
    return name.rsplit(".", 1)[0] if "." in name else name


def fixture_progid(file_name):
    """The key a fixture component registers under HKCU\\Software\\Classes when it
    lies under ``file_name``: "PelnorFixture." + the name without its extension."""
    return "PelnorFixture." + _fixture_stem(file_name)


def _fnv1a(data, h):
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def fixture_clsid(file_name):
    """The CLSID, as "{XXXXXXXX-...}", that a fixture component lying under
    ``file_name`` registers; the same hash as component.cpp computes."""
    data = _fixture_stem(file_name).lower().encode("utf-16-le")
    h1 = _fnv1a(data, 14695981039346656037)
    h2 = _fnv1a(data, h1 ^ 0x50454C4E4F524649)
    d4 = bytearray(h2.to_bytes(8, "big"))
    d4[0] = (d4[0] & 0x3F) | 0x80
    return "{%08X-%04X-%04X-%s-%s}" % (
        h1 >> 32, (h1 >> 16) & 0xFFFF, (h1 & 0x0FFF) | 0x4000, d4[:2].hex().upper(), d4[2:].hex().upper())


def unique_name(stem, ext=".ocx"):
    """A file name no earlier case used, for components that end up in the
    shared prefix's system folder or registry."""
    return "%s_%s%s" % (stem, uuid.uuid4().hex[:8], ext)


def _chattr(flags, path):
    subprocess.run(["chattr", flags, str(path)], check=True, timeout=30, stdin=subprocess.DEVNULL)


# ------------------------------------------------------------ pure helpers

def child(dump, control_id):
    """The child of a window dump with that control id (KeyError when absent)."""
    for c in dump["children"]:
        if c["id"] == control_id:
            return c
    raise KeyError("no child with id %d in %s" % (control_id, [c["id"] for c in dump["children"]]))


def list_entries(dump, control_id=LIST1):
    """List1's entries from a window dump, as (text, ticked) pairs in list order."""
    return [(e["text"], e["ticked"]) for e in child(dump, control_id)["list"]["entries"]]


# ------------------------------------------------------------------ driver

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


# ------------------------------------------------------- app folder, process

class AppFolder:
    """A fresh folder for one case inside the prefix's drive C:, holding a copy
    of Pelnor.exe (none when exe_name is None) and the given files. ``path``
    is its Unix path, ``win_path`` its Windows path (no final backslash). Used
    as a context manager it is removed afterwards, unless the case failed and
    PELNOR_E2E_KEEP=1."""

    def __init__(self, session, files=None, dirs=(), exe_name="Pelnor.exe", exe_source=None):
        self.name = time.strftime("%H%M%S-") + uuid.uuid4().hex[:6]
        self.path = session.prefix / "drive_c" / CASES_DIR_NAME / self.name
        self.win_path = "C:\\%s\\%s" % (CASES_DIR_NAME, self.name)
        self.path.mkdir(parents=True)
        self.exe = self.path / exe_name if exe_name else None
        if self.exe:
            shutil.copyfile(exe_source or PELNOR_EXE, self.exe)
        for d in dirs:
            self.mkdir(d)
        for name, content in (files or {}).items():
            self.add(name, content)

    def add(self, name, content=b"MZ fixture"):
        """Adds a file (name may hold "\\" or "/" for a sub-folder); content is
        bytes, str, or a Path to copy. Returns its Unix path."""
        target = self.path / name.replace("\\", "/")
        target.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, Path):
            shutil.copyfile(content, target)
        else:
            target.write_bytes(content.encode() if isinstance(content, str) else content)
        return target

    def mkdir(self, name):
        target = self.path / name.replace("\\", "/")
        target.mkdir(parents=True, exist_ok=True)
        return target

    def win(self, name=""):
        """The Windows path of a file in the folder."""
        return self.win_path + ("\\" + name.replace("/", "\\") if name else "")

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is None or os.environ.get("PELNOR_E2E_KEEP") != "1":
            self.remove()
        else:
            _log("kept the app folder of the failed case: %s" % self.path)
        return False


class PelnorProcess:
    """Pelnor.exe started under wine in its app folder, with NUL stdin and its
    output in files. Used as a context manager it is killed at the end if it
    is still running, so no case leaves a Pelnor behind."""

    def __init__(self, session, folder, exe=None, wine_debug=None):
        self.folder = folder
        exe = Path(exe) if exe else folder.exe
        self.log = session.work_dir / ("pelnor-%s.log" % folder.name)
        self._proc = session.popen_wine([exe.name], self.log, cwd=exe.parent,
                                        env={"WINEDEBUG": wine_debug} if wine_debug else None)

    def wait(self, timeout=10):
        """Waits for the end and returns the exit status; raises HarnessError
        (after killing it) when it runs on longer. Wine allows for a few
        seconds between a window's end and the process's."""
        try:
            return self._proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise HarnessError("Pelnor.exe did not end within %s s" % timeout)

    def running(self):
        return self._proc.poll() is None

    def kill(self):
        if self._proc.poll() is None:
            self._proc.kill()
            self._proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        self.kill()
        return False


# ------------------------------------------------------------------ session

class RegKey:
    """One key as ``wine reg query`` shows it: ``values`` maps a value name
    ("" for the default value) to its data, ``types`` to its REG_ type,
    ``subkeys`` lists the full names of its sub-keys."""

    def __init__(self, name):
        self.name = name
        self.values = {}
        self.types = {}
        self.subkeys = []

    def __repr__(self):
        return "RegKey(%r, %r, subkeys=%r)" % (self.name, self.values, self.subkeys)


def parse_reg_query(text):
    """Parses the output of ``reg query KEY`` (no /s) into a RegKey."""
    key = None
    for line in text.splitlines():
        if not line.strip() or line.startswith("reg:"):
            continue
        if line.startswith("    "):
            m = re.match(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$", line)
            if key is not None and m:
                name = "" if m.group(1) == "(Default)" else m.group(1)
                key.values[name] = m.group(3) or ""
                key.types[name] = m.group(2)
        elif key is None:
            key = RegKey(line.strip())
        else:
            key.subkeys.append(line.strip())
    return key


class Session:
    """One X display and one Wine prefix. Attributes: ``display`` (":N"),
    ``prefix`` (Path), ``work_dir`` (logs and scratch files of this run),
    ``driver`` (Driver). Start with ``Session.start()``; ``stop()`` ends only
    what this session started: its Xvfb by PID, and the prefix's wineserver
    (with ``wineserver -k``) when this session started that server."""

    def __init__(self, display, prefix, xvfb=None, owns_wineserver=False, desktop_holder=None, arch=None,
                 work_dir=None):
        self.display = display
        self.prefix = Path(prefix)
        # WINEARCH for the prefix: None for Wine's default, 64-bit Windows.
        self.arch = arch
        # (pid, start time): the start time tells our Xvfb from a later process with its PID.
        self.xvfb = tuple(xvfb) if xvfb else None
        self.owns_wineserver = owns_wineserver
        # (pid, start time) of the driver that keeps Wine's desktop up, as for Xvfb.
        self.desktop_holder = tuple(desktop_holder) if desktop_holder else None
        self.work_dir = Path(work_dir) if work_dir else _work_dir()
        self.work_dir.mkdir(parents=True, exist_ok=True)
        self.driver = Driver(self)

    # --- environment and processes

    def env(self, extra=None):
        """The environment for every wine command of this session, with ``extra`` on top."""
        env = dict(os.environ)
        env.update(WINE_ENV)
        env["WINEPREFIX"] = str(self.prefix)
        env["DISPLAY"] = self.display
        if self.arch:
            env["WINEARCH"] = self.arch
        env.update(extra or {})
        return env

    def _wine(self, args, stdout, stderr, cwd, env=None):
        # Output always goes to files, never to a pipe: Wine's children and the
        # wineserver would hold a pipe open long after the program ended.
        return subprocess.Popen(["wine"] + [str(a) for a in args], stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=stderr, env=self.env(env), cwd=str(cwd) if cwd else None)

    def popen_wine(self, args, log_path, cwd=None, env=None):
        """Starts ``wine args...`` in the background with NUL stdin, and stdout
        and stderr into the file ``log_path``; returns the Popen. ``env``
        adds to the session's environment."""
        with open(log_path, "wb") as log:
            return self._wine(args, log, log, cwd, env)

    def run_wine(self, args, timeout=60, cwd=None):
        """Runs ``wine args...`` to its end (killed after ``timeout`` s, then
        HarnessError); returns a CompletedProcess with text stdout and stderr."""
        with tempfile.TemporaryFile(dir=self.work_dir) as out, tempfile.TemporaryFile(dir=self.work_dir) as err:
            proc = self._wine(args, out, err, cwd)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise HarnessError("wine %s did not end within %s s" % (" ".join(map(str, args)), timeout))
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(args, proc.returncode, out.read().decode("utf-8", "replace"),
                                               err.read().decode("utf-8", "replace"))

    # --- files and registry

    @property
    def system_dir(self):
        """The Unix path of what a 32-bit program sees as C:\\windows\\system32."""
        if self.arch == "win32":
            return self.prefix / "drive_c" / "windows" / "system32"
        return self.prefix / "drive_c" / "windows" / "syswow64"

    @property
    def wide_system_dir(self):
        """The Unix path of the 64-bit system folder: C:\\windows\\system32 to a
        64-bit program, C:\\windows\\Sysnative to a 32-bit one."""
        return self.prefix / "drive_c" / "windows" / "system32"

    def app_folder(self, files=None, dirs=(), exe_name="Pelnor.exe", exe_source=None):
        """A fresh AppFolder with Pelnor.exe (under ``exe_name``; None for
        none; copied from ``exe_source``, default PELNOR_EXE), ``files``
        ({name: bytes | str | Path}) and empty sub-folders ``dirs``."""
        return AppFolder(self, files, dirs, exe_name, exe_source)

    def start_pelnor(self, folder, exe=None, wine_debug=None):
        """Starts Pelnor.exe from the folder (or another copy ``exe``), with
        Wine's debug channels ``wine_debug`` (WINEDEBUG) into its log when
        given; returns a PelnorProcess."""
        return PelnorProcess(self, folder, exe, wine_debug)

    def reg_query(self, key):
        """The key as a RegKey, or None when it does not exist (``wine reg query``)."""
        result = self.run_wine(["reg", "query", key])
        return parse_reg_query(result.stdout) if result.returncode == 0 else None

    def reg_delete(self, key):
        """Deletes the key and all below it; True when it existed."""
        return self.run_wine(["reg", "delete", key, "/f"]).returncode == 0

    def screenshot(self, path):
        """Saves a PNG of the whole X screen; returns its Path."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["import", "-window", "root", str(path)], env=env, check=True, timeout=30,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        return path

    # --- start, stop, save

    @classmethod
    def start_beside(cls, other, name, arch):
        """A second prefix ``<build>/e2e-prefix-<name>`` (made when absent)
        with WINEARCH ``arch``, on ``other``'s display, its logs in a folder of
        its own; ``stop()`` ends its desktop holder and, with
        ``wineserver -k``, its wineserver."""
        session = cls(other.display, BUILD / ("e2e-prefix-" + name), arch=arch, work_dir=_work_dir() / name)
        try:
            session._prepare_prefix()
            shutil.rmtree(session.prefix / "drive_c" / CASES_DIR_NAME, ignore_errors=True)
            session.hold_desktop()
        except BaseException:
            session.stop()
            raise
        return session

    @classmethod
    def start(cls):
        """Starts Xvfb (unless PELNOR_E2E_DISPLAY names a display), creates the
        prefix when needed, and starts its wineserver when none runs."""
        for tool in ("wine", "wineserver", "wineboot", "import"):
            if not shutil.which(tool):
                raise HarnessError("%s not found; run scripts/setup" % tool)
        prefix = Path(os.environ.get("PELNOR_E2E_PREFIX", BUILD / "e2e-prefix"))
        display = os.environ.get("PELNOR_E2E_DISPLAY")
        xvfb = None
        if not display:
            display, xvfb = _start_xvfb()
        session = cls(display, prefix, xvfb)
        try:
            session._prepare_prefix()
        except BaseException:
            session.stop()
            raise
        shutil.rmtree(prefix / "drive_c" / CASES_DIR_NAME, ignore_errors=True)
        # A run killed inside system_folder_read_only() cannot have undone it.
        if session.system_dir.is_dir():
            _chattr("-i", session.system_dir)
        try:
            session.hold_desktop()
        except BaseException:
            session.stop()
            raise
        return session

    def hold_desktop(self):
        """Starts a driver that stays a user of Wine's desktop until stop().
        Wine ends the desktop, and its RPC service with it, about a second
        after its last program; the next program to start then waits up to
        10 s for both, longer than a case allows for a window to appear.
        Returns once the desktop is up, which can itself take those 10 s."""
        if self.desktop_holder and _is_process(*self.desktop_holder):
            return
        stop_file, ready_file = self.work_dir / "desktop-holder.stop", self.work_dir / "desktop-holder.ready"
        for path in (stop_file, ready_file):
            if path.exists():
                path.unlink()
        proc = self.popen_wine([DRIVER_EXE, "hold-desktop", "--for", DESKTOP_HOLD_MS, "--until-file",
                                windows_path(stop_file), "--ready-file", windows_path(ready_file)],
                               self.work_dir / "desktop-holder.log")
        stat = _proc_stat(proc.pid)
        self.desktop_holder = (proc.pid, stat[1]) if stat else None
        deadline = time.monotonic() + 60
        while not ready_file.exists():
            if proc.poll() is not None or time.monotonic() > deadline:
                self.release_desktop()
                raise HarnessError("the desktop holder did not start, see %s" % (self.work_dir / "desktop-holder.log"))
            time.sleep(0.05)

    def release_desktop(self):
        """Ends the desktop holder, by its stop file and else by its PID."""
        if not self.desktop_holder:
            return
        pid, started = self.desktop_holder
        self.desktop_holder = None
        (self.work_dir / "desktop-holder.stop").touch()
        deadline = time.monotonic() + 10
        while _is_process(pid, started) and time.monotonic() < deadline:
            time.sleep(0.05)
        if _is_process(pid, started):
            os.kill(pid, signal.SIGKILL)

    @contextlib.contextmanager
    def system_folder_read_only(self):
        """While it lasts, every create in the 32-bit system folder fails with
        "Access denied", as for a user without rights: ``chattr +i`` on it (as
        root, Wine ignores file modes). Undone however the block ends."""
        _chattr("+i", self.system_dir)
        try:
            yield
        finally:
            _chattr("-i", self.system_dir)

    def _prepare_prefix(self):
        ready = self.prefix / ".pelnor-e2e-ready"
        created_here = self.prefix / ".pelnor-e2e-created"
        if created_here.exists() and not ready.exists():
            _log("removing a half-made prefix %s" % self.prefix)
            if self.wineserver_running():
                self.kill_wineserver()
            shutil.rmtree(self.prefix)
        fresh = not (self.prefix / "system.reg").exists()
        if fresh:
            self.prefix.mkdir(parents=True, exist_ok=True)
            created_here.touch()
        self._start_wineserver_if_needed()
        if fresh:
            _log("creating the Wine prefix %s (takes about 20 s)" % self.prefix)
            started = time.monotonic()
            with open(self.work_dir / "wineboot.log", "wb") as log:
                proc = subprocess.Popen(["wineboot", "-i"], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        env=self.env())
                try:
                    rc = proc.wait(timeout=BOOT_TIMEOUT)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    raise HarnessError("wineboot -i did not end in %d s" % BOOT_TIMEOUT)
            if rc != 0:
                raise HarnessError("wineboot -i failed (%d), see %s" % (rc, self.work_dir / "wineboot.log"))
            _log("prefix ready after %.1f s" % (time.monotonic() - started))
        ready.touch()

    def wineserver_running(self):
        """True when a wineserver serves this prefix. Its socket lies in a
        folder whose name Debian's Wine randomises, so the server is found by
        the prefix folder that it holds open."""
        prefix = os.path.realpath(self.prefix)
        for proc in Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                if not os.path.basename(os.readlink(proc / "exe")).startswith("wineserver"):
                    continue
                if any(os.readlink(fd) == prefix for fd in (proc / "fd").iterdir()):
                    return True
            except OSError:
                continue
        return False

    def _start_wineserver_if_needed(self):
        if self.wineserver_running():
            return
        # Persistent, so that it does not end and restart between two cases;
        # it daemonises, and its output goes to a file, never to our pipes.
        with open(self.work_dir / "wineserver.log", "ab") as log:
            subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                           env=self.env(), timeout=30, start_new_session=True)
        deadline = time.monotonic() + 15
        while not self.wineserver_running():
            if time.monotonic() > deadline:
                raise HarnessError("the wineserver did not start, see %s" % (self.work_dir / "wineserver.log"))
            time.sleep(0.05)
        self.owns_wineserver = True

    def kill_wineserver(self):
        """``wineserver -k`` for this prefix (ends every program in it), then waits."""
        env = self.env()
        subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, timeout=30)
        deadline = time.monotonic() + 15
        while self.wineserver_running() and time.monotonic() < deadline:
            time.sleep(0.05)

    def stop(self):
        """Ends what this session started; safe to call twice."""
        self.release_desktop()
        if self.owns_wineserver and self.prefix.exists():
            try:
                self.kill_wineserver()
            except (OSError, subprocess.SubprocessError) as e:
                _log("wineserver -k failed: %s" % e)
            self.owns_wineserver = False
        if self.xvfb:
            _stop_xvfb(*self.xvfb)
            self.xvfb = None

    def alive(self):
        """True while its display and prefix are usable."""
        if self.xvfb and not _is_process(*self.xvfb):
            return False
        number = self.display.lstrip(":").split(".")[0]
        return Path("/tmp/.X11-unix/X" + number).exists() and (self.prefix / ".pelnor-e2e-ready").exists()

    def save(self, path=STATE_FILE):
        path.write_text(json.dumps({"display": self.display, "prefix": str(self.prefix), "xvfb": self.xvfb,
                                    "owns_wineserver": self.owns_wineserver,
                                    "desktop_holder": self.desktop_holder}))

    @classmethod
    def load(cls, path=STATE_FILE):
        """The session recorded by ``harness.py setup``, or None."""
        try:
            state = json.loads(Path(path).read_text())
        except (OSError, ValueError):
            return None
        return cls(state["display"], state["prefix"], state.get("xvfb"), state.get("owns_wineserver", False),
                   state.get("desktop_holder"))


_xvfb_processes = []


def _start_xvfb():
    """Starts Xvfb on a display it picks itself (-displayfd); returns (":N", (pid, start time))."""
    if not shutil.which("Xvfb"):
        raise HarnessError("Xvfb not found; run scripts/setup")
    read_fd, write_fd = os.pipe()
    log = open(_work_dir() / "xvfb.log", "ab")
    try:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)
    finally:
        os.close(write_fd)
        log.close()
    number = b""
    deadline = time.monotonic() + 30
    try:
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_fd], [], [], remaining)[0]:
                raise HarnessError("Xvfb did not report its display")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise HarnessError("Xvfb ended at start, see e2e-work/xvfb.log")
            number += chunk
    except BaseException:
        proc.kill()
        proc.wait()
        raise
    finally:
        os.close(read_fd)
    _xvfb_processes.append(proc)  # keeps the Popen, which would warn when collected
    return ":" + number.decode().strip(), (proc.pid, _proc_stat(proc.pid)[1])


def _is_process(pid, started):
    stat = _proc_stat(pid)
    return stat is not None and stat[0] != "Z" and stat[1] == started


def _stop_xvfb(pid, started):
    """Ends our Xvfb by its PID, and nothing else that may have that PID by now."""
    if not _is_process(pid, started):
        return
    os.kill(pid, signal.SIGTERM)
    ours = [p for p in _xvfb_processes if p.pid == pid]
    if ours:
        # Started by this process: wait() also reaps it.
        try:
            ours[0].wait(timeout=10)
        except subprocess.TimeoutExpired:
            ours[0].kill()
            ours[0].wait()
    elif not _wait_pid_gone(pid, 10):
        os.kill(pid, signal.SIGKILL)
        _wait_pid_gone(pid, 5)


_shared = None


def session():
    """The session for this test process: the one ``harness.py setup``
    recorded when it is alive, else a new one that ends with this process."""
    global _shared
    if _shared is None:
        for path, what in ((PELNOR_EXE, "Pelnor.exe"), (DRIVER_EXE, "pelnor_driver.exe")):
            if not path.is_file():
                raise HarnessError("%s not built: %s" % (what, path))
        recorded = Session.load()
        if recorded is not None and recorded.alive():
            recorded.owns_wineserver = False  # setup started it, cleanup ends it
            recorded._start_wineserver_if_needed()
            if recorded.owns_wineserver:
                # It had gone, and the desktop holder with it; this process
                # restarted it and so ends both.
                recorded.hold_desktop()
                atexit.register(recorded.stop)
            elif not (recorded.desktop_holder and _is_process(*recorded.desktop_holder)):
                recorded.hold_desktop()
                atexit.register(recorded.release_desktop)
            _shared = recorded
        else:
            _shared = Session.start()
            atexit.register(_shared.stop)
    return _shared


def main(argv):
    if argv[1:] == ["setup"]:
        BUILD.mkdir(parents=True, exist_ok=True)
        old = Session.load()
        if old is not None:
            _log("stopping what an earlier run left: %s" % STATE_FILE)
            old.stop()
            STATE_FILE.unlink()
        s = Session.start()
        s.save()
        _log("display %s, prefix %s" % (s.display, s.prefix))
        return 0
    if argv[1:] == ["cleanup"]:
        s = Session.load()
        if s is None:
            _log("nothing recorded to clean up")
            return 0
        s.stop()
        STATE_FILE.unlink()
        return 0
    if len(argv) > 2 and argv[1] == "wine":
        # A Windows program run to its end in the session, with its output
        # and exit status passed on.
        result = session().run_wine(argv[2:], timeout=600)
        sys.stdout.write(result.stdout)
        sys.stderr.write(result.stderr)
        return result.returncode
    print("usage: harness.py setup|cleanup|wine PROGRAM [ARGUMENT...]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
