"""64-bit components, registered by the real Pelnor.exe under Wine + Xvfb: in
the shared 64-bit prefix each build goes to the system folder of its bitness
and is registered by the server of that bitness; in a 32-bit Windows (a
second prefix, WINEARCH=win32, made once under the build folder) a 64-bit
component is refused.

The 64-bit system folder is the prefix's drive_c/windows/system32; the 32-bit
one, where a 32-bit program's system32 leads, is drive_c/windows/syswow64.
Under Wine both registry views share HKCU\\Software\\Classes\\CLSID, so the
fixture components record which server loaded them: the value
"Registered64" or "Registered32" in their CLSID key, holding the path they
were loaded from.

Run alone: python3 -m unittest -v test_64bit (in tests/e2e; see README.md).
"""

import contextlib
import shutil
import unittest

import harness
import test_registration
from test_registration import DONE, FAILED, RegistrationCase, component_files

S = None
# The 32-bit Windows, started for this module and ended after it.
W = None

ONLY_32 = "is a 64-bit component; this Windows runs 32-bit components only"
CODE5 = "its DllRegisterServer reported a failure (exit code 5)"
SYSTEM32 = harness.SYSTEM_DIR_WIN + "\\"


def setUpModule():
    global S, W
    S = harness.session()
    test_registration.S = S
    W = harness.Session.start_beside(S, "win32", "win32")


def tearDownModule():
    if W is not None:
        W.stop()


@contextlib.contextmanager
def in_session(session):
    """The shared registration helpers, on another session while it lasts."""
    test_registration.S = session
    try:
        yield
    finally:
        test_registration.S = S


class WideCase(RegistrationCase):
    def components(self, *stems):
        names = super().components(*stems)
        for name in names:
            self.addCleanup(self.forget_wide, name)
        return names

    def forget_wide(self, name):
        target = S.wide_system_dir / name
        if target.exists():
            target.unlink()

    def forget_in(self, session, name):
        session.reg_delete("HKCU\\Software\\Classes\\" + harness.fixture_progid(name))
        session.reg_delete("HKCU\\Software\\Classes\\CLSID\\" + harness.fixture_clsid(name))
        target = session.system_dir / name
        if target.exists():
            target.unlink()

    def recorded(self, session, name):
        """The fixture's record of the servers that registered it: {"32": path,
        "64": path} as far as each did."""
        key = session.reg_query("HKCU\\Software\\Classes\\CLSID\\" + harness.fixture_clsid(name))
        if key is None:
            return {}
        return {bits: key.values["Registered" + bits].lower() for bits in ("32", "64")
                if "Registered" + bits in key.values}

    def assert_holds(self, folder, name, source):
        """The folder holds `source`'s bytes under `name`, or nothing (None)."""
        if source is None:
            self.assertFalse((folder / name).exists(), "%s is in %s" % (name, folder))
        else:
            self.assert_same_bytes(folder / name, source)


class Wide64Test(WideCase):
    def test_a_64_bit_component_goes_to_the_64_bit_folder_and_its_server(self):
        (name,) = self.components("wide alone")
        wide = harness.fixture_path("wide64")
        with S.app_folder(component_files({name: wide})) as folder:
            run = self.register(folder)

        self.assertEqual(run.during, [(name + DONE, True)])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        self.assert_holds(S.wide_system_dir, name, wide)
        self.assert_holds(S.system_dir, name, None)
        # Loaded by a 64-bit server, from the 64-bit folder as it sees it.
        self.assertEqual(self.recorded(S, name), {"64": (SYSTEM32 + name).lower()})

    def test_both_builds_are_registered_each_in_its_own_folder(self):
        (name,) = self.components("both builds")
        good, wide = harness.fixture_path("good"), harness.fixture_path("wide64")
        files = component_files({name: good})
        files["OCX\\x64\\" + name] = wide
        with S.app_folder(files) as folder:
            run = self.register(folder)

        # The list is still the one of Pelnor's folder.
        self.assertEqual(run.before, [(name, True)])
        self.assertEqual(run.during, [(name + DONE, True)])
        self.assert_success_box(run)
        self.assertEqual(run.status, 0)
        self.assert_holds(S.system_dir, name, good)
        self.assert_holds(S.wide_system_dir, name, wide)
        self.assertEqual(self.recorded(S, name), {"32": (SYSTEM32 + name).lower(), "64": (SYSTEM32 + name).lower()})

    def test_a_failing_64_bit_build_is_named_and_only_its_copy_is_taken_back(self):
        fresh, present = self.components("a fresh failing", "b present failing")
        good, failing = harness.fixture_path("good"), harness.fixture_path("wide64_failing")
        # Already in the 64-bit folder: left as it is, and given to the server.
        shutil.copyfile(failing, S.wide_system_dir / present)
        files = component_files({fresh: good, present: good})
        files["OCX\\x64\\" + fresh] = failing
        files["OCX\\x64\\" + present] = harness.fixture_path("wide64")
        temporary_before = {p.name for p in S.wide_system_dir.iterdir() if p.name.lower().startswith("pel")}
        with S.app_folder(files) as folder:
            run = self.register(folder, screenshot=S.work_dir / "screenshots" / "64bit-failing-build.png")

        self.assertEqual((run.box["title"], run.box["icon"]), ("Pelnor", "exclamation"), run.box)
        self.assertEqual(run.box["text"].split("\n"), [
            "2 of 2 selected OCX Components could not be registered:",
            fresh + " (64-bit build): " + CODE5,
            present + " (64-bit build): " + CODE5])
        self.assertEqual(run.texts(), [fresh + FAILED, present + FAILED])
        self.assertEqual(run.status, 1)
        # The 32-bit builds registered and stay; the failed 64-bit copy is
        # gone, the file that was there is untouched.
        self.assert_holds(S.system_dir, fresh, good)
        self.assert_holds(S.system_dir, present, good)
        self.assert_holds(S.wide_system_dir, fresh, None)
        self.assert_holds(S.wide_system_dir, present, failing)
        self.assertEqual(self.recorded(S, fresh), {"32": (SYSTEM32 + fresh).lower()})
        self.assertEqual({p.name for p in S.wide_system_dir.iterdir() if p.name.lower().startswith("pel")},
                         temporary_before)

    def test_in_32_bit_windows_a_64_bit_component_is_refused_and_nothing_copied(self):
        wide, both = self.components("a wide", "b both")
        good, wide64 = harness.fixture_path("good"), harness.fixture_path("wide64")
        files = component_files({wide: wide64, both: good})
        files["OCX\\x64\\" + both] = wide64
        for name in (wide, both):
            self.addCleanup(self.forget_in, W, name)
        with in_session(W), W.app_folder(files) as folder:
            run = self.register(folder)

        self.assertEqual(run.box["text"].split("\n"), [
            "1 of 2 selected OCX Components could not be registered:",
            wide + ": " + ONLY_32])
        # OCX\x64\ is not looked at: the 32-bit build alone counts.
        self.assertEqual(run.texts(), [wide + FAILED, both + DONE])
        self.assertEqual(run.status, 1)
        self.assert_holds(W.system_dir, wide, None)
        self.assert_holds(W.system_dir, both, good)
        self.assertEqual(self.recorded(W, both), {"32": (SYSTEM32 + both).lower()})
        self.assertFalse((W.prefix / "drive_c" / "windows" / "syswow64").exists())


if __name__ == "__main__":
    unittest.main()
