#!/usr/bin/python3
"""Differential fuzzer of Spindlow and Dorvane against tifffile.

Mutates the TIFF structure of small seed stacks, runs a program of the
sanitizer build on each, and for every run that ends with status 0 runs the
same program again on a clean uncompressed stack written from what tifffile
reads of the same file: the results must be identical. Findings: a sanitizer
report, a signal, a hang, a status 0 on a file tifffile refuses, and a status 0
whose results differ from the clean re-run. See README.md beside this file.
"""
import argparse
import hashlib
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


tifffile.TIFF.DECOMPRESSORS._codecs[5] = lzw_decode

# Filled in each worker by init().
G = {}


# ---------------------------------------------------------------- running
def run_program(program, path, workdir, body, timeout):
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
    return {"status": proc.returncode, "hang": hang, "stdout": out.decode("latin-1"),
            "stderr": err.decode("latin-1"), "output": output,
            "seconds": time.monotonic() - start}


def comparable(result):
    """What must agree between a run and its clean re-run."""
    lines = [l for l in result["stdout"].splitlines() if not VARYING.search(l)]
    out = result["output"]
    return {"status": result["status"], "stdout": "\n".join(lines),
            "output": hashlib.sha256(out).hexdigest() if out is not None else None,
            "hoc": out.decode("latin-1") if (out is not None and G["program"] == "spindlow")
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


# ---------------------------------------------------------------- clean stack
def raw_text(tf, page, tag):
    """The bytes of a text tag as stored, up to its first NUL, or None."""
    t = page.tags.get(tag)
    if t is None or not t.count:
        return None
    tf.filehandle.seek(t.valueoffset)
    raw = tf.filehandle.read(t.count).split(b"\0")[0]
    return raw or None


def tifffile_read(path):
    """(pages, info) as tifffile reads them: the pages' arrays and, per page,
    photometric and colour map; raises when it refuses the file."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with tifffile.TiffFile(path) as tf:
            pages = [p.asarray() for p in tf.pages]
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


def clean_stack(path):
    """Bytes of a clean uncompressed stack holding what tifffile reads of
    `path`, or raises ValueError saying why there is none."""
    try:
        pages, info = tifffile_read(path)
    except Exception:
        with open(path, "rb") as f:
            cut = first_values(f.read())
        if cut is None:
            raise
        with tempfile.NamedTemporaryFile(suffix=".tif") as f:
            f.write(cut)
            f.flush()
            pages, info = tifffile_read(f.name)
    if not pages:
        raise ValueError("tifffile reads no page")
    # A page of one sample that claims colour comes as (y, x, 1).
    pages = [a[..., 0] if a.ndim == 3 and a.shape[-1] == 1 else a for a in pages]
    shapes = {(a.shape, a.dtype.str) for a in pages}
    if len(shapes) != 1:
        raise ValueError(f"tifffile reads pages of different kinds: {sorted(shapes)[:3]}")
    if pages[0].ndim != 2:
        raise ValueError(f"tifffile reads pages of shape {pages[0].shape}")
    if G["program"] == "dorvane" and pages[0].dtype == np.int8:
        # Dorvane's filter and its output stretch depend on the order of the
        # grey values only up to a shift: signed voxels shifted by 128 are the
        # unsigned stack they stand for.
        pages = [(a.astype(np.int16) + 128).astype(np.uint8) for a in pages]
    # Page by page: each keeps its photometric kind and colour map, and a
    # page one voxel wide stays one (a stacked array would not).
    with tempfile.NamedTemporaryFile(suffix=".tif") as f:
        with tifffile.TiffWriter(f.name) as w:
            for i, (page, (photometric, colormap)) in enumerate(zip(pages, info["kinds"])):
                kw = {"photometric": "minisblack"}
                if photometric == 3 and colormap is not None:
                    kw = {"photometric": "palette", "colormap": colormap}
                elif photometric == 0 and page.dtype.kind in "ui":
                    kw = {"photometric": "miniswhite"}
                tags = []
                if i == 0 and G["program"] == "dorvane":
                    for tag in (305, 270):
                        raw = info["software" if tag == 305 else "description"]
                        if raw:
                            tags.append((tag, "s", 0, raw, True))
                w.write(page, metadata=None, software=False, extratags=tags, **kw)
        with open(f.name, "rb") as g:
            return g.read()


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


def difference(a, b):
    for key in ("status", "hoc", "stdout", "output"):
        if a.get(key) != b.get(key):
            if key == "status":
                return f"clean re-run ends with status {b['status']}"
            if key == "stdout" or key == "hoc":
                la, lb = a[key].splitlines(), b[key].splitlines()
                for i, (x, y) in enumerate(zip(la, lb)):
                    if x != y:
                        return f"{key} line {i + 1}: {x[:60]!r} vs clean {y[:60]!r}"
                return f"{key}: {len(la)} lines vs clean {len(lb)}"
            return "output file differs"
    return None


# ---------------------------------------------------------------- one case
def make_case(name, seed):
    body, data = G["seeds"][name]
    if seed < 0:
        return body, data, "unmutated seed"
    mutated, log = tiffmutate.mutate(data, name, seed)
    return body, mutated, log


def classify(name, seed, data, body, keep=None):
    """(class or None, signature, summary, details) of one run on `data`."""
    timeout = G["timeout"]
    work = keep or tempfile.mkdtemp(prefix="fuzz-run-")
    try:
        os.makedirs(work, exist_ok=True)
        path = os.path.join(work, STACK)
        with open(path, "wb") as f:
            f.write(data)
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
            return None, "", "", "", res
        try:
            clean = clean_stack(path)
        except Exception as e:  # tifffile refuses the file
            msg = f"{type(e).__name__}: {str(e).splitlines()[0][:100] if str(e) else ''}"
            sig = re.sub(r"\d+", "N", msg)
            return "status0-refused-by-tifffile", sig, msg, "", res
        mine = comparable(res)
        theirs = clean_result(clean, body, timeout)
        diff = difference(mine, theirs)
        if diff is None:
            return None, "", "", "", res
        sig = "hoc text differs" if diff.startswith("hoc") else re.sub(r"\d+(\.\d+)?", "N", diff)
        return "status0-differs", sig, diff, "", res
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)


def touched(log):
    """What a one-step mutation changed (kind and tag), for grouping runs
    whose results differ; "several steps" otherwise."""
    if ";" in log:
        return "several steps"
    return re.sub(r"@.*|\[.*|=.*", "", log).strip()


def work_case(args):
    name, seed = args
    body, data, log = make_case(name, seed)
    start = time.monotonic()
    cls, sig, summary, details, res = classify(name, seed, data, body)
    if cls in ("status0-differs", "status0-refused-by-tifffile"):
        sig = f"{sig} | {touched(log)}"
    return {"recipe": name, "seed": seed, "class": cls, "signature": sig, "summary": summary,
            "details": details, "log": log, "status": res["status"],
            "seconds": time.monotonic() - start, "data": data if cls else None}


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
def init(program, exe, seeds, cache, timeout):
    G.update(program=program, exe=exe, seeds=seeds, cache=cache, timeout=timeout)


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
        f.write(f"{program}: {stats['runs']} runs in {stats['seconds']:.0f} s "
                f"({stats['runs'] / max(stats['seconds'], 1e-9):.2f} runs/s), "
                f"status 0: {stats['status0']}\n\n")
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
    ap.add_argument("--exe", help="program of the sanitizer build (default: build-asan/...)")
    ap.add_argument("--dorvane", help="Dorvane to write the Dorvane-written seed "
                    "(default: build-asan/commandlinetools/Dorvane)")
    ap.add_argument("--runs", type=int, default=1000, help="mutated runs (default 1000)")
    ap.add_argument("--max-seconds", type=float, default=3600, help="stop after this time")
    ap.add_argument("--first-seed", type=int, default=0)
    ap.add_argument("--workers", type=int, default=max((os.cpu_count() or 2) - 1, 1))
    ap.add_argument("--timeout", type=float, default=60, help="seconds a run may take")
    ap.add_argument("--findings", default="/work/fuzz-findings")
    ap.add_argument("--recipes", help="comma-separated seed names (default: all)")
    ap.add_argument("--replay", help="RECIPE:SEED: run one case and show the result "
                    "(SEED -1: the unmutated seed)")
    ap.add_argument("--known", nargs="?", const="all",
                    help="run the hand-made cases of this program (or one by name)")
    ap.add_argument("--recheck", metavar="FOLDER",
                    help="run the findings of an earlier run (its findings folder) again and "
                    "group those that remain into --findings")
    ap.add_argument("--write", metavar="PATH", help="with --replay: write the mutated file "
                    "there and stop; with --known: write the cases into that folder")
    ap.add_argument("--keep", metavar="DIR", help="with --replay: run in DIR and keep it")
    a = ap.parse_args()

    exe = os.path.abspath(a.exe or os.path.join(
        ROOT, "build-asan", "tracer/Spindlow" if a.program == "spindlow"
        else "commandlinetools/Dorvane"))
    dorvane = os.path.abspath(a.dorvane or os.path.join(ROOT, "build-asan/commandlinetools/Dorvane"))
    cache = os.path.join(a.findings, ".clean-cache", a.program,
                         hashlib.sha256(open(exe, "rb").read()).hexdigest()[:16])
    os.makedirs(cache, exist_ok=True)
    seeds = build_seeds(a.program, exe, os.path.join(a.findings, ".seeds", a.program), dorvane)
    if a.recipes:
        seeds = {k: v for k, v in seeds.items() if k in a.recipes.split(",")}
    init(a.program, exe, seeds, cache, a.timeout)

    if a.known:
        for name, (program, recipe, _, _) in KNOWN.items():
            if program != a.program or a.known not in ("all", name):
                continue
            body, data, log = known_case(name)
            cls, sig, summary, _, res = classify(recipe, name, data, body)
            print(f"{log}\n    status {res['status']}, class {cls}: {summary}")
            if a.write:
                with open(os.path.join(a.write, name + ".tif"), "wb") as f:
                    f.write(data)
        return 0

    if a.replay:
        recipe, seed = a.replay.rsplit(":", 1)
        body, data, log = make_case(recipe, int(seed))
        print(f"mutation: {log}")
        if a.write:
            with open(a.write, "wb") as f:
                f.write(data)
            return 0
        cls, sig, summary, details, res = classify(recipe, int(seed), data, body, a.keep)
        print(f"status {res['status']} in {res['seconds']:.2f} s")
        print(f"class: {cls or 'none (agrees or refused)'}\nsignature: {sig}\nsummary: {summary}")
        if details:
            print(details[-4000:])
        return 0

    if a.recheck:
        folder = os.path.join(a.recheck, a.program)
        cases = sorted({tuple(f[:-4].rsplit("-", 1)) for _, _, files in os.walk(folder)
                        for f in files if f.endswith(".tif")})
        cases = [(recipe, int(seed)) for recipe, seed in cases]
    else:
        names = sorted(seeds)
        cases = [(names[i % len(names)], a.first_seed + i) for i in range(a.runs)]
        check_seeds(seeds)
    run_cases(a, exe, cases)
    return 0


def check_seeds(seeds):
    """The unmutated seeds must pass, or the comparison is moot."""
    for name in sorted(seeds):
        cls, _, summary, _, res = classify(name, -1, seeds[name][1], seeds[name][0])
        if res["status"] != 0 or cls:
            print(f"seed {name}: status {res['status']}, {cls}: {summary}", file=sys.stderr)


def run_cases(a, exe, cases):
    seeds, cache = G["seeds"], G["cache"]
    table, stats = {}, {"runs": 0, "status0": 0, "seconds": 0.0, "findings": 0,
                        "statuses": {}}
    start = time.monotonic()
    with multiprocessing.Pool(a.workers, initializer=init,
                              initargs=(a.program, exe, seeds, cache, a.timeout)) as pool:
        for r in pool.imap_unordered(work_case, cases, chunksize=4):
            stats["runs"] += 1
            stats["status0"] += r["status"] == 0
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
