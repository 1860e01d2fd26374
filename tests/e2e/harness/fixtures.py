"""The fixtures of a case: the built fixture components with the names and
class ids they register, and a fresh app folder holding Pelnor.exe."""

import os
import shutil
import time
import uuid
from pathlib import Path

from .config import FIXTURES, PELNOR_EXE, HarnessError, log

CASES_DIR_NAME = "pelnor-e2e"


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
            log("kept the app folder of the failed case: %s" % self.path)
        return False


