#!/usr/bin/env python3
"""Checks the resources of a built Pelnor.exe: every type, name and language in
wrestool's listing, the icon images and their directory, the cursor, the
globe, the manifest and the whole version block. Prints each difference and
exits 1 when there is one.

Usage: check_resources.py PATH/TO/Pelnor.exe

What is expected is kept in the tables below (RESOURCES, MANIFEST_RULES,
VERSION_STRINGS, ...); a new resource or manifest setting is a new row.
"""

import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# (type, name, language, what): every resource there must be, each in that
# language only.
RESOURCES = [
    (14, 1, 0, "application icon group"),
    (3, 30001, 0, "application icon image 30001"),
    (3, 30002, 0, "application icon image 30002"),
    (3, 30003, 0, "application icon image 30003"),
    (3, 30004, 0, "application icon image 30004"),
    (12, 101, 0, "hand cursor"),
    (14, 102, 0, "globe"),
    (24, 1, 1033, "manifest"),
    (16, 1, 1031, "version block"),
]
# Types of which there must be exactly one resource.
SINGLE = {24: "manifest", 16: "version block"}

# The application icon: (size, bits per pixel) of each image, in order, and
# the image IDs the group must name.
APP_ICON_IMAGES = [(32, 24), (16, 24), (32, 32), (16, 32)]
APP_ICON_IDS = [30001, 30002, 30003, 30004]
GLOBE_IMAGES = [(16, 8)]

# The manifest, namespaces left out: (path of elements from the root, the
# attributes the element must have). The first assemblyIdentity is the
# program's own.
MANIFEST_ROOT_ATTRIBUTES = {"manifestVersion": "1.0"}
MANIFEST_RULES = [
    ("assemblyIdentity", {"type": "win32", "processorArchitecture": "*", "version": "6.0.0.0", "name": "Company"}),
    ("dependency/dependentAssembly/assemblyIdentity",
     {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
      "processorArchitecture": "*", "language": "*", "publicKeyToken": "6595b64144ccf1df"}),
    ("trustInfo/security/requestedPrivileges/requestedExecutionLevel", {"level": "asInvoker", "uiAccess": "false"}),
]
# (path of elements from the root, the text the element must hold, blanks
# around it aside): system DPI awareness, in the old setting and the newer.
MANIFEST_TEXTS = [
    ("application/windowsSettings/dpiAware", "true"),
    ("application/windowsSettings/dpiAwareness", "system"),
]
# Elements that must be in this namespace.
MANIFEST_NAMESPACES = {
    "trustInfo": "urn:schemas-microsoft-com:asm.v3",
    "application": "urn:schemas-microsoft-com:asm.v3",
    "dpiAware": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "dpiAwareness": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}

VERSION_FIXED = [
    # (what, offset in VS_FIXEDFILEINFO, value)
    ("fixed part signature", 0, 0xFEEF04BD),
    ("file version 1.1", 8, 0x00010001),
    ("file version .0.0", 12, 0),
    ("product version 1.1", 16, 0x00010001),
    ("product version .0.0", 20, 0),
    ("file flags mask", 24, 0),
    ("file flags", 28, 0),
    ("file OS (VOS__WINDOWS32)", 32, 4),
    ("file type (VFT_APP)", 36, 1),
]
VERSION_TABLE = "040704B0"
VERSION_TRANSLATION = [0x0407, 0x04B0]
# In this order; None: any text that is not empty (values we chose ourselves).
VERSION_STRINGS = [
    ("CompanyName", None),
    ("FileDescription", "Pelnor"),
    ("LegalCopyright", None),
    ("ProductName", "Pelnor"),
    ("FileVersion", "1.01"),
    ("ProductVersion", "1.01"),
    ("InternalName", "Pelnor"),
    ("OriginalFilename", "Pelnor.exe"),
]


class Checker:
    def __init__(self, exe):
        self.exe = exe
        self.failures = []

    def fail(self, text):
        print("FAIL: " + text, file=sys.stderr)
        self.failures.append(text)

    def expect(self, what, found, expected):
        if found != expected:
            self.fail("%s: expected %s, found %s" % (what, expected, found))

    # --- wrestool ----------------------------------------------------------

    def listing(self):
        result = subprocess.run(["wrestool", "-l", self.exe], capture_output=True, text=True)
        entries = []
        for line in result.stdout.splitlines():
            match = re.match(r"--type=(\d+) --name=(\d+) --language=(\d+) .*size=(\d+)\]", line)
            if match:
                entries.append(tuple(int(g) for g in match.groups()))
        return entries, result.stderr.strip()

    def raw(self, type_, name):
        """The resource's bytes, or None when it cannot be extracted."""
        result = subprocess.run(["wrestool", "-x", "--raw", "-t", str(type_), "-n", str(name), self.exe],
                                capture_output=True)
        return result.stdout if result.returncode == 0 and result.stdout else None

    # --- the listing -------------------------------------------------------------

    def check_listing(self, entries):
        for type_, name, language, what in RESOURCES:
            found = [e[2] for e in entries if e[0] == type_ and e[1] == name]
            if found != [language]:
                self.fail("%s: expected type %d, name %d in language %d only; found languages: %s"
                          % (what, type_, name, language, " ".join(map(str, found)) or "none"))
        for type_, what in SINGLE.items():
            count = sum(1 for e in entries if e[0] == type_)
            if count != 1:
                self.fail("expected one %s, found %d" % (what, count))

    # --- images ------------------------------------------------------------------

    def check_bitmap(self, what, data, offset, size, bits):
        """An icon or cursor image's BITMAPINFOHEADER; its height counts the
        colour rows and the mask rows."""
        if len(data) < offset + 16:
            self.fail("%s: too short for a bitmap header" % what)
            return
        header, width, height, planes, bpp = struct.unpack_from("<IiiHH", data, offset)
        self.expect(what + " header size", header, 40)
        self.expect(what + " width", width, size)
        self.expect(what + " height (colour and mask)", height, size * 2)
        self.expect(what + " planes", planes, 1)
        self.expect(what + " bits per pixel", bpp, bits)

    def check_icon_group(self, what, name, images, sizes):
        """Checks the group's entries; gives the image IDs they name."""
        data = self.raw(14, name)
        if data is None or len(data) < 6 + 14 * len(images):
            self.fail("%s: icon group %d missing or short" % (what, name))
            return []
        _, kind, count = struct.unpack_from("<HHH", data, 0)
        self.expect(what + " directory type", kind, 1)
        self.expect(what + " image count", count, len(images))
        ids = []
        for i, (size, bits) in enumerate(images):
            width, height, colours, _, planes, bpp, length, image_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
            self.expect("%s entry %d width" % (what, i), width, size)
            self.expect("%s entry %d height" % (what, i), height, size)
            self.expect("%s entry %d colour count" % (what, i), colours, 0)
            self.expect("%s entry %d planes" % (what, i), planes, 1)
            self.expect("%s entry %d bits per pixel" % (what, i), bpp, bits)
            self.expect("%s entry %d size in bytes" % (what, i), length, sizes.get((3, image_id)))
            ids.append(image_id)
        return ids

    def check_icon_image(self, what, image_id, size, bits):
        data = self.raw(3, image_id)
        if data is None:
            self.fail("%s: icon image %d missing" % (what, image_id))
            return None
        self.check_bitmap(what, data, 0, size, bits)
        return data

    def check_alpha(self, what, data, size):
        """A 32-bit image has its own alpha: some pixels fully transparent, some opaque."""
        alphas = sorted(set(data[40 + 3:40 + size * size * 4:4]))
        if not alphas or alphas[0] != 0 or alphas[-1] != 255:
            self.fail("%s: expected an alpha channel from 0 to 255, found the values: %s"
                      % (what, " ".join(map(str, alphas))))

    def check_icons(self, sizes):
        ids = self.check_icon_group("application icon", 1, APP_ICON_IMAGES, sizes)
        if ids and ids != APP_ICON_IDS:
            self.fail("application icon: expected the images %s in that order, found: %s"
                      % (" ".join(map(str, APP_ICON_IDS)), " ".join(map(str, ids))))
        for image_id, (size, bits) in zip(APP_ICON_IDS, APP_ICON_IMAGES):
            data = self.check_icon_image("application icon %d" % image_id, image_id, size, bits)
            if data is not None and bits == 32:
                self.check_alpha("application icon %d" % image_id, data, size)
        for image_id in self.check_icon_group("globe", 102, GLOBE_IMAGES, sizes):
            if image_id in APP_ICON_IDS:
                self.fail("globe: its image %d is one of the application icon's" % image_id)
            size, bits = GLOBE_IMAGES[0]
            self.check_icon_image("globe image %d" % image_id, image_id, size, bits)

    def check_cursor(self):
        data = self.raw(12, 101)
        if data is None or len(data) < 20:
            self.fail("cursor group 101 missing")
            return
        _, kind, count, width, height, _, bpp, _, image_id = struct.unpack_from("<HHHHHHHIH", data, 0)
        self.expect("cursor directory type", kind, 2)
        self.expect("cursor image count", count, 1)
        self.expect("cursor entry width", width, 32)
        self.expect("cursor entry height (colour and mask)", height, 64)
        self.expect("cursor entry bits per pixel", bpp, 1)
        image = self.raw(1, image_id)
        if image is None or len(image) < 4:
            self.fail("cursor image %d missing" % image_id)
            return
        hot_x, hot_y = struct.unpack_from("<HH", image, 0)
        self.expect("cursor hot spot x", hot_x, 5)
        self.expect("cursor hot spot y", hot_y, 0)
        self.check_bitmap("cursor image", image, 4, 32, 1)

    # --- the manifest --------------------------------------------------------------

    def check_manifest(self):
        data = self.raw(24, 1)
        if data is None:
            self.fail("manifest 24/1 cannot be extracted")
            return
        try:
            root = ElementTree.fromstring(data)
        except ElementTree.ParseError as error:
            self.fail("manifest: not well-formed XML: %s" % error)
            return
        def local(tag):
            return tag.rsplit("}", 1)[-1]
        def namespace(tag):
            return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""
        if local(root.tag) != "assembly":
            self.fail("manifest: the root is <%s>, not <assembly>" % local(root.tag))
        for name, value in MANIFEST_ROOT_ATTRIBUTES.items():
            if root.get(name) != value:
                self.fail('manifest: no <assembly %s="%s">' % (name, value))
        def find(path):
            # The first element along the path, namespaces ignored.
            element = root
            for step in path.split("/"):
                element = next((child for child in element if local(child.tag) == step), None)
                if element is None:
                    self.fail("manifest: no <%s>" % path)
                    break
            return element
        for path, attributes in MANIFEST_RULES:
            element = find(path)
            for name, value in (attributes.items() if element is not None else ()):
                if element.get(name) != value:
                    self.fail('manifest: <%s> lacks %s="%s" (found %r)' % (path, name, value, element.get(name)))
        for path, text in MANIFEST_TEXTS:
            element = find(path)
            if element is not None and (element.text or "").strip() != text:
                self.fail("manifest: <%s> holds %r, not %r" % (path, element.text, text))
        for element in root.iter():
            wanted = MANIFEST_NAMESPACES.get(local(element.tag))
            if wanted is not None and namespace(element.tag) != wanted:
                self.fail("manifest: <%s> is not in the namespace %s" % (local(element.tag), wanted))

    # --- the version block -------------------------------------------------------------

    def check_version_block(self):
        data = self.raw(16, 1)
        if data is None:
            self.fail("version block 16/1 cannot be extracted")
            return

        def align(offset):
            return (offset + 3) & ~3

        def text_at(offset):
            end = offset
            while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
                end += 2
            return data[offset:end].decode("utf-16-le", "replace"), end + 2

        def node(offset):
            """(key, value type, value length, value offset, children offset, end)."""
            if offset + 6 > len(data):
                raise ValueError("a broken node at offset %d" % offset)
            length, value_length, kind = struct.unpack_from("<HHH", data, offset)
            key, text_end = text_at(offset + 6)
            value = align(text_end)
            children = align(value + (value_length * 2 if kind == 1 else value_length))
            end = offset + length
            if length < 6 or end > len(data):
                raise ValueError("a broken node at offset %d" % offset)
            return key, kind, value_length, value, children, end

        def children(parent):
            found, at = [], parent[4]
            while at + 6 <= parent[5]:
                child = node(at)
                found.append(child)
                at = align(at + struct.unpack_from("<H", data, at)[0])
            return found

        try:
            root = node(0)
            self.expect("version block: root key", root[0], "VS_VERSION_INFO")
            self.expect("version block: bytes of the fixed part", root[2], 52)
            for what, offset, value in VERSION_FIXED:
                self.expect(what, struct.unpack_from("<I", data, root[3] + offset)[0], value)
            blocks, tables, strings, translation = [], [], [], []
            for block in children(root):
                blocks.append(block[0])
                if block[0] == "StringFileInfo":
                    for table in children(block):
                        tables.append(table[0])
                        for entry in children(table):
                            if entry[1] != 1:
                                self.fail("version block: %s is not text" % entry[0])
                            strings.append((entry[0], text_at(entry[3])[0]))
                elif block[0] == "VarFileInfo":
                    for entry in children(block):
                        if entry[0] == "Translation":
                            translation += struct.unpack_from("<%dH" % (entry[2] // 2), data, entry[3])
        except (ValueError, struct.error) as error:
            self.fail("version block: %s" % error)
            return
        self.expect("version block: blocks", blocks, ["StringFileInfo", "VarFileInfo"])
        self.expect("version block: string tables", tables, [VERSION_TABLE])
        self.expect("version block: translation", translation, VERSION_TRANSLATION)
        self.expect("version block: keys of the strings", [k for k, _ in strings], [k for k, _ in VERSION_STRINGS])
        found = dict(strings)
        for key, value in VERSION_STRINGS:
            if value is None:
                if not found.get(key):
                    self.fail("version block: %s is empty" % key)
            else:
                self.expect("version block: " + key, found.get(key), value)

    def run(self):
        entries, errors = self.listing()
        if not entries:
            self.fail("%s has no resources that wrestool can list: %s" % (self.exe, errors))
            return 1
        self.check_listing(entries)
        self.check_icons({(e[0], e[1]): e[3] for e in entries})
        self.check_cursor()
        self.check_manifest()
        self.check_version_block()
        if self.failures:
            print("check_resources: %d difference(s) in %s" % (len(self.failures), self.exe), file=sys.stderr)
            return 1
        print("check_resources: all resources of %s as expected" % self.exe)
        return 0


def main(argv):
    if len(argv) != 2:
        print("usage: check_resources.py PATH/TO/Pelnor.exe", file=sys.stderr)
        return 2
    if shutil.which("wrestool") is None:
        print("check_resources: wrestool (icoutils) is not installed", file=sys.stderr)
        return 2
    try:
        open(argv[1], "rb").close()
    except OSError:
        print("check_resources: no file %s" % argv[1], file=sys.stderr)
        return 2
    return Checker(argv[1]).run()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
