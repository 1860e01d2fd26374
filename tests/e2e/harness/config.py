"""Where the built programs are, the names of Pelnor's windows, and the small
process helpers that every other module of the harness shares."""

import os
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get("PELNOR_E2E_BUILD", REPO / "build" / "win32"))
PELNOR_EXE = Path(os.environ.get("PELNOR_EXE", BUILD / "Pelnor.exe"))
DRIVER_EXE = Path(os.environ.get("PELNOR_DRIVER", BUILD / "tests" / "e2e" / "pelnor_driver.exe"))
FIXTURES = Path(os.environ.get("PELNOR_FIXTURES", BUILD / "tests" / "fixtures"))
SHORT_BOUND_EXE = Path(os.environ.get("PELNOR_SHORT_BOUND_EXE", BUILD / "tests" / "e2e" / "short-bound" / "Pelnor.exe"))
SHORT_BOUND_SECONDS = int(os.environ.get("PELNOR_SHORT_BOUND_SECONDS", "4"))
# Each group of test modules that runs side by side with others has a session
# of its own: its prefix, its record and its work folder carry the group's name.
GROUP = os.environ.get("PELNOR_E2E_GROUP", "")
_SUFFIX = "-" + GROUP if GROUP else ""
STATE_FILE = Path(os.environ.get("PELNOR_E2E_STATE", BUILD / ("e2e-state%s.json" % _SUFFIX)))
PREFIX = Path(os.environ.get("PELNOR_E2E_PREFIX", BUILD / ("e2e-prefix%s" % _SUFFIX)))
WORK_DIR = Path(os.environ.get("PELNOR_E2E_WORK", BUILD / ("e2e-work%s" % _SUFFIX)))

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


class HarnessError(Exception):
    """Something the harness itself could not do (start Xvfb, boot the prefix, ...)."""


def work_dir():
    """Logs and scratch files of the session's runs, in the build folder."""
    WORK_DIR.mkdir(parents=True, exist_ok=True)
    return WORK_DIR


def log(text):
    print("[harness] " + text, file=sys.stderr, flush=True)


def proc_stat(pid):
    """(state, start time) from /proc/<pid>/stat, or None when there is no such process."""
    try:
        text = Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], fields[19]


def pid_alive(pid):
    """True for a running process; a zombie that nobody reaps counts as gone."""
    stat = proc_stat(pid)
    return stat is not None and stat[0] != "Z"


def is_process(pid, started):
    """True while the process that had this start time still runs under its PID."""
    stat = proc_stat(pid)
    return stat is not None and stat[0] != "Z" and stat[1] == started


def wait_pid_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while pid_alive(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def windows_path(path):
    """The Windows path of any Unix path, on drive Z:, which Wine maps to "/"."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")
