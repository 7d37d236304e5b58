"""Pictures as rows of (red, green, blue): read from 8-bit RGB or RGBA PNGs (what moire-capture and
the browser's toDataURL write), compared, and written out for a person to look at."""
import struct
import zlib


class Picture:
    def __init__(self, width, height, pixels):
        self.width, self.height = width, height
        self.pixels = pixels  # bytearray of red, green, blue, row by row

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i : i + 3])

    def differences(self, other, tolerance=0):
        """How many pixels differ in some channel by more than tolerance, and the first of them."""
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height, f"{self.width} x {self.height} against {other.width} x {other.height}"
        a, b = self.pixels, other.pixels
        if a == b:
            return 0, None
        count, first = 0, None
        for i in range(0, len(a), 3):
            if a[i : i + 3] != b[i : i + 3] and max(abs(a[i + k] - b[i + k]) for k in range(3)) > tolerance:
                if first is None:
                    x, y = (i // 3) % self.width, (i // 3) // self.width
                    first = f"({x}, {y}): {tuple(a[i : i + 3])} against {tuple(b[i : i + 3])}"
                count += 1
        return count, first

    def png(self):
        raw = b"".join(b"\0" + bytes(self.pixels[3 * y * self.width : 3 * (y + 1) * self.width])
                       for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(data):
    """A Picture from PNG bytes: 8 bits per channel, RGB or RGBA (alpha dropped), not interlaced."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, compressed, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    width, height, depth, kind, _, _, interlace = header
    if depth != 8 or kind not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG: depth {depth}, colour type {kind}, interlace {interlace}")
    step = 3 if kind == 2 else 4
    stride = width * step
    raw = zlib.decompress(compressed)
    previous = bytearray(stride)
    pixels = bytearray()
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        if filter_type == 1:
            for i in range(step, stride):
                row[i] = (row[i] + row[i - step]) & 255
        elif filter_type == 2:
            row = bytearray((r + p) & 255 for r, p in zip(row, previous))
        elif filter_type == 3:
            for i in range(stride):
                left = row[i - step] if i >= step else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 255
        elif filter_type == 4:
            for i in range(stride):
                left = row[i - step] if i >= step else 0
                corner = previous[i - step] if i >= step else 0
                row[i] = (row[i] + _paeth(left, previous[i], corner)) & 255
        previous = row
        if step == 4:
            row = bytearray(3 * width)
            for channel in range(3):
                row[channel::3] = previous[channel::4]
        pixels += row
    return Picture(width, height, pixels)
