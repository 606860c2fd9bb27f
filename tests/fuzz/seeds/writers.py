"""Valid stacks as common writers make them, drawn at random from a case seed.

Each writer (tifffile, PIL, tiffcp in each compression with and without
predictor, ImageJ through tifffile) saves a stack of random size and voxel
type: for Spindlow a neuron of the seeds' shape, for Dorvane a grey ramp. A
program must read every such stack as its voxels say, or refuse it for a
documented reason; the case carries the voxels written, so lossless stacks are
compared with them even where tifffile cannot decode the compression.
"""
import os
import random
import subprocess
import tempfile

import numpy as np
import tifffile

import recipes

WRITERS = ["w-tifffile", "w-pil", "w-tiffcp", "w-imagej"]
TIFFCP = ["none", "lzw", "lzw:2", "zip", "zip:2", "packbits", "lzma", "lzma:2", "zstd",
          "zstd:2", "jpeg"]
LOSSY = ("jpeg",)


def _neuron_stack(r):
    z, y, x = r.randint(3, 7), r.randint(30, 44), r.randint(72, 90)
    body = (8, y // 2, z // 2)
    kind = r.choice(["u8-255", "u8-255", "u8-1", "u16-1", "u16-max", "f32", "f64", "i8",
                     "i16"])
    dtype, value = {"u8-255": (np.uint8, 255), "u8-1": (np.uint8, 1), "u16-1": (np.uint16, 1),
                    "u16-max": (np.uint16, 65535), "f32": (np.float32, 1.0),
                    "f64": (np.float64, 1.0), "i8": (np.int8, 1), "i16": (np.int16, 1)}[kind]
    return body, recipes.neuron((z, y, x), body, value, dtype), kind


def _grey_stack(r):
    z, y, x = r.randint(2, 6), r.randint(8, 24), r.randint(8, 28)
    stack = recipes.grey((z, y, x), r.randrange(1000))
    kind = r.choice(["u8"] * 6 + ["u16"])
    return None, (stack.astype(np.uint16) * 257 if kind == "u16" else stack), kind


def _tifffile(path, stack, r):
    kw = {"byteorder": r.choice(["<", ">"]), "bigtiff": r.random() < 0.2,
          "rowsperstrip": r.choice([None, 1, 3, 8, 16, 64])}
    if r.random() < 0.4:
        kw["compression"] = "zlib"
        kw["compressionargs"] = {"level": r.choice([0, 1, 6, 9])}
        if stack.dtype.kind in "ui" and r.random() < 0.5:
            kw["predictor"] = True
    if r.random() < 0.3:
        kw["datetime"] = recipes.DATETIME
    if r.random() < 0.3:
        kw["resolution"] = (r.choice([1, 72, 300]), r.choice([1, 72, 300]))
    photometric = "minisblack"
    if stack.dtype == np.uint8 and r.random() < 0.25:
        photometric = "palette"
        kw["colormap"] = recipes.MAPS[r.choice(["i256", "i257"])]
    if r.random() < 0.05:
        kw["tile"] = (16, 16)
        kw.pop("rowsperstrip")
    metadata = None if r.random() < 0.5 else {}
    kw = {k: v for k, v in kw.items() if v is not None}
    tifffile.imwrite(path, stack, photometric=photometric, metadata=metadata, **kw)
    shown = {k: v for k, v in kw.items() if k != "colormap"}
    return f"tifffile {photometric} {shown}"


def _pil(path, stack, r):
    from PIL import Image
    mode = {np.dtype(np.uint8): "L", np.dtype(np.uint16): "I;16",
            np.dtype(np.float32): "F"}.get(stack.dtype)
    if mode is None:
        stack = stack.astype(np.float32)
        mode = "F"
    palette = stack.dtype == np.uint8 and r.random() < 0.25
    images = []
    for plane in stack:
        im = Image.fromarray(plane, mode)
        if palette:
            im = im.convert("P")
            im.putpalette([v for i in range(256) for v in (i, i, i)])
            im = Image.frombytes("P", im.size, plane.tobytes())
            im.putpalette([v for i in range(256) for v in (i, i, i)])
        images.append(im)
    compression = r.choice([None, "tiff_deflate", "tiff_adobe_deflate", "tiff_lzw",
                            "packbits"])
    kw = {"compression": compression} if compression else {}
    images[0].save(path, save_all=True, append_images=images[1:], **kw)
    return f"PIL {images[0].mode} compression {compression}", stack


def _tiffcp(path, stack, r):
    how = r.choice(TIFFCP)
    if stack.dtype == np.float32 and r.random() < 0.3:
        how = "zip:3"
    args = ["-c", how, "-r", str(r.choice([1, 4, 8, 16, 64]))]
    args += r.choice([[], [], ["-B"], ["-L"], ["-8"]])
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.tif")
        recipes.write(plain, stack)
        try:
            recipes.tiffcp(plain, path, *args)
        except subprocess.CalledProcessError:
            recipes.write(path, stack)
            return f"tiffcp {' '.join(args)} failed: tifffile plain", False
    return f"tiffcp {' '.join(args)}", how in LOSSY


def _imagej(path, stack, r):
    if stack.dtype not in (np.uint8, np.uint16, np.float32):
        stack = stack.astype(np.float32)
    tifffile.imwrite(path, stack, imagej=True, resolution=(1 / 0.3, 1 / 0.3),
                     metadata={"spacing": 0.5, "unit": "um"})
    return "ImageJ", stack


def valid_stack(program, writer, seed):
    """(cell-body voxel or None, file bytes, description, voxels written as
    (z, y, x), or None for a lossy compression)."""
    r = random.Random(f"{writer}:{seed}")
    body, stack, kind = (_neuron_stack if program == "spindlow" else _grey_stack)(r)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "valid.tif")
        truth = stack
        if writer == "w-tifffile":
            what = _tifffile(path, stack, r)
        elif writer == "w-pil":
            what, truth = _pil(path, stack, r)
        elif writer == "w-tiffcp":
            what, lossy = _tiffcp(path, stack, r)
            truth = None if lossy else stack
        else:
            what, truth = _imagej(path, stack, r)
        with open(path, "rb") as f:
            data = f.read()
    return body, data, f"{kind} {stack.shape[::-1]} by {what}", truth
