"""TIFF structure parsing and mutation for the differential fuzzer.

Parses the page directories (IFDs) of classic and BigTIFF files in either
byte order and mutates them at the structure level: entry types, counts and
values, added, dropped, duplicated and reordered entries, strip lists, the
next-page chain, truncation and byte flips. A mutation is a pure function of
(seed bytes, mutation seed): random.Random seeded with a string is the same on
every run, so every case replays.
"""
import random
import re
import struct

TYPE_SIZE = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8,
             13: 4, 16: 8, 17: 8, 18: 8}
TYPE_FMT = {1: "B", 2: "B", 3: "H", 4: "I", 6: "b", 7: "B", 8: "h", 9: "i", 11: "f",
            12: "d", 13: "I", 16: "Q", 17: "q", 18: "Q"}

TAG_NAMES = {254: "NewSubfileType", 255: "SubfileType", 256: "ImageWidth", 257: "ImageLength",
             258: "BitsPerSample", 259: "Compression", 262: "Photometric", 266: "FillOrder",
             270: "ImageDescription", 273: "StripOffsets", 274: "Orientation",
             277: "SamplesPerPixel", 278: "RowsPerStrip", 279: "StripByteCounts",
             282: "XResolution", 283: "YResolution", 284: "PlanarConfig", 296: "ResolutionUnit",
             305: "Software", 317: "Predictor", 320: "ColorMap", 322: "TileWidth",
             323: "TileLength", 324: "TileOffsets", 325: "TileByteCounts", 330: "SubIFDs",
             338: "ExtraSamples", 339: "SampleFormat", 340: "SMinSampleValue",
             341: "SMaxSampleValue", 347: "JPEGTables", 529: "YCbCrCoefficients",
             530: "YCbCrSubsampling", 532: "ReferenceBlackWhite", 32997: "ImageDepth",
             50838: "IJMetaDataByteCounts", 50839: "IJMetaData", 269: "DocumentName",
             271: "Make", 272: "Model", 285: "PageName", 297: "PageNumber",
             301: "TransferFunction", 306: "DateTime", 315: "Artist", 316: "HostComputer",
             318: "WhitePoint", 319: "PrimaryChromaticities", 321: "HalftoneHints",
             336: "DotRange", 33432: "Copyright"}

GENERIC = [0, 1, 2, 3, 7, 8, 255, 256, 65535, 65536, 2**31 - 1, 2**31, 2**32 - 1]
INTERESTING = {
    254: [0, 1, 2, 4, 5, 7, 8],
    255: [1, 2, 3, 0, 4],
    258: [1, 2, 4, 8, 12, 16, 24, 32, 64, 0, 7],
    259: [1, 2, 3, 4, 5, 6, 7, 8, 32773, 32946, 34712, 34887, 50000, 0, 65535],
    262: [0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 32844, 32845, 65535],
    266: [1, 2, 0, 3],
    274: [1, 2, 3, 4, 5, 6, 7, 8, 0, 9],
    277: [0, 1, 2, 3, 4],
    284: [1, 2, 0, 3],
    296: [1, 2, 3, 0],
    317: [1, 2, 3, 0, 4, 34892],
    322: [16, 32, 0, 17],
    323: [16, 32, 0, 17],
    338: [0, 1, 2, 3],
    339: [1, 2, 3, 4, 5, 6, 0, 7],
    340: [0, 1, 128, 255],
    341: [0, 1, 255, 65535],
    530: [1, 2, 4],
    32997: [0, 1, 2, 5],
}
# Tags whose count the format fixes: tag -> (type, count, full values). A
# reader may copy such a tag at its fixed length whatever the entry counts,
# so the mutations add them whole and shortened, and shorten those present.
DATETIME = b"2024:01:01 12:00:00\0"
FIXED = {
    306: (2, 20, list(DATETIME)),
    282: (5, 1, [72, 1]), 283: (5, 1, [72, 1]), 296: (3, 1, [2]),
    297: (3, 2, [0, 1]), 318: (5, 2, [3127, 10000, 3290, 10000]),
    319: (5, 6, [64, 100, 33, 100, 30, 100, 60, 100, 15, 100, 6, 100]),
    321: (3, 2, [0, 255]), 336: (3, 2, [0, 255]), 529: (5, 3, [299, 1000, 587, 1000, 114, 1000]),
    530: (3, 2, [2, 2]), 532: (5, 6, [0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1]),
    301: (3, 256, [i * 257 for i in range(256)]),
}
# Text tags a reader may copy; added with and without their ending NUL.
TEXTS = [269, 270, 271, 272, 285, 305, 306, 315, 316, 33432]

# Tags an addition picks from.
ADDABLE = [254, 255, 262, 266, 274, 277, 284, 317, 320, 322, 323, 330, 338, 339, 340, 341, 530,
           32997, 259, 258, 278]


def grey_map(kind, n=256, r=None):
    """A colour map of `n` entries per channel (red, green, blue): grey maps
    that keep index 0 black and the others above it (i * 257, i * 256), ones
    that do not (inverted, 255 to black, constant), and colour or random ones."""
    top = max(n - 1, 1)
    if kind == "i257":
        grey = [i * 65535 // top for i in range(n)]
    elif kind == "i256":
        grey = [(i * 65536 // n) % 65536 for i in range(n)]
    elif kind == "inverted":
        grey = [(top - i) * 65535 // top for i in range(n)]
    elif kind == "255-black":
        grey = [i * 65535 // top if i < top else 0 for i in range(n)]
    elif kind == "constant":
        grey = [32768] * n
    elif kind == "colour":
        return ([i * 65535 // top for i in range(n)], [0] * n,
                [(top - i) * 65535 // top for i in range(n)])
    else:
        return tuple([r.randrange(65536) for _ in range(n)] for _ in range(3))
    return grey, grey, grey


MAP_KINDS = ["i257", "i256", "inverted", "255-black", "constant", "colour", "random"]


class Entry:
    def __init__(self, pos, tag, typ, count, field):
        self.pos, self.tag, self.type, self.count, self.field = pos, tag, typ, count, field


class Ifd:
    def __init__(self, offset, pointer_pos, entries, next_pos, next_offset):
        # pointer_pos: where the offset of this directory is stored.
        self.offset, self.pointer_pos = offset, pointer_pos
        self.entries, self.next_pos, self.next_offset = entries, next_pos, next_offset

    def find(self, tag):
        return next((e for e in self.entries if e.tag == tag), None)


class Tiff:
    """A parsed view of the bytes; parse() again after every change."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.ifds = []
        self.ok = False
        self.parse()

    # -- layout
    def parse(self):
        d = self.data
        self.ifds, self.ok = [], False
        if len(d) < 8 or d[:2] not in (b"II", b"MM"):
            return
        self.bo = "<" if d[:2] == b"II" else ">"
        magic = struct.unpack(self.bo + "H", d[2:4])[0]
        if magic == 43:
            self.big, self.esize, self.isize, self.cfmt, self.ofmt = True, 20, 8, "Q", "Q"
            if len(d) < 16:
                return
            pointer_pos = 8
        elif magic == 42:
            self.big, self.esize, self.isize, self.cfmt, self.ofmt = False, 12, 4, "H", "I"
            pointer_pos = 4
        else:
            return
        seen = set()
        offset = self.unpack(self.ofmt, pointer_pos)
        while offset and offset not in seen and len(self.ifds) < 64:
            seen.add(offset)
            ifd = self._parse_ifd(offset, pointer_pos)
            if ifd is None:
                break
            self.ifds.append(ifd)
            pointer_pos, offset = ifd.next_pos, ifd.next_offset
        self.ok = bool(self.ifds)

    def unpack(self, fmt, pos):
        size = struct.calcsize(fmt)
        if pos < 0 or pos + size > len(self.data):
            return None
        return struct.unpack(self.bo + fmt, bytes(self.data[pos:pos + size]))[0]

    def pack(self, fmt, pos, value):
        raw = struct.pack(self.bo + fmt, value)
        if 0 <= pos and pos + len(raw) <= len(self.data):
            self.data[pos:pos + len(raw)] = raw

    def _parse_ifd(self, offset, pointer_pos):
        n = self.unpack("Q" if self.big else "H", offset)
        if n is None or n > 4096:
            return None
        start = offset + (8 if self.big else 2)
        entries = []
        for i in range(n):
            pos = start + i * self.esize
            if pos + self.esize > len(self.data):
                return None
            tag, typ = struct.unpack(self.bo + "HH", bytes(self.data[pos:pos + 4]))
            count = self.unpack(self.cfmt if self.big else "I", pos + 4)
            fpos = pos + (12 if self.big else 8)
            entries.append(Entry(pos, tag, typ, count, bytes(self.data[fpos:fpos + self.isize])))
        next_pos = start + n * self.esize
        next_offset = self.unpack(self.ofmt, next_pos)
        if next_offset is None:
            next_offset = 0
        return Ifd(offset, pointer_pos, entries, next_pos, next_offset)

    def field_pos(self, e):
        return e.pos + (12 if self.big else 8)

    def inline(self, e):
        return e.type in TYPE_SIZE and e.count * TYPE_SIZE[e.type] <= self.isize

    def values_pos(self, e):
        """File position of the entry's values (inline or referenced)."""
        if self.inline(e):
            return self.field_pos(e)
        return self.unpack(self.ofmt, self.field_pos(e))

    def values(self, e, limit=4096):
        fmt = TYPE_FMT.get(e.type)
        pos = self.values_pos(e)
        if fmt is None or pos is None:
            return []
        size = TYPE_SIZE[e.type]
        return [self.unpack(fmt, pos + i * size) for i in range(min(e.count, limit))
                if pos + (i + 1) * size <= len(self.data)]

    def set_value(self, e, index, value):
        fmt = TYPE_FMT.get(e.type)
        pos = self.values_pos(e)
        if fmt is None or pos is None:
            return
        lo, hi = {"B": (0, 255), "b": (-128, 127), "H": (0, 65535), "h": (-32768, 32767),
                  "I": (0, 2**32 - 1), "i": (-2**31, 2**31 - 1), "Q": (0, 2**64 - 1),
                  "q": (-2**63, 2**63 - 1)}.get(fmt, (None, None))
        if lo is not None:
            value = int(value) & (hi if lo == 0 else 2**(8 * TYPE_SIZE[e.type]) - 1)
            if lo < 0 and value > hi:
                value -= 2**(8 * TYPE_SIZE[e.type])
        self.pack(fmt, pos + index * TYPE_SIZE[e.type], value)

    # -- rewriting a whole directory at the end of the file
    def entry_bytes(self, tag, typ, count, field):
        head = struct.pack(self.bo + "HH" + ("Q" if self.big else "I"), tag, typ, count)
        return head + field.ljust(self.isize, b"\0")[:self.isize]

    def append(self, raw):
        if len(self.data) % 2:
            self.data += b"\0"
        pos = len(self.data)
        self.data += raw
        return pos

    def rewrite_ifd(self, ifd, entries):
        """Writes `entries` [(tag, type, count, field)] as a new directory
        replacing `ifd` in the chain; the new one keeps its next pointer."""
        raw = struct.pack(self.bo + ("Q" if self.big else "H"), len(entries))
        raw += b"".join(self.entry_bytes(*e) for e in entries)
        raw += struct.pack(self.bo + self.ofmt, ifd.next_offset)
        pos = self.append(raw)
        self.pack(self.ofmt, ifd.pointer_pos, pos)

    def field_of(self, typ, values):
        """Inline field, or an offset to appended values."""
        # A rational is two 32-bit integers: `values` lists them in pairs.
        fmt = {5: "I", 10: "i"}.get(typ) or TYPE_FMT.get(typ, "B")
        raw = b"".join(struct.pack(self.bo + fmt, v) for v in values)
        if len(raw) <= self.isize:
            return raw
        return struct.pack(self.bo + self.ofmt, self.append(raw))


def add_entry(t, page, tag, typ, values, at=None):
    """Sets tag `tag` of page `page` (from 0) to `values` of type `typ`,
    replacing the tag if present; `at` places it (default: in tag order)."""
    ifd = t.ifds[page]
    field = t.field_of(typ, values) if values else b""
    entries = [(e.tag, e.type, e.count, e.field) for e in ifd.entries if e.tag != tag]
    if at is None:
        at = sum(1 for e in entries if e[0] < tag)
    entries.insert(at, (tag, typ, len(values), field))
    t.rewrite_ifd(ifd, entries)
    t.parse()


def _rows(t, ifd):
    e = ifd.find(257)
    v = t.values(e) if e else []
    return v[0] if v and isinstance(v[0], int) else 16


def _pick_value(r, t, ifd, tag):
    if tag in INTERESTING and r.random() < 0.8:
        return r.choice(INTERESTING[tag])
    if tag in (256, 257, 278):
        h = _rows(t, ifd)
        return r.choice([0, 1, 2, 3, h - 1, h, h + 1, 2 * h, 65535, 2**31, 2**32 - 1])
    return r.choice(GENERIC) if r.random() < 0.8 else r.randrange(0, 2**16)


def _clamp(typ, value):
    fmt = TYPE_FMT.get(typ, "I")
    if fmt in "fd":
        return float(value)
    bits = 8 * TYPE_SIZE.get(typ, 4)
    value &= 2**bits - 1
    return value - 2**bits if fmt in "bhiq" and value >= 2**(bits - 1) else value


def _pages(r, t):
    """Directories a tag mutation touches: one (often the first) or all."""
    x = r.random()
    if x < 0.35:
        return list(range(len(t.ifds)))
    if x < 0.65:
        return [0]
    return [r.randrange(len(t.ifds))]


def _merge_pages(steps, pages):
    """Writes one step done on several pages as one, "drop Orientation@all"."""
    groups = {}
    for step in steps:
        m = re.match(r"(.*)@(\d+)(.*)$", step)
        key = (m.group(1), m.group(3)) if m else (step, None)
        groups.setdefault(key, []).append(int(m.group(2)) if m else None)
    merged = []
    for (head, tail), where in groups.items():
        if tail is None:
            merged.append(head)
        elif len(where) > 1 and len(where) == pages:
            merged.append(f"{head}@all{tail}")
        else:
            merged.append(f"{head}@{','.join(map(str, where))}{tail}")
    return merged


class Mutator:
    def __init__(self, seed_bytes, name, seed):
        self.r = random.Random(f"{name}:{seed}")
        self.t = Tiff(seed_bytes)
        self.log = []

    def run(self):
        r = self.r
        n = r.choices([1, 2, 3, 4], [50, 28, 15, 7])[0]
        ops = [(self.entry_type, 8), (self.entry_count, 10), (self.entry_value, 18),
               (self.add_tag, 14), (self.drop_tag, 6), (self.dup_tag, 5), (self.reorder, 4),
               (self.strips, 14), (self.chain, 7), (self.truncate, 4), (self.flip, 8),
               (self.fixed_tag, 8), (self.colour_map, 5), (self.damage, 10)]
        for _ in range(n):
            op = r.choices([o for o, _ in ops], [w for _, w in ops])[0]
            if not self.t.ok and op not in (self.truncate, self.flip, self.damage):
                op = self.flip
            first, pages = len(self.log), len(self.t.ifds)
            op()
            self.log[first:] = _merge_pages(self.log[first:], pages)
            self.t.parse()
        return bytes(self.t.data), "; ".join(self.log)

    def _entry(self, page, tags=None):
        ifd = self.t.ifds[page]
        pool = [e for e in ifd.entries if tags is None or e.tag in tags]
        return self.r.choice(pool) if pool else None

    @staticmethod
    def name(tag):
        return TAG_NAMES.get(tag, str(tag))

    def _on_pages(self, what, change):
        """Applies change(entry) to the entry of a picked tag on the pages
        _pages picks; `what` names the step in the log."""
        e0 = self._entry(0)
        if e0 is None:
            return
        for p in _pages(self.r, self.t):
            e = self._entry(p, [e0.tag])
            if e:
                shown = change(e)
                self.log.append(f"{what} {self.name(e.tag)}@{p + 1}{shown}")

    def entry_type(self):
        t = self.t
        typ = self.r.choice(list(TYPE_SIZE) + [0, 14, 19, 65535])
        self._on_pages("type", lambda e: (t.pack("H", e.pos + 2, typ), f"={typ}")[1])

    def entry_count(self):
        r, t = self.r, self.t
        pick = r.choice([0, 1, 2, 3, "less", "more", "double", 2**16, 2**31, 2**32 - 1])

        def change(e):
            count = {"less": e.count - 1, "more": e.count + 1, "double": 2 * e.count}.get(pick, pick)
            count = min(max(count, 0), 2**32 - 1)
            t.pack(t.cfmt if t.big else "I", e.pos + 4, count)
            return f"={count}"
        self._on_pages("count", change)

    def entry_value(self):
        r, t = self.r, self.t
        e0 = self._entry(0)
        if e0 is None:
            return
        if e0.tag in (270, 305) and e0.type == 2:
            self.text(e0.tag)
            return
        value = _pick_value(r, t, t.ifds[0], e0.tag)
        index = r.randrange(max(min(e0.count, 64), 1))
        for p in _pages(r, t):
            e = self._entry(p, [e0.tag])
            if e and e.count:
                t.set_value(e, min(index, e.count - 1), value)
                self.log.append(f"value {self.name(e.tag)}@{p + 1}[{index}]={value}")

    def text(self, tag):
        r, t = self.r, self.t
        e = self._entry(0, [tag])
        pos = t.values_pos(e)
        if pos is None:
            return
        i = r.randrange(max(e.count, 1))
        c = r.choice([0, ord("<"), ord(">"), ord("\""), ord("0"), ord("9"), ord("-"), ord("."),
                      ord("e"), 255, r.randrange(256)])
        if pos + i < len(t.data):
            t.data[pos + i] = c
        self.log.append(f"text {self.name(tag)}@1[{i}]={c}")

    def add_tag(self):
        r, t = self.r, self.t
        tag = r.choice(ADDABLE)
        typ = r.choice([3, 3, 4, 4, 1, 16, 9, 2]) if r.random() < 0.3 else (3 if tag != 330 else 4)
        if tag == 320:
            bits = 8
            e = t.ifds[0].find(258)
            if e and t.values(e):
                bits = min(int(t.values(e)[0] or 8), 16)
            n = 3 * 2**bits if r.random() < 0.8 else r.choice([3, 768, 3 * 65536])
            kind = r.choice(MAP_KINDS)
            red, green, blue = grey_map(kind, max(n // 3, 1), r)
            values = (red + green + blue)[:3 * 65536]
            typ = 3
        else:
            count = r.choice([1, 1, 1, 1, 2, 3, 0])
            values = [_clamp(typ, _pick_value(r, t, t.ifds[0], tag)) for _ in range(max(count, 1))]
            values = values[:count] if count else []
        where = "sorted" if r.random() < 0.85 else "random"
        pages = _pages(r, t)
        for p in pages:
            add_entry(t, p, tag, typ, values,
                      None if where == "sorted" else r.randrange(len(t.ifds[p].entries) + 1))
        shown = values if len(values) <= 4 else f"{len(values)} values"
        if tag == 320:
            shown = f"{kind} map of {len(values)} values"
        on = "all" if len(pages) == len(t.ifds) and len(pages) > 1 else ",".join(
            str(p + 1) for p in pages)
        self.log.append(f"add {self.name(tag)}={shown} type {typ}@{on} ({where})")

    def drop_tag(self):
        r, t = self.r, self.t
        e0 = self._entry(0)
        if e0 is None:
            return
        for p in _pages(r, t):
            ifd = t.ifds[p]
            entries = [(e.tag, e.type, e.count, e.field) for e in ifd.entries if e.tag != e0.tag]
            t.rewrite_ifd(ifd, entries)
            t.parse()
            self.log.append(f"drop {self.name(e0.tag)}@{p + 1}")

    def dup_tag(self):
        r, t = self.r, self.t
        p = r.randrange(len(t.ifds))
        ifd = t.ifds[p]
        e = self._entry(p)
        if e is None:
            return
        entries = [(x.tag, x.type, x.count, x.field) for x in ifd.entries]
        i = ifd.entries.index(e)
        copy = (e.tag, e.type, e.count, e.field)
        if r.random() < 0.5 and t.inline(e):
            v = _clamp(e.type, _pick_value(r, t, ifd, e.tag)) if e.type in TYPE_FMT else 0
            copy = (e.tag, e.type, 1, t.field_of(e.type, [v]))
        entries.insert(i + r.choice([0, 1]), copy)
        t.rewrite_ifd(ifd, entries)
        self.log.append(f"duplicate {self.name(e.tag)}@{p + 1}")

    def reorder(self):
        r, t = self.r, self.t
        p = r.randrange(len(t.ifds))
        ifd = t.ifds[p]
        entries = [(x.tag, x.type, x.count, x.field) for x in ifd.entries]
        if r.random() < 0.5 and len(entries) > 1:
            i, j = r.sample(range(len(entries)), 2)
            entries[i], entries[j] = entries[j], entries[i]
        else:
            r.shuffle(entries)
        t.rewrite_ifd(ifd, entries)
        self.log.append(f"reorder@{p + 1}")

    def strips(self):
        r, t = self.r, self.t
        tag = r.choice([273, 273, 279, 279, 278])
        pages = _pages(r, t)
        how = r.choice(["zero", "delta", "other", "huge", "filesize", "swap", "one"])
        delta = r.choice([-16, -8, -2, -1, 1, 2, 8, 100])
        for p in pages:
            e = t.ifds[p].find(tag)
            if e is None:
                continue
            vals = t.values(e)
            if not vals:
                continue
            i = r.randrange(len(vals))
            if how == "swap" and len(vals) > 1:
                j = r.randrange(len(vals))
                t.set_value(e, i, vals[j])
                t.set_value(e, j, vals[i])
                self.log.append(f"swap {self.name(tag)}@{p + 1}[{i},{j}]")
                continue
            v = {"zero": 0, "delta": (vals[i] or 0) + delta, "other": r.choice(vals),
                 "huge": r.choice([2**31, 2**32 - 1, 2**16]), "filesize": len(t.data),
                 "one": 1, "swap": (vals[i] or 0) + delta}[how]
            t.set_value(e, i, max(v, 0))
            self.log.append(f"{how} {self.name(tag)}@{p + 1}[{i}]={max(v, 0)}")

    def chain(self):
        r, t = self.r, self.t
        n = len(t.ifds)
        p = r.randrange(n)
        how = r.choice(["cut", "loop", "redirect", "skip", "swap"])
        ifd = t.ifds[p]
        if how == "cut" or (how in ("skip", "swap") and n < 2):
            t.pack(t.ofmt, ifd.next_pos, 0)
        elif how == "loop":
            t.pack(t.ofmt, ifd.next_pos, t.ifds[r.randrange(p + 1)].offset)
        elif how == "redirect":
            t.pack(t.ofmt, ifd.next_pos, r.choice([r.randrange(len(t.data)), len(t.data),
                                                   2**31, ifd.offset + 2, 1]))
        elif how == "skip":
            q = min(p + 1, n - 1)
            t.pack(t.ofmt, t.ifds[q].pointer_pos, t.ifds[q].next_offset)
        else:
            q = r.randrange(n)
            a, b = sorted((p, q))
            if a == b:
                return
            offsets = [x.offset for x in t.ifds]
            offsets[a], offsets[b] = offsets[b], offsets[a]
            for k, x in enumerate(t.ifds):
                t.pack(t.ofmt, x.pointer_pos, offsets[k])
            chain = offsets + [0]
            # Each directory's next pointer must follow the new order.
            for k in range(n):
                src = t.ifds[[x.offset for x in t.ifds].index(offsets[k])]
                t.pack(t.ofmt, src.next_pos, chain[k + 1])
        self.log.append(f"chain {how}@{p + 1}")

    def truncate(self):
        r, t = self.r, self.t
        cut = r.choice([r.randrange(len(t.data)), len(t.data) - r.randrange(1, 64)])
        del t.data[max(cut, 8):]
        self.log.append(f"truncate {max(cut, 8)}")

    def flip(self):
        r, t = self.r, self.t
        k = r.choice([1, 1, 2, 4])
        spots = []
        for _ in range(k):
            if t.ok and r.random() < 0.6:
                ifd = r.choice(t.ifds)
                lo, hi = ifd.offset, ifd.next_pos + t.isize
            else:
                lo, hi = 0, len(t.data)
            pos = r.randrange(lo, min(hi, len(t.data))) if hi > lo else 0
            if pos < len(t.data):
                t.data[pos] ^= 1 << r.randrange(8) if r.random() < 0.7 else r.randrange(1, 256)
                spots.append(pos)
        self.log.append(f"flip {spots}")


    def fixed_tag(self):
        """Adds a tag of fixed length whole or shortened, or shortens one
        the page holds (DateTime "2024:01:01" in 11 bytes, say)."""
        r, t = self.r, self.t
        pages = _pages(r, t)
        present = [e.tag for e in t.ifds[0].entries if e.tag in FIXED or
                   (e.tag in TEXTS and e.type == 2)]
        if present and r.random() < 0.4:
            tag = r.choice(present)
            for p in pages:
                e = t.ifds[p].find(tag)
                if e is None or e.count < 1:
                    continue
                count = r.choice([0, 1, e.count // 2, e.count - 1, 11 if tag == 306 else 1])
                count = max(min(count, e.count - 1), 0)
                t.pack(t.cfmt if t.big else "I", e.pos + 4, count)
                if e.type == 2 and count:
                    pos = t.values_pos(e)
                    if pos is not None and pos + count <= len(t.data) and r.random() < 0.7:
                        t.data[pos + count - 1] = 0
                self.log.append(f"shorten {self.name(tag)}@{p + 1}={count}")
            return
        tag = r.choice(list(FIXED) + TEXTS + [306, 306])
        if tag in FIXED:
            typ, count, full = FIXED[tag]
        else:
            typ, full = 2, list(b"fuzz text of a tag\0")
            count = len(full)
        per = 2 if typ == 5 else 1
        short = r.random() < 0.7
        if short:
            if tag == 306 and r.random() < 0.5:
                n = 11
                values = list(b"2024:01:01\0")
            else:
                n = r.choice([0, 1, max(count // 2, 1), max(count - 1, 0)])
                values = full[:n * per]
                if typ == 2 and values and r.random() < 0.5:
                    values[-1] = 0
        else:
            n, values = count, full
        for p in pages:
            add_entry(t, p, tag, typ, [])
            # add_entry wrote a count of 0: set the values and count.
            e = t.ifds[p].find(tag)
            field = t.field_of(typ, values) if values else b""
            t.data[t.field_pos(e):t.field_pos(e) + t.isize] = field.ljust(t.isize, b"\0")
            t.pack(t.cfmt if t.big else "I", e.pos + 4, n)
            t.parse()
        on = "all" if len(pages) == len(t.ifds) and len(pages) > 1 else ",".join(
            str(p + 1) for p in pages)
        what = "shortened" if short else "whole"
        self.log.append(f"add {what} {self.name(tag)} count {n} of {count}@{on}")

    def colour_map(self):
        """Replaces the colour map of palette pages by a varied one (inverted,
        255 to black, i * 257, i * 256, ...), or changes one entry."""
        r, t = self.r, self.t
        if t.ifds[0].find(320) is None:
            self.add_tag_map()
            return
        kind = r.choice(MAP_KINDS + ["entry"])
        pages = _pages(r, t)
        for p in pages:
            e = t.ifds[p].find(320)
            if e is None or e.count < 3:
                continue
            n = e.count // 3
            if kind == "entry":
                i = r.choice([0, 1, n - 1, r.randrange(n)])
                v = r.choice([0, 65535, 256, 32768])
                for c in range(3):
                    t.set_value(e, c * n + i, v)
                self.log.append(f"map entry {i}={v}@{p + 1}")
                continue
            red, green, blue = grey_map(kind, n, r)
            for i, v in enumerate(red + green + blue):
                t.set_value(e, i, v)
            self.log.append(f"map {kind}@{p + 1}")

    def add_tag_map(self):
        """Makes the pages palette pages with a varied grey map."""
        r, t = self.r, self.t
        kind = r.choice(MAP_KINDS)
        bits = 8
        e = t.ifds[0].find(258)
        if e and t.values(e):
            bits = min(int(t.values(e)[0] or 8), 16)
        red, green, blue = grey_map(kind, 2**bits, r)
        for p in range(len(t.ifds)):
            add_entry(t, p, 262, 3, [3])
            add_entry(t, p, 320, 3, red + green + blue)
        self.log.append(f"palette {kind} map@all")

    def damage(self):
        """Flips a bit or changes a byte inside one strip's data."""
        r, t = self.r, self.t
        spots = []
        for _ in range(r.choice([1, 1, 1, 2])):
            strips = strip_ranges(t)
            if not strips:
                break
            page, k, start, size = r.choice(strips)
            where = r.choice(["head", "head", "any", "tail"])
            i = {"head": r.randrange(min(size, 8)), "any": r.randrange(size),
                 "tail": size - 1 - r.randrange(min(size, 6))}[where]
            if r.random() < 0.8:
                bit = r.randrange(8)
                t.data[start + i] ^= 1 << bit
                spots.append(f"page {page + 1} strip {k + 1} byte {i} bit {bit}")
            else:
                v = r.randrange(256)
                t.data[start + i] = v
                spots.append(f"page {page + 1} strip {k + 1} byte {i}={v}")
        self.log.append("damage " + ", ".join(spots) if spots else "damage none")


def strip_ranges(t):
    """[(page, strip, start, size)] of the strips lying wholly in the file."""
    out = []
    for p, ifd in enumerate(t.ifds):
        offs, counts = ifd.find(273), ifd.find(279)
        if offs is None or counts is None:
            continue
        for k, (o, n) in enumerate(zip(t.values(offs), t.values(counts))):
            if isinstance(o, int) and isinstance(n, int) and n > 0 and 8 <= o and \
                    o + n <= len(t.data):
                out.append((p, k, o, n))
    return out


def data_only_change(seed_bytes, mutated):
    """True when `mutated` differs from `seed_bytes` only inside the strips'
    data (damaged data of an otherwise unchanged stack)."""
    if len(seed_bytes) != len(mutated) or seed_bytes == mutated:
        return False
    t = Tiff(seed_bytes)
    if not t.ok:
        return False
    inside = bytearray(len(seed_bytes))
    for _, _, start, size in strip_ranges(t):
        inside[start:start + size] = b"\1" * size
    a, b = memoryview(seed_bytes), memoryview(mutated)
    return all(inside[i] for i in range(len(a)) if a[i] != b[i])


def mutate(seed_bytes, name, seed):
    """(mutated bytes, description) for mutation `seed` of seed `name`."""
    return Mutator(seed_bytes, name, seed).run()
