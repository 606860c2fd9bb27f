"""Seed stacks of the differential fuzzer, made from recipes.

Each recipe writes one small TIFF stack. Spindlow's seeds hold a binary
neuron-like shape (a cell body with three neurites) whose body lies at a known
voxel, given in the dialogue; Dorvane's hold 8-bit grey ramps with a bright
tube and noise. tifffile writes the uncompressed and Deflate seeds; tiffcp
(Debian's libtiff-tools) writes the LZW, PackBits and predictor variants,
because tifffile cannot encode those without imagecodecs. The Dorvane-written
seed comes from a run of Dorvane itself.
"""
import os
import shutil
import subprocess
import tempfile

import numpy as np
import tifffile

import stripwriter

# Cell-body voxel (x, y, z) of the neuron seeds.
BODY = (8, 18, 2)
BODY_24 = (8, 9, 12)


def neuron(shape, body, value=255, dtype=np.uint8):
    """A (z, y, x) stack: an ellipsoid body at `body` and three neurites
    running to the far side."""
    z, y, x = shape
    stack = np.zeros(shape, dtype)
    bx, by, bz = body
    zz, yy, xx = np.mgrid[0:z, 0:y, 0:x]
    stack[((xx - bx) / 3.0) ** 2 + ((yy - by) / 3.0) ** 2 + ((zz - bz) / 2.0) ** 2 <= 1.0] = value
    ends = [(x - 2, 2, max(bz - 1, 0)), (x - 2, y - 3, min(bz + 1, z - 1)), (x - 3, y // 2, z - 1)]
    for ex, ey, ez in ends:
        for t in np.linspace(0.0, 1.0, 4 * (x + y)):
            px, py, pz = (round(bx + t * (ex - bx)), round(by + t * (ey - by)),
                          round(bz + t * (ez - bz)))
            stack[pz, max(py - 1, 0):py + 1, max(px - 1, 0):px + 1] = value
    return stack


def grey(shape, seed=7):
    """A (z, y, x) 8-bit stack: a ramp, a bright tube along x and noise."""
    z, y, x = shape
    rng = np.random.default_rng(seed)
    zz, yy, xx = np.mgrid[0:z, 0:y, 0:x]
    ramp = 40.0 + 80.0 * xx / max(x - 1, 1) + 10.0 * zz
    tube = 110.0 * np.exp(-((yy - y / 2.0) ** 2 + (zz - z / 2.0) ** 2) / 3.0)
    noise = rng.normal(0.0, 12.0, shape)
    return np.clip(ramp + tube + noise, 0, 255).astype(np.uint8)


GREY_MAP = np.tile((np.arange(256, dtype=np.uint16) * 256), (3, 1))
_I = np.arange(256, dtype=np.uint32)
# Grey maps that readers agree on (index 0 black, every other index above
# it) and two they do not: inverted, and 255 shown black.
MAPS = {
    "i256": GREY_MAP,
    "i257": np.tile((_I * 257).astype(np.uint16), (3, 1)),
    "inverted": np.tile(((255 - _I) * 257).astype(np.uint16), (3, 1)),
    "255black": np.tile(np.where(_I == 255, 0, _I * 257).astype(np.uint16), (3, 1)),
}
DATETIME = "2024:01:01 12:00:00"
# DateTime, PageNumber and the resolution at their fixed lengths, and a
# DateTime cut to 11 bytes (a reader that copies 20 reads past it).
FIXED_TAGS = [(306, "s", 0, DATETIME, True), (297, "H", 2, (0, 1), True)]
SHORT_TAGS = [(306, "s", 0, "2024:01:01", True)]


def write(path, data, **kw):
    kw.setdefault("photometric", "minisblack")
    tifffile.imwrite(path, data, metadata=None, software=False, **kw)


def tiffcp(src, dst, *args):
    tool = shutil.which("tiffcp")
    if tool is None:
        raise RuntimeError("tiffcp missing: apt-get install libtiff-tools")
    subprocess.run([tool, *args, src, dst], check=True, capture_output=True)


# Neurites reach more than 20 micrometres (56 voxels) from the body, so
# that the tracer keeps them as dendrites.
NEURON = (5, 36, 76)
GREY = (4, 16, 20)


def _forms(prefix, body, make):
    """The storage forms shared by both programs' seeds of stack `make()`."""
    return {
        prefix: (body, lambda p: write(p, make())),
        prefix + "-strips": (body, lambda p: write(p, make(), rowsperstrip=3)),
        prefix + "-be": (body, lambda p: write(p, make(), byteorder=">", rowsperstrip=5)),
        prefix + "-bigtiff": (body, lambda p: write(p, make(), bigtiff=True, rowsperstrip=4)),
        prefix + "-bigtiff-be": (body, lambda p: write(p, make(), bigtiff=True, byteorder=">")),
        prefix + "-deflate": (body, lambda p: write(p, make(), compression="zlib",
                                                     rowsperstrip=8)),
        prefix + "-deflate-pred": (body, lambda p: _via_tiffcp(p, make(), "-c", "zip:2",
                                                               "-r", "4")),
        prefix + "-lzw": (body, lambda p: _via_tiffcp(p, make(), "-c", "lzw", "-r", "8")),
        prefix + "-packbits": (body, lambda p: _via_tiffcp(p, make(), "-c", "packbits",
                                                           "-r", "4")),
        prefix + "-palette": (body, lambda p: write(p, make(), photometric="palette",
                                                    colormap=GREY_MAP)),
        prefix + "-palette-i257": (body, lambda p: write(p, make(), photometric="palette",
                                                         colormap=MAPS["i257"])),
        prefix + "-palette-inverted": (body, lambda p: write(p, make(), photometric="palette",
                                                             colormap=MAPS["inverted"])),
        prefix + "-palette-255black": (body, lambda p: write(p, make(), photometric="palette",
                                                             colormap=MAPS["255black"])),
        prefix + "-datetime": (body, lambda p: write(p, make(), resolution=(72, 72),
                                                     extratags=FIXED_TAGS)),
        prefix + "-datetime-short": (body, lambda p: write(p, make(), extratags=SHORT_TAGS)),
        prefix + "-deflate-stored": (body, lambda p: write(p, make(), compression="zlib",
                                                           compressionargs={"level": 0},
                                                           rowsperstrip=8)),
        prefix + "-deflate-padded": (body, lambda p: stripwriter.write(p, make(), 6, level=6,
                                                                       pad_last=True)),
        prefix + "-deflate-padded-stored": (body, lambda p: stripwriter.write(
            p, make(), 6, level=0, pad_last=True)),
        prefix + "-imagej": (body, lambda p: tifffile.imwrite(p, make(), imagej=True)),
    }


def _spindlow_recipes():
    seeds = _forms("n8", BODY, lambda: neuron(NEURON, BODY))
    mask16 = lambda: neuron(NEURON, BODY, 1, np.uint16)
    seeds.update({
        "n8-mask01": (BODY, lambda p: write(p, neuron(NEURON, BODY, 1))),
        "n16-mask01": (BODY, lambda p: write(p, mask16(), rowsperstrip=4)),
        "n16": (BODY, lambda p: write(p, neuron(NEURON, BODY, 255, np.uint16), byteorder=">")),
        "nf32": (BODY, lambda p: write(p, neuron(NEURON, BODY, 1.0, np.float32))),
        "n16-deflate-pred": (BODY, lambda p: _via_tiffcp(p, mask16(), "-c", "zip:2", "-r", "6")),
        "n8-24pages": (BODY_24, lambda p: write(p, neuron((24, 20, 24), BODY_24))),
        "n12-mask": (BODY, lambda p: stripwriter.write(p, neuron(NEURON, BODY, 4095, np.uint16),
                                                       8, bits=12)),
        "nf64": (BODY, lambda p: write(p, neuron(NEURON, BODY, 1.0, np.float64))),
    })
    return seeds


def _dorvane_recipes(dorvane):
    seeds = _forms("g8", None, lambda: grey(GREY))
    seeds.update({
        "g8-lzw-pred": (None, lambda p: _via_tiffcp(p, grey(GREY), "-c", "lzw:2", "-r", "16")),
        "g8-dorvane": (None, lambda p: _via_dorvane(p, grey(GREY), dorvane)),
    })
    return seeds


def _via_tiffcp(path, data, *args):
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.tif")
        write(plain, data)
        tiffcp(plain, path, *args)


def _via_dorvane(path, data, dorvane):
    with tempfile.TemporaryDirectory() as tmp:
        write(os.path.join(tmp, "in.tif"), data)
        env = dict(os.environ, OMP_NUM_THREADS="1",
                   ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
        subprocess.run([dorvane, "in.tif", "out.tif"], cwd=tmp, env=env, check=True,
                       capture_output=True, timeout=300)
        shutil.copyfile(os.path.join(tmp, "out.tif"), path)


# Seeds that are not valid stacks (a refusal of them is sound).
INVALID = ("-datetime-short",)


def recipes(program, dorvane=None):
    """name -> (cell-body voxel or None, writer(path)) of one program's seeds."""
    return _spindlow_recipes() if program == "spindlow" else _dorvane_recipes(dorvane)


def build(program, folder, dorvane=None):
    """Writes every seed of `program` into `folder`; returns name -> (body, bytes)."""
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    for name, (body, writer) in recipes(program, dorvane).items():
        path = os.path.join(folder, name + ".tif")
        writer(path)
        with open(path, "rb") as f:
            seeds[name] = (body, f.read())
    return seeds
