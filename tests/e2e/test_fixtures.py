"""The fixture components and the planted regsvr32.exe behave as the other
end-to-end tests assume, under Wine's real regsvr32.exe.

Exit codes of Wine 8's regsvr32 /s, measured with these fixtures and asserted
below (Windows uses the same values: 3 load, 4 entry point, 5 registration):

    good component                                   0
    DllRegisterServer returns E_FAIL                 5
    no DllRegisterServer export                      4
    not a PE file                                    3
    missing file                                     3
    quoted path with a blank                         0
    unquoted path with a blank                       3  (two arguments)
"""

import unittest

import harness
from harness import REGSVR32_WIN

S = None


def setUpModule():
    global S
    S = harness.session()


class FixtureComponentTest(unittest.TestCase):
    def assert_registered(self, name, win_path):
        progid = harness.fixture_progid(name)
        clsid = harness.fixture_clsid(name)
        key = S.reg_query("HKCU\\Software\\Classes\\" + progid + "\\CLSID")
        self.assertIsNotNone(key, progid)
        self.assertEqual(key.values[""], clsid)
        server = S.reg_query("HKCU\\Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32")
        self.assertIsNotNone(server, clsid)
        self.assertEqual(server.values[""], win_path)
        self.assertEqual(server.values["ThreadingModel"], "Apartment")

    def assert_not_registered(self, name):
        self.assertIsNone(S.reg_query("HKCU\\Software\\Classes\\" + harness.fixture_progid(name)))
        self.assertIsNone(S.reg_query("HKCU\\Software\\Classes\\CLSID\\" + harness.fixture_clsid(name)))

    def test_regsvr32_exit_codes_and_keys(self):
        good = harness.fixture_path("good")
        cases = [
            # (what, file to place or None, its folder, quoted, exit code)
            ("good component", good, "", True, 0),
            ("DllRegisterServer fails", harness.fixture_path("failing"), "", True, 5),
            ("no DllRegisterServer", harness.fixture_path("noexport"), "", True, 4),
            ("not a PE file", b"plain text, not a program", "", True, 3),
            ("missing file", None, "", True, 3),
            ("quoted path with a blank", good, "with blank", True, 0),
            ("unquoted path with a blank", good, "with blank", False, 3),
        ]
        with S.app_folder(exe_name=None) as folder:
            for what, content, sub, quoted, expected in cases:
                with self.subTest(what):
                    name = harness.unique_name("fixture")
                    relative = (sub + "\\" if sub else "") + name
                    if content is not None:
                        folder.add(relative, content)
                    path = folder.win(relative)
                    argument = '"%s"' % path if quoted else path
                    code = S.driver.run_command_line('"%s" /s %s' % (REGSVR32_WIN, argument))
                    self.assertEqual(code, expected)
                    if expected == 0:
                        self.assert_registered(name, path)
                        self.assertEqual(S.driver.run_command_line('"%s" /s /u "%s"' % (REGSVR32_WIN, path)), 0)
                    self.assert_not_registered(name)

    def test_one_binary_registers_a_class_per_file_name(self):
        names = [harness.unique_name("first"), harness.unique_name("second")]
        with S.app_folder({n: harness.fixture_path("good") for n in names}, exe_name=None) as folder:
            for n in names:
                self.assertEqual(S.driver.run_command_line('"%s" /s "%s"' % (REGSVR32_WIN, folder.win(n))), 0)
            try:
                for n in names:
                    self.assert_registered(n, folder.win(n))
                self.assertNotEqual(harness.fixture_clsid(names[0]), harness.fixture_clsid(names[1]))
            finally:
                for n in names:
                    S.driver.run_command_line('"%s" /s /u "%s"' % (REGSVR32_WIN, folder.win(n)))

    def test_the_record_tells_which_server_registered(self):
        # Under Wine both registry views share the CLSID key, so only the
        # fixture's own record can tell the server's bitness.
        cases = [
            ("32-bit", harness.fixture_path("good"), REGSVR32_WIN, "Registered32"),
            ("64-bit", harness.fixture_path("wide64"), "C:\\windows\\Sysnative\\regsvr32.exe", "Registered64"),
        ]
        with S.app_folder(exe_name=None) as folder:
            for what, fixture, server, value in cases:
                with self.subTest(what):
                    name = harness.unique_name("record")
                    folder.add(name, fixture)
                    self.assertEqual(S.driver.run_command_line('"%s" /s "%s"' % (server, folder.win(name))), 0)
                    try:
                        key = S.reg_query("HKCU\\Software\\Classes\\CLSID\\" + harness.fixture_clsid(name))
                        self.assertIsNotNone(key)
                        recorded = {n: v for n, v in key.values.items() if n.startswith("Registered")}
                        self.assertEqual(recorded, {value: folder.win(name)})
                    finally:
                        S.driver.run_command_line('"%s" /s /u "%s"' % (server, folder.win(name)))
                    self.assert_not_registered(name)


class FakeRegsvr32Test(unittest.TestCase):
    def test_leaves_marker_with_its_command_line(self):
        with S.app_folder({"regsvr32.exe": harness.fake_regsvr32_path()}, exe_name=None) as folder:
            marker = folder.path / "regsvr32-ran.txt"
            self.assertFalse(marker.exists())
            code = S.driver.run_command_line('"%s" /s "C:\\some where\\x.ocx"' % folder.win("regsvr32.exe"))
            self.assertEqual(code, 0)
            self.assertIn('/s "C:\\some where\\x.ocx"', marker.read_bytes().decode("utf-16-le"))


if __name__ == "__main__":
    unittest.main()
