#!/usr/bin/python3
"""Runs two builds of Spindlow and Dorvane on the same valid stacks saved in
many forms, and compares their whole results byte for byte: HOC files,
filtered stacks, and printed lines (standard output and error, with lines of
timings left out).
Usage: compare_stack_runs.py OLD_BUILD NEW_BUILD WORK_DIR"""
import os, re, shutil, subprocess, sys
import numpy as np
import tifffile

old, new, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)

def run(cmd, cwd, stdin=''):
    # One thread: the progress lines of parallel blocks interleave otherwise.
    env = dict(os.environ, OMP_NUM_THREADS='1')
    r = subprocess.run(cmd, cwd=cwd, input=stdin.encode(), capture_output=True, timeout=900, env=env)
    return r.returncode, r.stdout, r.stderr

TIMING = re.compile(rb'(took|seconds)')
def printed(out):
    return b'\n'.join(l for l in out.split(b'\n') if not TIMING.search(l))

def remove_rows_per_strip(path):
    """Removes the RowsPerStrip entry of every page of a classic little-endian
    TIFF (as tiffcp writes it): a page in one strip then reads as the TIFF
    default of 2^32 - 1 rows a strip."""
    b = bytearray(open(path, 'rb').read())
    get = lambda at, n: int.from_bytes(b[at:at + n], 'little')
    ifd = get(4, 4)
    while ifd:
        count = get(ifd, 2)
        end = ifd + 2 + 12 * count + 4
        for e in range(count):
            entry = ifd + 2 + 12 * e
            if get(entry, 2) == 278:
                b[entry:end - 12] = b[entry + 12:end]
                b[ifd:ifd + 2] = (count - 1).to_bytes(2, 'little')
                break
        ifd = get(ifd + 2 + 12 * get(ifd, 2), 4)
    open(path, 'wb').write(b)

def variants(src, prefix, out_dir):
    """The stack `src` in every form; returns names."""
    a = tifffile.imread(src)
    names = []
    def tcp(name, *args):
        subprocess.run(['tiffcp', *args, src, os.path.join(out_dir, name)], check=True)
        names.append(name)
    tcp(prefix + 'none.tif', '-c', 'none')
    tcp(prefix + 'zip.tif', '-c', 'zip')
    tcp(prefix + 'zip-pred.tif', '-c', 'zip:2')
    tcp(prefix + 'zip-pred-r16.tif', '-c', 'zip:2', '-r', '16')
    tcp(prefix + 'zip-r16.tif', '-c', 'zip', '-r', '16')
    tcp(prefix + 'zip-page.tif', '-c', 'zip', '-r', str(a.shape[1]))
    tcp(prefix + 'zip-pred-page-untagged.tif', '-c', 'zip:2', '-r', str(a.shape[1]))
    remove_rows_per_strip(os.path.join(out_dir, prefix + 'zip-pred-page-untagged.tif'))
    tcp(prefix + 'lzw.tif', '-c', 'lzw')
    tcp(prefix + 'lzw-pred.tif', '-c', 'lzw:2')
    tcp(prefix + 'packbits.tif', '-c', 'packbits')
    tcp(prefix + 'bigtiff.tif', '-8')
    tcp(prefix + 'bigendian.tif', '-B')
    tifffile.imwrite(os.path.join(out_dir, prefix + 'imagej.tif'), a, imagej=True)
    names.append(prefix + 'imagej.tif')
    tifffile.imwrite(os.path.join(out_dir, prefix + 'tifffile-zlib.tif'), a, compression='zlib',
                     photometric='minisblack')
    names.append(prefix + 'tifffile-zlib.tif')
    cmap = np.array([np.arange(256) * 257] * 3, dtype=np.uint16)
    tifffile.imwrite(os.path.join(out_dir, prefix + 'palette.tif'), a, photometric='palette',
                     colormap=cmap)
    names.append(prefix + 'palette.tif')
    return names

same, differ = [], []
for build in ('old', 'new'):
    os.makedirs(os.path.join(work, build), exist_ok=True)
stacks = os.path.join(work, 'stacks')
os.makedirs(stacks, exist_ok=True)

# Spindlow: the generated neuron.
body = subprocess.run([os.path.join(new, 'tracer/MakeSampleStack'), os.path.join(stacks, 'neuron.tif')],
                      capture_output=True, check=True).stdout.decode().split()
spindlow_names = variants(os.path.join(stacks, 'neuron.tif'), 'neuron-', stacks)
# Dorvane: a small grey stack of smooth values, and a stack Dorvane wrote.
z, y, x = np.mgrid[0:12, 0:40, 0:48]
grey = (127 + 100 * np.sin(x / 5.0) * np.cos(y / 7.0) * np.cos(z / 3.0)).astype(np.uint8)
tifffile.imwrite(os.path.join(stacks, 'grey.tif'), grey, photometric='minisblack')
dorvane_names = variants(os.path.join(stacks, 'grey.tif'), 'grey-', stacks)
run([os.path.join(new, 'commandlinetools/Dorvane'), 'grey.tif', 'grey-dorvane.tif'], stacks)
dorvane_names.append('grey-dorvane.tif')
spindlow_names.append('grey-dorvane.tif')

for name in spindlow_names:
    results = {}
    for build, root in (('old', old), ('new', new)):
        d = os.path.join(work, build)
        shutil.copy(os.path.join(stacks, name), d)
        hoc = name + '.hoc'
        if os.path.exists(os.path.join(d, hoc)):
            os.remove(os.path.join(d, hoc))
        xyz = body if name.startswith('neuron') else ['24', '20', '6']
        st, out, err = run([os.path.join(root, 'tracer/Spindlow')], d,
                           '\n'.join([name, *xyz, hoc, 'A']) + '\n')
        h = open(os.path.join(d, hoc), 'rb').read() if os.path.exists(os.path.join(d, hoc)) else None
        results[build] = (st, printed(out), printed(err), h)
    ok = results['old'] == results['new']
    (same if ok else differ).append('Spindlow ' + name + ' (status %d)' % results['new'][0])

for name in dorvane_names:
    results = {}
    for build, root in (('old', old), ('new', new)):
        d = os.path.join(work, build)
        shutil.copy(os.path.join(stacks, name), d)
        out_name = 'filtered-' + name
        if os.path.exists(os.path.join(d, out_name)):
            os.remove(os.path.join(d, out_name))
        st, out, err = run([os.path.join(root, 'commandlinetools/Dorvane'), name, out_name], d)
        f = open(os.path.join(d, out_name), 'rb').read() if os.path.exists(os.path.join(d, out_name)) else None
        results[build] = (st, printed(out), printed(err), f)
    ok = results['old'] == results['new']
    (same if ok else differ).append('Dorvane ' + name + ' (status %d)' % results['new'][0])

print('byte-identical:')
for s in same: print('  ' + s)
print('different:')
for s in differ: print('  ' + s)
sys.exit(1 if differ else 0)
