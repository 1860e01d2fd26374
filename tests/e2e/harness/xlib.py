"""The X server read directly through Xlib (ctypes): grabs of the screen, the
screen's size and background, and the pointer's image."""

import ctypes
import ctypes.util
import subprocess

from .config import HarnessError


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    return x11, xfixes


class XDisplay:
    """An X display (":N"), read directly: Wine's windows do not show the
    pointer, but the X server knows which cursor Wine gave it; and a grab of
    the screen costs far less than a screenshot tool's."""

    def __init__(self, display):
        self.display = display

    def __enter__(self):
        self.x11, self.xfixes = _xlib()
        self.dpy = self.x11.XOpenDisplay(self.display.encode())
        if not self.dpy:
            raise HarnessError("cannot open X display %s" % self.display)
        return self

    def __exit__(self, *exc):
        self.x11.XCloseDisplay(self.dpy)
        return False

    def screen_size(self):
        return self.x11.XDisplayWidth(self.dpy, 0), self.x11.XDisplayHeight(self.dpy, 0)

    def set_root_colour(self, rgb):
        """Fills the screen's background (what shows where no window draws)."""
        root = self.x11.XDefaultRootWindow(self.dpy)
        self.x11.XSetWindowBackground(self.dpy, root, rgb)
        self.x11.XClearWindow(self.dpy, root)
        self.x11.XSync(self.dpy, 0)

    def grab(self, left, top, width, height):
        """A part of the screen as it is now: a Frame of 0xRRGGBB pixels."""
        image = self.x11.XGetImage(self.dpy, self.x11.XDefaultRootWindow(self.dpy), left, top, width, height,
                                   0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise HarnessError("XGetImage failed")
        try:
            c = image.contents
            if c.bits_per_pixel != 32:
                raise HarnessError("a %d-bit screen; 32 expected" % c.bits_per_pixel)
            data = ctypes.string_at(c.data, c.bytes_per_line * c.height)
            return Frame(left, top, width, height, c.bytes_per_line, data)
        finally:
            self.x11.XFree(ctypes.c_void_p(c.data))
            self.x11.XFree(image)

    def cursor(self):
        """(width, height, x hot spot, y hot spot, pixels as 0xAARRGGBB)."""
        image = self.xfixes.XFixesGetCursorImage(self.dpy)
        if not image:
            raise HarnessError("XFixesGetCursorImage failed")
        try:
            c = image.contents
            pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
            return c.width, c.height, c.xhot, c.yhot, pixels
        finally:
            self.x11.XFree(image)


class Frame:
    """One grab of the screen, kept as the X server gave it."""

    def __init__(self, left, top, width, height, stride, data):
        self.left, self.top, self.width, self.height, self.stride, self.data = left, top, width, height, stride, data

    def pixels(self, rect):
        """The 0xRRGGBB values inside a screen rectangle (left, top, right, bottom)."""
        left, top = max(rect[0], self.left), max(rect[1], self.top)
        right, bottom = min(rect[2], self.left + self.width), min(rect[3], self.top + self.height)
        values = []
        for y in range(top, bottom):
            row = memoryview(self.data)[(y - self.top) * self.stride:][:(right - self.left) * 4]
            values.extend(p & 0xFFFFFF for p in row[(left - self.left) * 4:].cast("I"))
        return values

    def save_png(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        ppm = path.with_suffix(".ppm")
        rows = bytearray()
        for y in range(self.height):
            row = self.data[y * self.stride:y * self.stride + self.width * 4]
            for x in range(0, len(row), 4):
                rows += bytes((row[x + 2], row[x + 1], row[x]))
        ppm.write_bytes(b"P6 %d %d 255\n" % (self.width, self.height) + bytes(rows))
        subprocess.run(["convert", str(ppm), str(path)], check=True, timeout=60, stdin=subprocess.DEVNULL)
        ppm.unlink()
        return path
