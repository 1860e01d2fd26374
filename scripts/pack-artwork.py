#!/usr/bin/env python3
"""Packs pictures drawn by make-artwork into the binary forms the program file
holds: raw icon images (the data of one RT_ICON resource), a one-image .ico and
a two-colour .cur. Standard library only; the same input gives the same bytes.

  pack-artwork.py dib  IN.rgba SIZE BITS OUT   one icon image, 24 or 32 bits
  pack-artwork.py ico8 IN.rgba SIZE OUT        a 256-colour .ico of one image
  pack-artwork.py hand OUT.cur                 the pointing hand
  pack-artwork.py ico  OUT.ico DIB...          an .ico of raw images, to look at

IN.rgba is 8-bit RGBA, top row first, as ImageMagick writes with RGBA:file.
"""
import struct
import sys

# Semi-transparent edges of the images without alpha are blended onto the
# button-face grey the pictures stand on.
BACKGROUND = (240, 240, 240)


def read_rgba(path, size):
    data = open(path, "rb").read()
    if len(data) != size * size * 4:
        sys.exit(f"{path}: expected {size}x{size} RGBA, got {len(data)} bytes")
    return [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def blend(pixel):
    r, g, b, a = pixel
    return tuple((c * a + bg * (255 - a) + 127) // 255 for c, bg in zip((r, g, b), BACKGROUND))


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def bitmap_header(size, bits, image_bytes, colours=0):
    # An icon's header counts the colour rows and the mask rows: twice the height.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image_bytes, 0, 0, colours, 0)


def pack_rows(size, bits, row_of):
    """Rows bottom-up, each padded to 32 bits; row_of(y) gives its bytes."""
    stride = row_bytes(size, bits)
    return b"".join(row_of(y).ljust(stride, b"\0") for y in reversed(range(size)))


def pack_bits(flags):
    out = bytearray((len(flags) + 7) // 8)
    for x, on in enumerate(flags):
        if on:
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def mask(size, transparent):
    """The AND mask: 1 where the screen shows through."""
    return pack_rows(size, 1, lambda y: pack_bits([transparent(x, y) for x in range(size)]))


def dib(pixels, size, bits):
    at = lambda x, y: pixels[y * size + x]
    if bits == 32:
        colour = pack_rows(size, 32, lambda y: b"".join(
            bytes((b, g, r, a)) for r, g, b, a in (at(x, y) for x in range(size))))
        and_mask = mask(size, lambda x, y: at(x, y)[3] == 0)
    elif bits == 24:
        opaque = lambda x, y: at(x, y)[3] >= 128
        colour = pack_rows(size, 24, lambda y: b"".join(
            bytes(reversed(blend(at(x, y)))) if opaque(x, y) else b"\0\0\0" for x in range(size)))
        and_mask = mask(size, lambda x, y: not opaque(x, y))
    else:
        sys.exit(f"unsupported depth {bits}")
    return bitmap_header(size, bits, len(colour) + len(and_mask)) + colour + and_mask


def dib8(pixels, size):
    # Index 0 is black, for the transparent pixels; a 16 x 16 picture has at
    # most 256 pixels, so its colours always fit the palette without dithering.
    opaque = lambda x, y: pixels[y * size + x][3] >= 128
    colours = [(0, 0, 0)]
    index = {}
    for y in range(size):
        for x in range(size):
            if opaque(x, y):
                c = blend(pixels[y * size + x])
                if c not in index:
                    index[c] = len(colours)
                    colours.append(c)
    if len(colours) > 256:
        sys.exit("more than 256 colours")
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours).ljust(256 * 4, b"\0")
    colour = pack_rows(size, 8, lambda y: bytes(
        index[blend(pixels[y * size + x])] if opaque(x, y) else 0 for x in range(size)))
    and_mask = mask(size, lambda x, y: not opaque(x, y))
    return bitmap_header(size, 8, len(colour) + len(and_mask), 256) + palette + colour + and_mask


def icon_file(images, kind=1, hotspot=None):
    """An .ico (kind 1) or .cur (kind 2) file holding the given raw images."""
    head = struct.pack("<HHH", 0, kind, len(images))
    offset = len(head) + 16 * len(images)
    entries, data = b"", b""
    for image in images:
        _, width, _, planes, bits = struct.unpack_from("<IiiHH", image)
        colour_count = 1 << bits if bits < 8 else 0
        # A cursor's entry holds its hot spot where an icon's has planes and depth.
        fields = hotspot if kind == 2 else (planes, bits)
        entries += struct.pack("<BBBBHHII", width % 256, width % 256, colour_count, 0, *fields,
                               len(image), offset + len(data))
        data += image
    return head + entries + data


# The hand: X is the black outline, o the white fill, anything else shows the
# screen. The tip of the raised finger, row 0, column 5, is the hot spot.
HAND = """
.....XX
....XooX
....XooX
....XooX
....XooX
....XooXXX
....XooXooXXX
....XooXooXooXXX
....XooXooXooXooX
....XooXooXooXooX
.XX.XooXooXooXooX
XooXXooXooXooXooX
XoooXoooooooooooX
.XooXoooooooooooX
.XooooooooooooooX
..XoooooooooooooX
..XoooooooooooooX
...XooooooooooooX
....XoooooooooooX
....XooooooooooX
.....XoooooooooX
.....XoooooooooX
.....XXXXXXXXXXX
"""
HAND_HOTSPOT = (5, 0)


def hand_cursor():
    size = 32
    rows = HAND.strip("\n").split("\n")
    cell = lambda x, y: rows[y][x] if y < len(rows) and x < len(rows[y]) else "."
    if cell(*HAND_HOTSPOT) != "X" or cell(HAND_HOTSPOT[0], HAND_HOTSPOT[1] + 1) == ".":
        sys.exit("the hot spot is not on the finger tip")
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    colour = pack_rows(size, 1, lambda y: pack_bits([cell(x, y) == "o" for x in range(size)]))
    and_mask = mask(size, lambda x, y: cell(x, y) not in "Xo")
    image = bitmap_header(size, 1, len(colour) + len(and_mask), 2) + palette + colour + and_mask
    return icon_file([image], kind=2, hotspot=HAND_HOTSPOT)


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "dib" and len(argv) == 6:
        size, bits = int(argv[3]), int(argv[4])
        out = dib(read_rgba(argv[2], size), size, bits)
        target = argv[5]
    elif command == "ico8" and len(argv) == 5:
        size = int(argv[3])
        out = icon_file([dib8(read_rgba(argv[2], size), size)])
        target = argv[4]
    elif command == "hand" and len(argv) == 3:
        out = hand_cursor()
        target = argv[2]
    elif command == "ico" and len(argv) >= 4:
        out = icon_file([open(p, "rb").read() for p in argv[3:]])
        target = argv[2]
    else:
        sys.exit(__doc__)
    with open(target, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
