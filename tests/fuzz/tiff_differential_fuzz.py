#!/usr/bin/python3
"""Differential fuzzer of Spindlow and Dorvane against tifffile.

Mutates the TIFF structure and data of small seed stacks and draws valid
stacks from common writers, runs a program of the sanitizer or the Release
build on each (a sample under valgrind), and for every run that ends with
status 0 runs the same program again on clean uncompressed stacks of the
voxels as stored and as a viewer shows them: the results must be identical.
Findings: a sanitizer or valgrind report, a signal, a hang, a valid stack
refused, damaged data read without a word, a status 0 on a file tifffile
refuses, a result that depends on the reader's view of the voxels, and one
that differs from the clean re-run. See README.md beside this file.
"""
import argparse
import base64
import hashlib
import io
import json
import logging
import multiprocessing
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import tifffile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "seeds"))
sys.path.insert(0, HERE)
import recipes  # noqa: E402
import tiffmutate  # noqa: E402
import writers  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
STACK = "stack.tif"
ENV = dict(os.environ,
           ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1",
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
           OMP_NUM_THREADS="1")

SANITIZER = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|"
                       r"UndefinedBehaviorSanitizer|AddressSanitizer:DEADLYSIGNAL")
FRAME = re.compile(r"#\d+ 0x[0-9a-f]+ in (.+)")
# Lines whose text changes between two runs of the same stack.
VARYING = re.compile(r"took|seconds|Nummer of aviable threads")

logging.getLogger("tifffile").setLevel(logging.CRITICAL)


def lzw_decode(data, out=None, **_):
    """TIFF LZW (codes of 9 to 12 bits, most significant bit first, widths
    growing one code early). Debian's tifffile decodes LZW only through
    imagecodecs, which Debian does not package."""
    table = [bytes([i]) for i in range(256)] + [b"", b""]
    result = bytearray()
    width, buffer, held, prev = 9, 0, 0, None
    for byte in data:
        buffer = (buffer << 8) | byte
        held += 8
        while held >= width:
            held -= width
            code = (buffer >> held) & ((1 << width) - 1)
            buffer &= (1 << held) - 1
            if code == 256:
                del table[258:]
                width, prev = 9, None
                continue
            if code == 257:
                return bytes(result)
            if prev is None:
                if code > 255:
                    raise ValueError(f"LZW code {code} after a clear code")
                entry = table[code]
            elif code < len(table):
                entry = table[code]
                table.append(prev + entry[:1])
            elif code == len(table):
                entry = prev + prev[:1]
                table.append(entry)
            else:
                raise ValueError(f"LZW code {code} beyond the table")
            result += entry
            prev = entry
            if len(table) + 1 >= (1 << width) and width < 12:
                width += 1
    return bytes(result)


def packints_decode(data, dtype, bitspersample, runlen=0, out=None):
    """Unsigned integers of `bitspersample` bits, most significant bit
    first, rows of `runlen` values padded to whole bytes (12-bit stacks)."""
    bits = np.unpackbits(np.frombuffer(bytes(data), np.uint8))
    rowbits = (runlen * bitspersample + 7) // 8 * 8 if runlen else len(bits)
    rows = len(bits) // rowbits
    per_row = runlen or rowbits // bitspersample
    bits = bits[:rows * rowbits].reshape(rows, rowbits)[:, :per_row * bitspersample]
    bits = bits.reshape(rows, per_row, bitspersample).astype(np.uint32)
    weights = np.uint32(1) << np.arange(bitspersample - 1, -1, -1, dtype=np.uint32)
    return (bits * weights).sum(-1).astype(dtype).ravel()


tifffile.TIFF.DECOMPRESSORS._codecs[5] = lzw_decode
tifffile.tifffile.imagecodecs.packints_decode = packints_decode

# Filled in each worker by init().
G = {}


# ---------------------------------------------------------------- running
VALGRIND = ["valgrind", "-q", "--leak-check=no", "--num-callers=30"]
VALGRIND_ERROR = re.compile(r"==\d+== (Invalid (read|write|free)|Conditional jump|"
                            r"Use of uninitialised|Syscall param|Mismatched free|"
                            r"Source and destination overlap|Argument '\w+' of function)")
VALGRIND_FRAME = re.compile(r"==\d+==    (?:at|by) 0x[0-9A-F]+: (.+?) \((.+?)\)")


def run_program(program, path, workdir, body, timeout, valgrind=False):
    """Runs `program` on workdir/stack.tif; returns a result dict."""
    if program == "spindlow":
        x, y, z = body
        cmd = [G["exe"]]
        stdin = f"{STACK}\n{x}\n{y}\n{z}\nout.hoc\nA\n".encode()
        out_name = "out.hoc"
    else:
        cmd = [G["exe"], STACK, "out.tif"]
        stdin = b""
        out_name = "out.tif"
    if valgrind:
        cmd = VALGRIND + cmd
        timeout *= 20
    start = time.monotonic()
    for attempt in range(5):
        try:
            proc = subprocess.Popen(cmd, cwd=workdir, env=ENV, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    start_new_session=True)
            break
        except OSError:
            # The program is being rebuilt: wait for the linker.
            if attempt == 4:
                raise
            time.sleep(30)
    try:
        out, err = proc.communicate(stdin, timeout=timeout)
        hang = False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        hang = True
    output = None
    out_path = os.path.join(workdir, out_name)
    if os.path.exists(out_path):
        with open(out_path, "rb") as f:
            output = f.read()
        os.remove(out_path)
    return {"status": proc.returncode, "hang": hang, "stdout": out.decode("latin-1"),
            "stderr": err.decode("latin-1"), "output": output,
            "seconds": time.monotonic() - start}


def comparable(result):
    """What must agree between a run and its clean re-run: status, printed
    lines (less the timing lines), the HOC text, and for Dorvane the output
    file (its voxels are compared when its bytes differ)."""
    lines = [l for l in result["stdout"].splitlines() if not VARYING.search(l)]
    out = result["output"]
    spindlow = G["program"] == "spindlow"
    return {"status": result["status"], "stdout": "\n".join(lines),
            "output": hashlib.sha256(out).hexdigest() if out is not None else None,
            "hoc": out.decode("latin-1") if (out is not None and spindlow) else None,
            "file": base64.b64encode(out).decode() if (out is not None and not spindlow)
            else None}


def sanitizer_signature(text):
    m = re.search(r"ERROR: AddressSanitizer: ([\w-]+)", text)
    kind = m.group(1) if m else None
    if kind is None:
        m = re.search(r"([\w./-]+:\d+:\d+): runtime error: (.*)", text)
        if m:
            return f"ubsan {os.path.basename(m.group(1))}: {m.group(2)[:100]}"
        kind = "sanitizer"
    for frame in FRAME.findall(text):
        if not re.search(r"__interceptor|__asan|libasan|libubsan|sanitizer_common|"
                         r"libc\.so|libstdc\+\+|/usr/include/c\+\+", frame):
            frame = re.sub(r"/\S*/", "", frame)
            return f"{kind} in {frame[:160]}"
    return kind


def valgrind_signature(text):
    """The first error's kind and its first two frames outside valgrind's
    replacements and the C library."""
    m = VALGRIND_ERROR.search(text)
    frames = [f"{fn[:80]} ({os.path.basename(where)})"
              for fn, where in VALGRIND_FRAME.findall(text[m.start():m.start() + 6000])
              if not re.search(r"vgpreload|vg_replace|libc\.so|ld-linux", where)]
    return f"{m.group(1)} in {' < '.join(frames[:2])}" if frames else m.group(1)


def valgrind_report(text):
    """valgrind's own lines of a run's standard error."""
    return "\n".join(l for l in text.splitlines() if re.match(r"==\d+==", l))


def refusal_signature(res):
    """The program's reason for a refusal: its last printed line that does
    not vary (standard output first), with numbers and addresses replaced."""
    reason = "(nothing printed)"
    for text in (res["stdout"], res["stderr"]):
        lines = [l.strip() for l in text.splitlines() if l.strip() and not VARYING.search(l)]
        if lines:
            reason = lines[-1]
            # Dorvane ends with "Error loading file ...": its reasons come
            # first, the page's own ("TIFF - page 2 ...") before the general one.
            if reason.startswith("Error loading file") and len(lines) > 1:
                page = [l for l in lines if re.match(r"TIFF - page \d+", l)]
                reason = f"{page[0] if page else lines[-2]} / {reason}"
            break
    sig = re.sub(r"[0-9]+", "N", re.sub(r"0x[0-9a-fA-F]+", "ADDR", reason))
    return f"status {res['status']}: {sig[:140]}", reason[:300]


# ---------------------------------------------------------------- clean stacks
def raw_text(tf, page, tag):
    """The bytes of a text tag as stored, up to its first NUL, or None (also
    for an entry not of type ASCII, which a TIFF reader does not take for
    text)."""
    t = page.tags.get(tag)
    if t is None or not t.count or int(t.dtype) != 2:
        return None
    tf.filehandle.seek(t.valueoffset)
    raw = tf.filehandle.read(t.count).split(b"\0")[0]
    return raw or None


def tifffile_read(path, decode=True):
    """(pages, info) as tifffile reads them: the pages' arrays (None unless
    `decode`) and, per page, photometric and colour map; raises when it
    refuses the file."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with tifffile.TiffFile(path) as tf:
            pages = [p.asarray() for p in tf.pages] if decode else None
            first = tf.pages[0]
            info = {"kinds": [(int(p.photometric),
                               None if p.colormap is None else np.array(p.colormap))
                              for p in tf.pages],
                    "software": raw_text(tf, first, 305),
                    "description": raw_text(tf, first, 270)}
    return pages, info


# Tags of one value. tifffile hands out a longer entry as a tuple, which its
# enumerations then refuse; a TIFF reader takes the first value.
SINGLE = {254, 255, 256, 257, 259, 262, 266, 274, 277, 278, 284, 296, 317, 322, 323}


def first_values(data):
    """`data` with every longer entry of a one-value tag cut to its first
    value, or None when there is none such."""
    t = tiffmutate.Tiff(data)
    changed = False
    for ifd in t.ifds:
        for e in ifd.entries:
            if e.tag in SINGLE and e.count > 1 and e.type in (1, 3, 4, 16):
                values = t.values(e, 1)
                if not values:
                    continue
                t.pack(t.cfmt if t.big else "I", e.pos + 4, 1)
                e.count = 1
                t.data[t.field_pos(e):t.field_pos(e) + t.isize] = bytes(t.isize)
                t.set_value(e, 0, values[0])
                changed = True
    return bytes(t.data) if changed else None


def read_pages(path, truth=None):
    """(pages, info): the voxels as stored (`truth` where the writer's
    voxels are known) and what tifffile says of each page's photometric
    kind and colour map."""
    if truth is not None:
        _, info = tifffile_read(path, decode=False)
        return list(truth), info
    try:
        return tifffile_read(path)
    except Exception:
        with open(path, "rb") as f:
            cut = first_values(f.read())
        if cut is None:
            raise
        with tempfile.NamedTemporaryFile(suffix=".tif") as f:
            f.write(cut)
            f.flush()
            return tifffile_read(f.name)


def shown_voxels(page, photometric, colormap):
    """The voxels as a viewer shows them: through the colour map of a palette
    page (its grey value, or the luminance of a colour entry, cut to an
    integer as ITK turns colour into grey), inverted on a MinIsWhite page of integers; the stored
    voxels otherwise. Spindlow reads through ITK, which delivers the map's
    16-bit values; Dorvane's stacks are 8-bit, as Fiji shows the map."""
    if photometric == 3 and colormap is not None and page.dtype.kind in "ui":
        cmap = np.asarray(colormap, np.float64)
        if cmap.ndim != 2 or cmap.shape[0] != 3 or cmap.shape[1] == 0:
            return page
        # A colour map is indexed by the stored bits, signed or not.
        index = page.view(page.dtype.str.replace("i", "u"))
        red, green, blue = cmap[:, np.clip(index, 0, cmap.shape[1] - 1)]
        grey = red if (np.array_equal(red, green) and np.array_equal(red, blue)) else \
            np.floor((2125.0 * red + 7154.0 * green + 721.0 * blue) / 10000.0)
        if page.itemsize == 1 and G["program"] == "dorvane":
            return (grey.astype(np.uint32) >> 8).astype(np.uint8)
        return np.clip(grey, 0, 65535).astype(np.uint16)
    if photometric == 0 and page.dtype.kind in "ui":
        return ~page
    return page


def encode(pages, info):
    """Bytes of a clean uncompressed grey stack of `pages` (for Dorvane with
    the first page's Software and ImageDescription: they carry the spacing)."""
    with tempfile.NamedTemporaryFile(suffix=".tif") as f:
        with tifffile.TiffWriter(f.name) as w:
            # Page by page: a page one voxel wide stays one (a stacked
            # array would not).
            for i, page in enumerate(pages):
                tags = []
                if i == 0 and G["program"] == "dorvane":
                    for tag in (305, 270):
                        raw = info["software" if tag == 305 else "description"]
                        if raw:
                            tags.append((tag, "s", 0, raw, True))
                w.write(page, photometric="minisblack", metadata=None, software=False,
                        extratags=tags)
        with open(f.name, "rb") as g:
            return g.read()


def clean_stacks(path, truth=None):
    """(stored, shown): bytes of clean uncompressed grey stacks holding the
    voxels of `path` as stored and as a viewer shows them (None where both
    are the same); raises ValueError saying why there are none."""
    pages, info = read_pages(path, truth)
    if not pages:
        raise ValueError("tifffile reads no page")
    # A page of one sample that claims colour comes as (y, x, 1).
    pages = [a[..., 0] if a.ndim == 3 and a.shape[-1] == 1 else a for a in pages]
    shapes = {(a.shape, a.dtype.str) for a in pages}
    if len(shapes) != 1:
        raise ValueError(f"tifffile reads pages of different kinds: {sorted(shapes)[:3]}")
    if pages[0].ndim != 2:
        raise ValueError(f"tifffile reads pages of shape {pages[0].shape}")
    shown = [shown_voxels(a, *kind) for a, kind in zip(pages, info["kinds"])]
    if G["program"] == "dorvane":
        # Dorvane's filter and its output stretch depend on the order of the
        # grey values only up to a shift: signed voxels shifted by 128 are the
        # unsigned stack they stand for.
        pages, shown = ([(a.astype(np.int16) + 128).astype(np.uint8) if a.dtype == np.int8
                         else a for a in s] for s in (pages, shown))
    same = all(a.dtype == b.dtype and np.array_equal(a, b) for a, b in zip(pages, shown))
    return encode(pages, info), None if same else encode(shown, info)


def clean_result(clean, body, timeout):
    """Comparable result of the program on the clean stack, cached on disk
    by the hash of the clean file (identical decodes run once)."""
    key = hashlib.sha256(clean + repr(body).encode()).hexdigest()
    cache = os.path.join(G["cache"], key + ".json")
    if os.path.exists(cache):
        try:
            with open(cache) as f:
                return json.load(f)
        except (OSError, ValueError):
            pass
    with tempfile.TemporaryDirectory(prefix="fuzz-clean-") as work:
        with open(os.path.join(work, STACK), "wb") as f:
            f.write(clean)
        res = run_program(G["program"], STACK, work, body, timeout)
    result = comparable(res)
    result["hang"] = res["hang"]
    tmp = cache + f".{os.getpid()}"
    with open(tmp, "w") as f:
        json.dump(result, f)
    os.replace(tmp, cache)
    return result


def voxels(result):
    """The output stack's voxels (z, y, x), or None when unreadable."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            a = tifffile.imread(io.BytesIO(base64.b64decode(result["file"])))
        return a.reshape((-1,) + a.shape[-2:])
    except Exception:
        return None


def voxel_difference(a, b):
    """How two Dorvane output stacks differ in their voxels, or None."""
    va, vb = voxels(a), voxels(b)
    if va is None or vb is None:
        return None if (va is None) == (vb is None) else "output unreadable on one side"
    if va.shape != vb.shape:
        return f"output voxels differ: stack {va.shape[::-1]} vs clean {vb.shape[::-1]}"
    diff = np.argwhere(va != vb)
    if not len(diff):
        return None
    z, y, x = diff[0]
    return (f"output voxels differ: {len(diff)} of {va.size}, the first at x {x}, y {y}, "
            f"page {z + 1}: {va[z, y, x]} vs clean {vb[z, y, x]}")


def difference(a, b, core=False):
    """How result a differs from the clean result b, or None; `core`: only
    status, HOC text and output voxels."""
    if a.get("status") != b.get("status"):
        return f"clean re-run ends with status {b['status']}"
    if a.get("hoc") != b.get("hoc"):
        la, lb = (a["hoc"] or "").splitlines(), (b["hoc"] or "").splitlines()
        for i, (x, y) in enumerate(zip(la, lb)):
            if x != y:
                return f"hoc line {i + 1}: {x[:60]!r} vs clean {y[:60]!r}"
        return f"hoc: {len(la)} lines vs clean {len(lb)}"
    if a.get("output") != b.get("output") and a.get("file") is not None:
        d = voxel_difference(a, b)
        if d:
            return d
    if core:
        return None
    if a.get("stdout") != b.get("stdout"):
        la, lb = a["stdout"].splitlines(), b["stdout"].splitlines()
        for i, (x, y) in enumerate(zip(la, lb)):
            if x != y:
                return f"stdout line {i + 1}: {x[:60]!r} vs clean {y[:60]!r}"
        return f"stdout: {len(la)} lines vs clean {len(lb)}"
    if a.get("output") != b.get("output"):
        return "output file differs (voxels equal)"
    return None


def diff_signature(diff):
    if diff.startswith("hoc"):
        return "hoc text differs"
    if diff.startswith("output voxels differ:"):
        return "output voxels differ"
    return re.sub(r"\d+(\.\d+)?", "N", diff)


# ---------------------------------------------------------------- one case
def make_case(name, seed):
    """(body, bytes, description, facts): facts say whether the stack is a
    valid one of a common writer ("valid", with the voxels written as
    "truth") or the seed's data damaged ("undamaged": the seed's bytes)."""
    if name in writers.WRITERS:
        body, data, log, truth = writers.valid_stack(G["program"], name, seed)
        return body, data, log, {"valid": True, "truth": truth}
    body, data = G["seeds"][name]
    if seed < 0:
        valid = not any(name.endswith(x) for x in recipes.INVALID)
        return body, data, "unmutated seed", {"valid": valid}
    mutated, log = tiffmutate.mutate(data, name, seed)
    facts = {"seed": data}
    if tiffmutate.data_only_change(data, mutated):
        facts["undamaged"] = data
    return body, mutated, log, facts


def sampled(name, seed, log, rate):
    """Whether valgrind runs this case: every unmutated seed; cases that
    shorten a tag of fixed length or damage compressed data at five times
    `rate`; others at `rate`."""
    if rate <= 0:
        return False
    if seed < 0:
        return True
    if re.search(r"shorten|damage", log) or name.endswith("-short"):
        rate *= 5
    h = int(hashlib.sha256(f"{name}:{seed}".encode()).hexdigest()[:8], 16)
    return h < rate * 2**32


def compare(mine, stored, shown, body, timeout):
    """(class, signature, summary) of a status-0 run against the clean
    re-runs of the voxels as stored and as shown, or None when it agrees
    with one of them. Where the two views give other results (status, HOC
    text, output voxels), a run that follows one of them is reader-dependent."""
    theirs = clean_result(stored, body, timeout)
    diff = difference(mine, theirs)
    if shown is None:
        return None if diff is None else ("status0-differs", diff_signature(diff), diff)
    seen = clean_result(shown, body, timeout)
    diff_seen = difference(mine, seen)
    views_differ = difference(seen, theirs, core=True)
    if not views_differ:
        if diff is None or diff_seen is None:
            return None
        return ("status0-differs", diff_signature(diff),
                f"{diff}; against the voxels as shown: {diff_seen}")
    if difference(mine, theirs, core=True) is None:
        return ("status0-reader-dependent", "follows the stored values",
                "follows the stored values; the voxels as shown give: "
                f"{difference(seen, mine, core=True)}" + (f" (beside: {diff})" if diff else ""))
    if difference(mine, seen, core=True) is None:
        return ("status0-reader-dependent", "follows the voxels as shown",
                "follows the voxels as shown; the stored values give: "
                f"{difference(theirs, mine, core=True)}"
                + (f" (beside: {diff_seen})" if diff_seen else ""))
    return ("status0-differs", diff_signature(diff),
            f"{diff}; against the voxels as shown: {diff_seen}")


def classify(name, seed, data, body, facts, keep=None, valgrind=False):
    """(class or None, signature, summary, details, result) of one run."""
    timeout = G["timeout"]
    work = keep or tempfile.mkdtemp(prefix="fuzz-run-")
    try:
        os.makedirs(work, exist_ok=True)
        path = os.path.join(work, STACK)
        with open(path, "wb") as f:
            f.write(data)
        if valgrind:
            vg = run_program(G["program"], STACK, work, body, timeout, valgrind=True)
            if VALGRIND_ERROR.search(vg["stderr"]):
                sig = valgrind_signature(vg["stderr"])
                return "valgrind", sig, sig, valgrind_report(vg["stderr"])[:8000], vg
        res = run_program(G["program"], STACK, work, body, timeout)
        text = res["stderr"] + res["stdout"]
        if SANITIZER.search(text):
            sig = sanitizer_signature(text)
            return "sanitizer", sig, sig, text[-6000:], res
        if res["hang"]:
            return "hang", "hang", f"no end within {timeout} s", "", res
        if res["status"] is not None and res["status"] < 0:
            sig = f"signal {-res['status']}"
            return "signal", sig, sig, res["stderr"][-3000:], res
        if res["status"] != 0:
            if facts.get("valid"):
                sig, reason = refusal_signature(res)
                return "valid-refused", sig, reason, res["stdout"][-3000:], res
            return None, "", "", "", res
        try:
            stored, shown = clean_stacks(path, facts.get("truth"))
        except Exception as e:  # tifffile refuses the file
            if facts.get("valid"):
                # A compression tifffile cannot decode (JPEG, ZSTD): nothing
                # to compare with.
                return None, "", "", "", res
            msg = f"{type(e).__name__}: {str(e).splitlines()[0][:100] if str(e) else ''}"
            if "undamaged" in facts:
                return damaged(facts["undamaged"], res, body, timeout, msg, "data damaged")
            if DECODE_ERROR.search(msg) and "seed" in facts:
                # The strips' structure changed (byte counts, offsets, sizes)
                # so that their data no longer decodes: damage all the same.
                return damaged(facts["seed"], res, body, timeout, msg, "strips changed")
            sig = re.sub(r"\d+", "N", msg)
            return "status0-refused-by-tifffile", sig, msg, "", res
        found = compare(comparable(res), stored, shown, body, timeout)
        if found is None:
            return None, "", "", "", res
        return found + ("", res)
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)


# tifffile's refusals that say the compressed data does not decode.
DECODE_ERROR = re.compile(r"while decompressing|LZW code|^error:")


def damaged(undamaged, res, body, timeout, msg, how):
    """A status-0 run on damaged data that tifffile refuses: compared with
    the program's result on the undamaged stack it came from."""
    with tempfile.TemporaryDirectory(prefix="fuzz-undamaged-") as work:
        path = os.path.join(work, STACK)
        with open(path, "wb") as f:
            f.write(undamaged)
        stored, _ = clean_stacks(path)
    diff = difference(comparable(res), clean_result(stored, body, timeout))
    if diff is None:
        return ("status0-damaged", f"{how}; the result is the undamaged stack's",
                f"{how}, tifffile refuses it ({msg}); the result is the undamaged "
                "stack's", "", res)
    return ("status0-damaged", f"{how}; differs from the undamaged stack: "
            f"{diff_signature(diff)}",
            f"{how}, tifffile refuses it ({msg}); against the undamaged stack: {diff}",
            "", res)


def touched(log):
    """What a one-step mutation changed (kind and tag), for grouping runs
    whose results differ; "several steps" otherwise."""
    if ";" in log:
        return "several steps"
    return re.sub(r"@.*|\[.*|=.*| page \d+ strip.*| count \d+ of \d+", "", log).strip()


def work_case(args):
    name, seed = args
    try:
        body, data, log, facts = make_case(name, seed)
    except Exception as e:  # a fault of the fuzzer's own: kept, not fatal
        return {"recipe": name, "seed": seed, "class": "fuzzer-error",
                "signature": f"{type(e).__name__}: {e}"[:120], "summary": repr(e)[:300],
                "details": "", "log": "", "status": None, "seconds": 0.0, "data": b"",
                "valgrind": False, "valid": False, "damaged": False}
    start = time.monotonic()
    under_valgrind = sampled(name, seed, log, G["valgrind"])
    cls, sig, summary, details, res = classify(name, seed, data, body, facts,
                                               valgrind=under_valgrind)
    if cls in ("status0-differs", "status0-refused-by-tifffile", "status0-reader-dependent",
               "status0-damaged"):
        sig = f"{sig} | {touched(log)}"
    if cls == "valid-refused":
        sig = f"{sig} | {name if seed >= 0 else 'seed'}"
    return {"recipe": name, "seed": seed, "class": cls, "signature": sig, "summary": summary,
            "details": details, "log": log, "status": res["status"],
            "seconds": time.monotonic() - start, "data": data if cls else None,
            "valgrind": under_valgrind, "valid": bool(facts.get("valid")),
            "damaged": "undamaged" in facts}


# ---------------------------------------------------------------- known cases
def _each_page(edit):
    def run(t):
        for page in range(len(t.ifds)):
            edit(t, page)
    return run


def _set_count(tag, count):
    def edit(t, page):
        e = t.ifds[page].find(tag)
        t.pack(t.cfmt if t.big else "I", e.pos + 4, count)
    return edit


def _first_page_strip_offset_zero(t):
    e = t.ifds[0].find(273)
    t.set_value(e, 2, 0)


# Hand-made mutations the random ones must also find: name -> (program,
# recipe, edit of the parsed file, what it shows).
KNOWN = {
    "first-page-subfiletype": (
        "spindlow", "n8-24pages",
        lambda t: tiffmutate.add_entry(t, 0, 254, 4, [0]),
        "the first of 24 pages alone carries NewSubfileType 0"),
    "orientation-16bit-mask": (
        "spindlow", "n16-mask01",
        _each_page(lambda t, p: tiffmutate.add_entry(t, p, 274, 3, [2])),
        "Orientation 2 on a 16-bit 0/1 mask"),
    "predictor-count-2": (
        "dorvane", "g8-deflate-pred", _each_page(_set_count(317, 2)),
        "Deflate with predictor whose Predictor entry counts 2 values"),
    "strip-offset-zero": (
        "dorvane", "g8-strips", _first_page_strip_offset_zero,
        "one StripOffsets entry 0"),
    "strip-offset-zero-spindlow": (
        "spindlow", "n8-strips", _first_page_strip_offset_zero,
        "one StripOffsets entry 0"),
    "signed-8bit": (
        "dorvane", "g8",
        _each_page(lambda t, p: tiffmutate.add_entry(t, p, 339, 3, [2])),
        "8-bit pages with SampleFormat 2 (signed)"),
}


def known_case(name):
    program, recipe, edit, what = KNOWN[name]
    body, data = G["seeds"][recipe]
    t = tiffmutate.Tiff(data)
    edit(t)
    return body, bytes(t.data), f"{name}: {what}"


# ---------------------------------------------------------------- driver
def init(program, exe, seeds, cache, timeout, valgrind=0.0):
    G.update(program=program, exe=exe, seeds=seeds, cache=cache, timeout=timeout,
             valgrind=valgrind)


def replay_command(program, exe, recipe, seed):
    return (f"/usr/bin/python3 tests/fuzz/tiff_differential_fuzz.py {program} "
            f"--exe {os.path.relpath(exe, ROOT)} --replay {recipe}:{seed}")


def record(findings, program, exe, r, table):
    folder = os.path.join(findings, program, r["class"])
    os.makedirs(folder, exist_ok=True)
    stem = os.path.join(folder, f"{r['recipe']}-{r['seed']}")
    with open(stem + ".tif", "wb") as f:
        f.write(r["data"])
    with open(stem + ".txt", "w") as f:
        f.write(f"{r['class']}: {r['summary']}\nmutation: {r['log']}\n"
                f"replay: {replay_command(program, exe, r['recipe'], r['seed'])}\n\n"
                f"{r['details']}")
    key = f"{r['class']} || {r['signature']}"
    row = table.setdefault(key, {"class": r["class"], "signature": r["signature"], "count": 0,
                                 "examples": []})
    row["count"] += 1
    # The examples with the fewest mutation steps explain a group best.
    row["examples"].append({"case": f"{r['recipe']}:{r['seed']}", "summary": r["summary"],
                            "mutation": r["log"]})
    row["examples"].sort(key=lambda x: (x["mutation"].count(";"), len(x["mutation"])))
    del row["examples"][5:]


def write_summary(findings, program, exe, table, stats):
    path = os.path.join(findings, program, "summary")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".json", "w") as f:
        json.dump({"stats": stats, "findings": table}, f, indent=1)
    with open(path + ".txt", "w") as f:
        f.write(f"{program} ({stats['exe']}): {stats['runs']} runs in {stats['seconds']:.0f} s "
                f"({stats['runs'] / max(stats['seconds'], 1e-9):.2f} runs/s), "
                f"status 0: {stats['status0']}; valid stacks {stats['valid']}, damaged data "
                f"{stats['damaged']}, under valgrind {stats['valgrind']}; statuses "
                f"{stats['statuses']}\n\n")
        for row in sorted(table.values(), key=lambda r: (r["class"], -r["count"])):
            f.write(f"[{row['class']}] x{row['count']}  {row['signature']}\n")
            for x in row["examples"][:3]:
                recipe, seed = x["case"].split(":")
                f.write(f"    {x['summary']}\n      mutation: {x['mutation']}\n"
                        f"      {replay_command(program, exe, recipe, seed)}\n")


def build_seeds(program, exe, folder, dorvane):
    return recipes.build(program, folder, dorvane)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program", choices=["spindlow", "dorvane"])
    ap.add_argument("--build", choices=["asan", "release"], default="asan",
                    help="which build's program runs: build-asan/ (default) or build/")
    ap.add_argument("--exe", help="the program to run (default: that of --build)")
    ap.add_argument("--dorvane", help="Dorvane to write the Dorvane-written seed "
                    "(default: that of --build)")
    ap.add_argument("--valgrind", type=float, default=0.0, metavar="RATE",
                    help="share of runs also run under valgrind (default 0; see README)")
    ap.add_argument("--runs", type=int, default=1000,
                    help="cases: mutated runs and valid stacks (default 1000)")
    ap.add_argument("--max-seconds", type=float, default=3600, help="stop after this time")
    ap.add_argument("--first-seed", type=int, default=0)
    ap.add_argument("--workers", type=int, default=max((os.cpu_count() or 2) - 1, 1))
    ap.add_argument("--timeout", type=float, default=60, help="seconds a run may take")
    ap.add_argument("--findings", default="/work/fuzz-findings")
    ap.add_argument("--recipes", help="comma-separated seed and writer names (default: all)")
    ap.add_argument("--replay", help="RECIPE:SEED: run one case and show the result "
                    "(SEED -1: the unmutated seed; RECIPE a writer: a valid stack)")
    ap.add_argument("--known", nargs="?", const="all",
                    help="run the hand-made cases of this program (or one by name)")
    ap.add_argument("--recheck", metavar="FOLDER",
                    help="run the findings of an earlier run (its findings folder) again and "
                    "group those that remain into --findings")
    ap.add_argument("--write", metavar="PATH", help="with --replay: write the mutated file "
                    "there and stop; with --known: write the cases into that folder")
    ap.add_argument("--keep", metavar="DIR", help="with --replay: run in DIR and keep it")
    a = ap.parse_args()

    build = os.path.join(ROOT, "build-asan" if a.build == "asan" else "build")
    exe = os.path.abspath(a.exe or os.path.join(
        build, "tracer/Spindlow" if a.program == "spindlow" else "commandlinetools/Dorvane"))
    dorvane = os.path.abspath(a.dorvane or os.path.join(build, "commandlinetools/Dorvane"))
    cache = os.path.join(a.findings, ".clean-cache", a.program,
                         hashlib.sha256(open(exe, "rb").read()).hexdigest()[:16])
    os.makedirs(cache, exist_ok=True)
    seeds = build_seeds(a.program, exe, os.path.join(a.findings, ".seeds", a.program), dorvane)
    names = sorted(seeds) + writers.WRITERS
    if a.recipes:
        chosen = a.recipes.split(",")
        seeds = {k: v for k, v in seeds.items() if k in chosen}
        names = [n for n in names if n in chosen]
    init(a.program, exe, seeds, cache, a.timeout, a.valgrind)

    if a.known:
        for name, (program, recipe, _, _) in KNOWN.items():
            if program != a.program or a.known not in ("all", name):
                continue
            body, data, log = known_case(name)
            cls, sig, summary, _, res = classify(recipe, name, data, body, {},
                                                 valgrind=a.valgrind > 0)
            print(f"{log}\n    status {res['status']}, class {cls}: {summary}")
            if a.write:
                with open(os.path.join(a.write, name + ".tif"), "wb") as f:
                    f.write(data)
        return 0

    if a.replay:
        recipe, seed = a.replay.rsplit(":", 1)
        body, data, log, facts = make_case(recipe, int(seed))
        print(f"case: {log}")
        if a.write:
            with open(a.write, "wb") as f:
                f.write(data)
            return 0
        cls, sig, summary, details, res = classify(recipe, int(seed), data, body, facts, a.keep,
                                                   valgrind=a.valgrind > 0)
        print(f"status {res['status']} in {res['seconds']:.2f} s")
        print(f"class: {cls or 'none (agrees or refused)'}\nsignature: {sig}\nsummary: {summary}")
        if details:
            print(details[-4000:])
        return 0

    if a.recheck:
        folder = os.path.join(a.recheck, a.program)
        cases = sorted({re.match(r"(.*?)-(-?\d+)$", f[:-4]).groups()
                        for _, _, files in os.walk(folder) for f in files if f.endswith(".tif")})
        cases = [(recipe, int(seed)) for recipe, seed in cases]
    else:
        # The unmutated seeds first: a valid one refused is a finding.
        cases = [(name, -1) for name in sorted(seeds)]
        cases += [(names[i % len(names)], a.first_seed + i) for i in range(a.runs)]
    run_cases(a, exe, cases)
    return 0


def run_cases(a, exe, cases):
    seeds, cache = G["seeds"], G["cache"]
    table, stats = {}, {"runs": 0, "status0": 0, "seconds": 0.0, "findings": 0,
                        "valgrind": 0, "valid": 0, "damaged": 0, "statuses": {},
                        "exe": exe}
    start = time.monotonic()
    with multiprocessing.Pool(a.workers, initializer=init,
                              initargs=(a.program, exe, seeds, cache, a.timeout,
                                        a.valgrind)) as pool:
        for r in pool.imap_unordered(work_case, cases, chunksize=4):
            stats["runs"] += 1
            stats["status0"] += r["status"] == 0
            stats["valgrind"] += r["valgrind"]
            stats["valid"] += r["valid"]
            stats["damaged"] += r["damaged"]
            st = str(r["status"])
            stats["statuses"][st] = stats["statuses"].get(st, 0) + 1
            if r["class"]:
                stats["findings"] += 1
                record(a.findings, a.program, exe, r, table)
            stats["seconds"] = time.monotonic() - start
            if stats["runs"] % 200 == 0:
                write_summary(a.findings, a.program, exe, table, stats)
                print(f"{stats['runs']} runs, {stats['runs'] / stats['seconds']:.2f}/s, "
                      f"{stats['findings']} findings in {len(table)} groups", flush=True)
            if stats["seconds"] > a.max_seconds:
                pool.terminate()
                break
    write_summary(a.findings, a.program, exe, table, stats)
    print(open(os.path.join(a.findings, a.program, "summary.txt")).read())


if __name__ == "__main__":
    sys.exit(main())
