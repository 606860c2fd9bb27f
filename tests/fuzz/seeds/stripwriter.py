"""A small TIFF writer for stacks the common writers do not make: Deflate
strips whose last strip holds whole RowsPerStrip rows though the page ends
earlier (libtiff reads such files on purpose), Deflate in stored blocks
(compression level 0), and 12-bit voxels packed most significant bit first."""
import struct
import zlib

import numpy as np


def _pack12(rows):
    """Rows of 12-bit values packed two to three bytes, each row padded to
    a whole byte."""
    out = bytearray()
    for row in rows:
        vals = [int(v) & 0xFFF for v in row] + ([0] if len(row) % 2 else [])
        for a, b in zip(vals[0::2], vals[1::2]):
            out += bytes([a >> 4, ((a & 0xF) << 4) | (b >> 8), b & 0xFF])
        if len(row) % 2:
            del out[-1]
    return bytes(out)


def write(path, stack, rows_per_strip, level=None, pad_last=False, bits=None,
          colormap=None, extra=()):
    """Writes the (z, y, x) stack little-endian, one page per plane.
    level None: uncompressed; else Deflate at that level. pad_last: the
    last strip of each page holds RowsPerStrip rows (the missing ones 0).
    bits 12: 12-bit voxels. colormap: (3, n) values, for a palette.
    extra: [(tag, type, count, raw value bytes)] added to every page."""
    stack = np.asarray(stack)
    z, h, w = stack.shape
    bits = bits or stack.dtype.itemsize * 8
    out = bytearray(b"II*\0\0\0\0\0")
    pointer = 4
    for plane in stack:
        offsets, counts = [], []
        for top in range(0, h, rows_per_strip):
            rows = plane[top:top + rows_per_strip]
            if pad_last and len(rows) < rows_per_strip:
                rows = np.concatenate([rows, np.zeros((rows_per_strip - len(rows), w),
                                                      plane.dtype)])
            raw = _pack12(rows) if bits == 12 else rows.astype(rows.dtype.newbyteorder("<")).tobytes()
            if level is not None:
                raw = zlib.compress(raw, level)
            if len(out) % 2:
                out += b"\0"
            offsets.append(len(out))
            counts.append(len(raw))
            out += raw
        entries = [(256, 4, 1, struct.pack("<I", w)), (257, 4, 1, struct.pack("<I", h)),
                   (258, 3, 1, struct.pack("<H", bits)),
                   (259, 3, 1, struct.pack("<H", 1 if level is None else 8)),
                   (262, 3, 1, struct.pack("<H", 1 if colormap is None else 3)),
                   (273, 4, len(offsets), struct.pack(f"<{len(offsets)}I", *offsets)),
                   (277, 3, 1, struct.pack("<H", 1)),
                   (278, 4, 1, struct.pack("<I", rows_per_strip)),
                   (279, 4, len(counts), struct.pack(f"<{len(counts)}I", *counts))]
        if stack.dtype.kind == "f":
            entries.append((339, 3, 1, struct.pack("<H", 3)))
        if colormap is not None:
            cm = np.asarray(colormap, np.uint16).ravel()
            entries.append((320, 3, len(cm), struct.pack(f"<{len(cm)}H", *cm)))
        entries += list(extra)
        entries.sort(key=lambda e: e[0])
        fields = []
        for tag, typ, count, raw in entries:
            if len(raw) > 4:
                if len(out) % 2:
                    out += b"\0"
                pos = len(out)
                out += raw
                raw = struct.pack("<I", pos)
            fields.append(struct.pack("<HHI", tag, typ, count) + raw.ljust(4, b"\0"))
        if len(out) % 2:
            out += b"\0"
        ifd = len(out)
        out[pointer:pointer + 4] = struct.pack("<I", ifd)
        out += struct.pack("<H", len(fields)) + b"".join(fields) + b"\0\0\0\0"
        pointer = ifd + 2 + 12 * len(fields)
    with open(path, "wb") as f:
        f.write(out)
