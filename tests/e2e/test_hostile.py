"""Hostile component files and names under Wine + Xvfb, with the real
Pelnor.exe: import and export tables built to cost time and memory that grow
with the square of their size, names that Windows takes for one file, names
that would reach a file outside the system folder or act as a wildcard, and
a writer that puts its own file in place of Pelnor's fresh copy.

Each case first shows that its trap is set: the name is listed as it is, the
file it would reach is there.

Run alone: python3 -m unittest -v test_hostile (in tests/e2e; see README.md).
"""

import os
import re
import stat
import struct
import threading
import time
import unittest

import harness
import test_registration
from harness import COMMAND1, FRM_PELNOR
from test_registration import DONE, FAILED, RegistrationCase, component_files

S = None

TOO_LARGE = "has import or export tables too large to be read"
# An image of this size whose table entries all share one name as long as
# half of it: read naively, 3.4 GB of import names or minutes of compares.
HOSTILE_SIZE = 1 << 20
# The closing message of a run over the hostile export table comes within
# this; the naive reader kept Pelnor busy for minutes.
PROMPT_MS = 20000


def setUpModule():
    global S
    S = harness.session()
    test_registration.S = S


def hostile_image(table, size=HOSTILE_SIZE):
    """An i386 DLL image of ``size`` bytes with one section: a name as long
    as half the file, then an import table ("imports") or export table
    ("exports") whose entries all point at that name."""
    section_rva, section_offset = 0x1000, 0x200
    name_length = size // 2
    body = bytearray(size - section_offset)
    body[:name_length] = b"a" * name_length  # its NUL follows
    table_at = (name_length + 1 + 3) & ~3
    rva = lambda offset: section_rva + offset
    directory = [(0, 0)] * 16
    if table == "imports":
        count = (len(body) - table_at) // 20 - 2
        thunk = table_at + 20 * (count + 1)
        for i in range(count):
            struct.pack_into("<5I", body, table_at + 20 * i, 0, 0, 0, rva(0), rva(thunk))
        directory[1] = (rva(table_at), 20 * (count + 1))
    else:
        count = (len(body) - table_at - 40) // 4
        names = table_at + 40
        struct.pack_into("<10I", body, table_at, 0, 0, 0, 0, 1, count, count, rva(names), rva(names), rva(names))
        struct.pack_into("<%dI" % count, body, names, *([rva(0)] * count))
        directory[0] = (rva(table_at), 40)

    headers = bytearray(section_offset)
    headers[0:2] = b"MZ"
    struct.pack_into("<I", headers, 0x3C, 0x40)
    headers[0x40:0x44] = b"PE\0\0"
    # COFF: i386, one section, a PE32 optional header, a DLL.
    struct.pack_into("<HHIIIHH", headers, 0x44, 0x014C, 1, 0, 0, 0, 224, 0x2102)
    optional = 0x58
    struct.pack_into("<H", headers, optional, 0x010B)
    struct.pack_into("<I", headers, optional + 92, 16)
    for i, (at, length) in enumerate(directory):
        struct.pack_into("<II", headers, optional + 96 + 8 * i, at, length)
    struct.pack_into("<8sIIII", headers, optional + 224, b".rdata", len(body), section_rva, len(body), section_offset)
    return bytes(headers + body)


class HostileTest(RegistrationCase):
    def run_pelnor(self, folder, during_run=None, timeout_ms=test_registration.RUN_TIMEOUT_MS):
        """As ``register``, but gives the time from the click to the closing box."""
        with S.start_pelnor(folder) as app:
            hwnd = S.driver.wait_window(cls=FRM_PELNOR)["hwnd"]
            before = harness.list_entries(S.driver.dump(hwnd))
            clicked = time.monotonic()
            S.driver.click(hwnd, COMMAND1)
            if during_run:
                during_run(hwnd, app)
            box = S.driver.msgbox(press="none", title="Pelnor", timeout_ms=timeout_ms)
            took = time.monotonic() - clicked
            dump = S.driver.dump(hwnd)
            run = test_registration.Run(before, box, harness.list_entries(dump), dump, None)
            S.driver.msgbox(press="ok", title="Pelnor")
            S.driver.wait_gone(hwnd, timeout_ms=5000)
            run.status = app.wait(timeout=15)
        return run, took

    def assert_warning(self, run, count, selected, lines):
        self.assertEqual(run.box["icon"], "exclamation")
        self.assertEqual(run.box["text"].split("\n"),
                         ["%d of %d selected OCX Components could not be registered:" % (count, selected)] + lines)
        self.assertEqual(run.status, 1)

    def test_hostile_import_table_fails_alone_between_a_failing_and_a_good_component(self):
        failing, hostile, good = self.components("a_failing", "b_hostile", "c_good")
        with S.app_folder(component_files({failing: harness.fixture_path("failing"), hostile: hostile_image("imports"),
                                           good: harness.fixture_path("good")})) as folder:
            run, _ = self.run_pelnor(folder)

        self.assertEqual(run.texts(), [failing + FAILED, hostile + FAILED, good + DONE])
        self.assert_warning(run, 2, 3, [failing + ": its DllRegisterServer reported a failure (exit code 5)",
                                        hostile + ": " + TOO_LARGE])
        self.assert_registered(good)
        self.assert_system_folder({failing: None, hostile: None, good: harness.fixture_path("good")})

    def test_hostile_export_table_gets_the_closing_message_within_seconds(self):
        hostile, good = self.components("a_hostile", "b_good")
        with S.app_folder(component_files({hostile: hostile_image("exports"),
                                           good: harness.fixture_path("good")})) as folder:
            run, took = self.run_pelnor(folder, timeout_ms=PROMPT_MS)

        self.assertLess(took * 1000, PROMPT_MS)
        self.assertEqual(run.texts(), [hostile + FAILED, good + DONE])
        self.assert_warning(run, 1, 2, [hostile + ": " + TOO_LARGE])
        self.assert_system_folder({hostile: None, good: harness.fixture_path("good")})

    def test_twin_names_of_two_versions_register_the_first_alone(self):
        (lower,) = self.components("twin")
        upper = lower.upper()
        self.addCleanup(self.forget, upper)
        sources = {lower: harness.fixture_path("version1"), upper: harness.fixture_path("version2")}
        with S.app_folder(component_files(sources)) as folder:
            run, _ = self.run_pelnor(folder)

        # Both are listed, in either order; the first is registered, from its
        # own source, and the second gets nothing.
        first, second = [text for text, _ in run.before]
        self.assertEqual({first, second}, {lower, upper})
        self.assertEqual(run.texts(), [first + DONE, second + FAILED])
        self.assert_warning(run, 1, 2, [second + ": differs from " + first +
                                        " only in letter case, and Windows takes the two for one file"])
        self.assert_same_bytes(self.system_file(first), sources[first])
        self.assertFalse(self.system_file(second).exists())
        self.assert_registered(first)

    def test_name_climbing_out_of_the_system_folder_registers_nothing_there(self):
        # C:\windows\system32\x\..\..\..\<name> is C:\<name>, where a good
        # component lies.
        (target,) = self.components("outside")
        listed = "x\\..\\..\\..\\" + target
        outside = S.prefix / "drive_c" / target
        outside.write_bytes(harness.fixture_path("good").read_bytes())
        self.addCleanup(outside.unlink)
        (good,) = self.components("good")
        with S.app_folder(component_files({good: harness.fixture_path("good")})) as folder:
            # Unix names, the backslashes in them as they are.
            for place in (folder.path, folder.path / "OCX"):
                place.mkdir(exist_ok=True)
                (place / listed).write_bytes(harness.fixture_path("good").read_bytes())
            run, _ = self.run_pelnor(folder)

        self.assertEqual([text for text, _ in run.before], sorted([listed, good], key=str.lower))
        self.assertIn((listed + FAILED, True), run.during)
        self.assertIn((good + DONE, True), run.during)
        self.assert_warning(run, 1, 2, [listed + ": its name holds \"\\\", which Windows does not allow in a file name"])
        self.assert_not_registered(target)
        self.assert_registered(good)

    def test_name_with_a_star_leaves_the_system_folders_other_file_alone(self):
        (other,) = self.components("other")
        starred = "*" + other[len("other"):]
        self.system_file(other).write_bytes(harness.fixture_path("good").read_bytes())
        with S.app_folder(component_files({starred: harness.fixture_path("good")})) as folder:
            run, _ = self.run_pelnor(folder)

        self.assertEqual([text for text, _ in run.before], [starred])
        self.assertEqual(run.texts(), [starred + FAILED])
        self.assertEqual(run.box["text"].split("\n"),
                         ["1 of 1 selected OCX Components could not be registered:",
                          starred + ": its name holds \"*\", which Windows does not allow in a file name"])
        self.assert_same_bytes(self.system_file(other), harness.fixture_path("good"))
        self.assert_not_registered(other)

    def test_take_back_leaves_a_file_that_took_the_copys_place(self):
        # As soon as Pelnor's fresh copy is there, a writer renames its own
        # read-only file over it; the server sleeps, then fails.
        (racing,) = self.components("sleep3000_racing")
        copy = self.system_file(racing)
        theirs = b"MZ theirs, not Pelnor's"
        replaced = threading.Event()

        def replace(hwnd, app):
            deadline = time.monotonic() + 20
            while not copy.exists() and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertTrue(copy.exists(), "the copy never appeared")
            staged = copy.with_name(racing + ".theirs")
            staged.write_bytes(theirs)
            os.chmod(staged, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
            os.replace(staged, copy)
            replaced.set()

        self.addCleanup(lambda: copy.exists() and (os.chmod(copy, 0o644), copy.unlink()))
        before = self.temporary_files()
        with S.app_folder(component_files({racing: harness.fixture_path("slowfailing")})) as folder:
            run, _ = self.run_pelnor(folder, during_run=replace)

        self.assertTrue(replaced.is_set())
        self.assertEqual(run.texts(), [racing + FAILED])
        # The server fails on either file: on Pelnor's copy after its sleep,
        # or at once on the writer's, which it cannot load.
        heading, line = run.box["text"].split("\n")
        self.assertEqual(heading, "1 of 1 selected OCX Components could not be registered:")
        self.assertRegex(line, r"^%s: (its DllRegisterServer reported a failure \(exit code 5\)|is not a Windows "
                               r"component file); its copy could not be removed from the system folder: another "
                               r"file has taken its place, which stays$" % re.escape(racing))
        self.assertEqual(copy.read_bytes(), theirs)
        self.assertFalse(os.stat(copy).st_mode & stat.S_IWUSR, "the read-only flag was cleared")
        self.assertEqual(self.temporary_files(), before)


if __name__ == "__main__":
    unittest.main()
