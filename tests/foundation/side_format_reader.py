"""Reads the cube's side formats with numpy and PIL and prints what it finds,
one line per item ("name value value ..."); voxel values come in the cube's
order (x fastest, then y, then z) whatever order the file keeps them in."""
import sys

import numpy as np


def show(name, values):
    print(name, " ".join(repr(v) if isinstance(v, float) else str(v) for v in values))


def read_nih(path):
    header = np.dtype([("magic", "<i4"), ("start", "<i4", 3), ("size", "<i4", 3),
                       ("spacing", "<f8", 3)])
    raw = np.fromfile(path, dtype=np.uint8)
    head = raw[:header.itemsize].view(header)[0]
    nx, ny, nz = (int(s) for s in head["size"])
    values = raw[header.itemsize:].view("<f8").reshape(nz, ny, nx)
    show("bytes", [raw.size])
    show("magic", [int(head["magic"])])
    show("start", [int(s) for s in head["start"]])
    show("size", [nx, ny, nz])
    show("spacing", [float(d) for d in head["spacing"]])
    show("values", [float(v) for v in values.ravel()])


def flipped_body(body, nx, ny, nz):
    # Planes z in order, rows from the last y down to the first, x fastest.
    return body.reshape(nz, ny, nx)[:, ::-1, :]


def read_tolva(path):
    raw = np.fromfile(path, dtype=np.uint8)
    header = raw[:24]
    sizes = [int(header[4 * a]) + 256 * int(header[4 * a + 1]) for a in range(3)]
    show("bytes", [raw.size])
    show("header", [int(b) for b in header])
    show("size", sizes)
    show("values", [int(v) for v in flipped_body(raw[24:], *sizes).ravel()])


def read_raw(path, nx, ny, nz):
    raw = np.fromfile(path, dtype=np.uint8)
    show("bytes", [raw.size])
    show("values", [int(v) for v in flipped_body(raw, nx, ny, nz).ravel()])


def read_switched(path, nx, ny, nz):
    # x slowest, z fastest.
    raw = np.fromfile(path, dtype=np.uint8)
    show("bytes", [raw.size])
    show("values", [int(v) for v in raw.reshape(nx, ny, nz).transpose(2, 1, 0).ravel()])


def read_ppm(path):
    from PIL import Image
    with Image.open(path) as image:
        show("format", [image.format, image.mode])
        show("size", list(image.size))
        pixels = np.asarray(image)
    grey = pixels[:, :, 0]
    show("grey", [int((pixels[:, :, 1] == grey).all() and (pixels[:, :, 2] == grey).all())])
    show("values", [int(v) for v in grey.ravel()])


def main(argv):
    kind, path, dims = argv[1], argv[2], [int(a) for a in argv[3:]]
    {"nih": read_nih, "tolva": read_tolva, "raw": read_raw, "switched": read_switched,
     "ppm": read_ppm}[kind](path, *dims)


if __name__ == "__main__":
    main(sys.argv)
