"""One session: an X display (a private Xvfb), a booted Wine prefix, its
persistent wineserver and Wine's desktop held open. The end-to-end tests and
the benchmark both run in one.

A ctest run records its session in a state file (``harness setup``) and stops
it again (``harness cleanup``); a test module reuses the recorded session
while it lives, and otherwise starts one that ends with its process."""

import atexit
import contextlib
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from .config import BUILD, DRIVER_EXE, PELNOR_EXE, PREFIX, STATE_FILE, WINE_ENV, HarnessError, windows_path
from .config import work_dir as _session_work_dir
from .config import is_process as _is_process, log as _log, proc_stat as _proc_stat, wait_pid_gone as _wait_pid_gone
from .driver import Driver
from .fixtures import CASES_DIR_NAME, AppFolder

BOOT_TIMEOUT = 240
# The desktop holder's own bound, far beyond any run of the tests.
DESKTOP_HOLD_MS = 6 * 3600 * 1000


def chattr(flags, path):
    subprocess.run(["chattr", flags, str(path)], check=True, timeout=30, stdin=subprocess.DEVNULL)


# ------------------------------------------------------- the prefix's wineserver

def _server_folder(prefix):
    """The folder a server of this prefix works in: named after the prefix's
    device and inode, in hexadecimal."""
    st = os.stat(prefix)
    return "server-%x-%x" % (st.st_dev, st.st_ino)


def _lock_files(prefix):
    """The lock files a server of the prefix may hold: upstream Wine keeps its
    folder in /tmp/.wine-UID, Debian's in a random folder (in $TMPDIR or /tmp)
    named in the prefix's file "wineserver"."""
    folder = _server_folder(prefix)
    bases = ["/tmp/.wine-%d" % os.getuid()]
    try:
        named = (Path(prefix) / "wineserver").read_text().strip()
    except OSError:
        named = ""
    if named:
        bases += [os.path.join(os.environ.get("TMPDIR", "/tmp"), named), os.path.join("/tmp", named)]
    return sorted({os.path.join(b, folder, "lock") for b in bases if os.path.isfile(os.path.join(b, folder, "lock"))})


def _lock_owner(path):
    """The PID holding the write lock on the file, from /proc/locks, which names
    the file by major:minor:inode."""
    try:
        st = os.stat(path)
        lines = Path("/proc/locks").read_text().splitlines()
    except OSError:
        return None
    want = "%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino)
    for line in lines:
        fields = line.split()
        if len(fields) > 5 and fields[1] == "POSIX" and fields[3] == "WRITE" and fields[5] == want:
            return int(fields[4])
    return None


def _is_wineserver(pid):
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid)).startswith("wineserver")
    except OSError:
        return False


def _serves(pid, prefix):
    """Whether the wineserver works in the prefix's server folder or keeps the
    prefix folder itself open."""
    try:
        if os.path.basename(os.readlink("/proc/%d/cwd" % pid)) == _server_folder(prefix):
            return True
        real = os.path.realpath(prefix)
        fds = Path("/proc/%d/fd" % pid)
        return any(os.readlink(fd) == real for fd in fds.iterdir())
    except OSError:
        return False


def _pids():
    return [int(p.name) for p in Path("/proc").iterdir() if p.name.isdigit()]


# Set to "process" by the test of the lookup itself, to take the way that is
# used where no lock can be read.
LOOKUP_BY = "lock"


def wineserver_pid(prefix):
    """The PID of the server that serves the prefix now, or None. It is the
    holder of the prefix's lock, as for Wine's own "-k" and "-w"; where no
    lock can be read, the wineserver process that serves the prefix."""
    if not os.path.isdir(prefix):
        return None
    if LOOKUP_BY == "lock":
        for lock in _lock_files(prefix):
            pid = _lock_owner(lock)
            if pid is not None and _is_wineserver(pid):
                return pid
    for pid in _pids():
        if _is_wineserver(pid) and _serves(pid, prefix):
            return pid
    return None


def wait_for_wineserver_pid(prefix, timeout=5):
    """The same, waiting for a server that is starting."""
    deadline = time.monotonic() + timeout
    while True:
        pid = wineserver_pid(prefix)
        if pid is not None or time.monotonic() > deadline:
            return pid
        time.sleep(0.1)


def describe_wineservers(prefix):
    """For a report when the server is not where it should be: who holds the
    prefix's locks, and every wineserver process with its folder."""
    lines = ["  server folder %s" % (_server_folder(prefix) if os.path.isdir(prefix) else "(no prefix)")]
    if os.path.isdir(prefix):
        lines += ["  %s held by %s" % (lock, _lock_owner(lock)) for lock in _lock_files(prefix)]
    for pid in _pids():
        if _is_wineserver(pid):
            try:
                cwd = os.readlink("/proc/%d/cwd" % pid)
            except OSError as e:
                cwd = str(e)
            serves = os.path.isdir(prefix) and _serves(pid, prefix)
            lines.append("  wineserver %d in %s%s" % (pid, cwd, ", serves this prefix" if serves else ""))
    return "\n".join(lines)


# ------------------------------------------------------ the session's processes

def session_pids(prefix):
    """The wineserver and every Wine program of the prefix, known by the prefix
    in their environment."""
    want = b"WINEPREFIX=" + os.fsencode(str(prefix))
    found = []
    for pid in _pids():
        try:
            if "wine" not in os.readlink("/proc/%d/exe" % pid):
                continue
            if want in Path("/proc/%d/environ" % pid).read_bytes().split(b"\0"):
                found.append(pid)
        except OSError:
            continue
    server = wineserver_pid(prefix)
    if server is not None and server not in found:
        found.append(server)
    return found


def desktop_pid(prefix):
    """The program that draws the prefix's desktop, or None while there is none."""
    for pid in session_pids(prefix):
        try:
            cmdline = Path("/proc/%d/cmdline" % pid).read_bytes().replace(b"\0", b" ").lower()
        except OSError:
            continue
        if b"explorer.exe /desktop" in cmdline:
            return pid
    return None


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
        self.work_dir = Path(work_dir) if work_dir else _session_work_dir()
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
        session = cls(other.display, BUILD / ("e2e-prefix-" + name), arch=arch, work_dir=_session_work_dir() / name)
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
        prefix = PREFIX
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
            chattr("-i", session.system_dir)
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
        chattr("+i", self.system_dir)
        try:
            yield
        finally:
            chattr("-i", self.system_dir)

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
        if fresh:
            # Made with a server of its own, which is let end with every
            # program of the making: the services that a new prefix starts
            # would otherwise start again later, on every CPU, while the
            # benchmark has the session on one.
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
            try:
                subprocess.run(["wineserver", "-w"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=self.env(), timeout=BOOT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.kill_wineserver()
            _log("prefix ready after %.1f s" % (time.monotonic() - started))
        self.hold_wineserver()
        ready.touch()

    def wineserver_running(self):
        """True when a wineserver serves this prefix."""
        return wineserver_pid(self.prefix) is not None

    def _start_wineserver_if_needed(self):
        """Makes sure a server serves the prefix: the one that runs, or else a
        persistent one of this session's own."""
        if self.wineserver_running():
            return
        self.hold_wineserver()

    def hold_wineserver(self):
        """Starts a persistent server for the prefix, so that no program pays for
        a server's start and none ends between two cases. While another server
        of the prefix runs the start fails; such a server usually ends by
        itself a few seconds after its last program (a prefix's creation
        leaves one), so the start waits for it and is tried again. One that
        does not end (persistent itself, or serving programs left running by
        a killed run) is ended, with its programs."""
        env = self.env()
        log_path = self.work_dir / "wineserver.log"

        def start():
            # It daemonises, and its output goes to a file, never to our pipes.
            with open(log_path, "ab") as out:
                return subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                      env=env, timeout=30, start_new_session=True).returncode == 0

        def wait_for_end():
            try:
                subprocess.run(["wineserver", "-w"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env, timeout=10)
            except subprocess.TimeoutExpired:
                pass

        started = False
        for _ in range(3):
            if start():
                started = True
                break
            wait_for_end()
        if not started:
            self.kill_wineserver()
            started = start()
        pid = wait_for_wineserver_pid(self.prefix) if started else None
        if pid is None:
            raise HarnessError("no wineserver of this session's own started for %s, see %s\n%s"
                               % (self.prefix, log_path, describe_wineservers(self.prefix)))
        self.owns_wineserver = True
        return pid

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
        """The session recorded by ``harness setup``, or None."""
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
    log = open(_session_work_dir() / "xvfb.log", "ab")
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
    """The session for this test process: the one ``harness setup``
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
