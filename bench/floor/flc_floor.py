#!/usr/bin/python3
"""The smallest FLC file of the standard chunks (COLOR_256, BYTE_RUN, DELTA_FLC, FLI_COPY,
PSTAMP) that shows the pages of FILE, against the file `flic convert FILE out.flc` writes.

    bench/floor/flc_floor.py [--build DIR] [--rows] FILE...

The pages come from libflic (the Python package over DIR's libflic); build/flc_floor finds the
fewest bytes of each page's picture chunk (DELTA_FLC from the page before, BYTE_RUN, FLI_COPY at
widths that are multiples of 4). The rest of the file is what any FLC of those pages holds: a
128-byte header, a 16-byte header a frame, the closing frame from the last page back to page 1,
a frame of no chunks for an unchanged page, and the palette and stamp chunks, taken from our
converted file's listing (`flic info`), since a palette chunk is the same in any FLC of the same
palettes. --rows lists, for every frame where our DELTA_FLC is larger than the floor's, the rows
where our line is larger; --check exits with 1 when there is such a frame (or when our file is
below the floor, which would make the search wrong).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
FILE_HEADER = 128
FRAME_HEADER = 16
PICTURE_CHUNKS = ("DELTA_FLC", "BYTE_RUN", "FLI_COPY", "DELTA_FLI", "BLACK")


def listing(flic, path):
    """[(chunk name, size), ...] for every frame record of PATH, the closing frame last."""
    out = subprocess.run([flic, "info", str(path)], check=True, capture_output=True,
                         text=True).stdout
    frames = []
    for line in out.splitlines():
        m = re.match(r"\s*\d+\s+(\d+|closing)\s+\d+\s+FRAME\s+\d+\s+(.*)$", line)
        if not m:
            continue
        chunks = [] if m.group(2) == "(none)" else [
            (name, int(size)) for name, size in
            (part.split() for part in m.group(2).split(", "))]
        frames.append(chunks)
    return frames


def dump_pages(path, target):
    import flic

    with flic.open(str(path)) as anim, open(target, "wb") as out:
        out.write(anim.width.to_bytes(4, "little") + anim.height.to_bytes(4, "little")
                  + anim.pages.to_bytes(4, "little"))
        for n in range(anim.pages):
            out.write(bytes(anim.page(n)[0]))
        return anim.width, anim.height, anim.pages


def floor_lines(tool, pages, rows_of=None):
    command = [tool, pages] + (["--rows", str(rows_of)] if rows_of is not None else [])
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    changes, rows = {}, {}
    for line in out.splitlines():
        words = line.split()
        if words[0] == "change":
            sizes = {k: (None if v == "-" else int(v)) for k, v in zip(words[2::2], words[3::2])}
            changes[int(words[1])] = sizes
        elif words[0] == "row":
            rows[int(words[1])] = int(words[2])
    return changes, rows


def delta_line_bytes(data, width, height):
    """Bytes of each changed row's line in a DELTA_FLC payload (its op words and packets)."""
    at, lines = 2, {}
    count = int.from_bytes(data[0:2], "little")
    row = 0
    while len(lines) < count:
        start = at
        word = int.from_bytes(data[at:at + 2], "little")
        at += 2
        while word & 0xC000 == 0xC000:
            row += 0x10000 - word
            start = at
            word = int.from_bytes(data[at:at + 2], "little")
            at += 2
        if word & 0xC000 == 0x8000:
            word = int.from_bytes(data[at:at + 2], "little")
            at += 2
        for _ in range(word):
            n = data[at + 1]
            at += 2 + (2 if n >= 128 else 2 * n)
        lines[row] = at - start
        row += 1
    return lines


def our_delta_rows(path, record, width, height):
    """Per-row line bytes of the DELTA_FLC chunk in frame RECORD of our file."""
    data = Path(path).read_bytes()
    at = int.from_bytes(data[80:84], "little") or FILE_HEADER
    n = 0
    while at < len(data):
        size = int.from_bytes(data[at:at + 4], "little")
        kind = int.from_bytes(data[at + 4:at + 6], "little")
        if kind == 0xF1FA:
            if n == record:
                chunks = int.from_bytes(data[at + 6:at + 8], "little")
                c = at + FRAME_HEADER
                for _ in range(chunks):
                    csize = int.from_bytes(data[c:c + 4], "little")
                    if int.from_bytes(data[c + 4:c + 6], "little") == 7:
                        return delta_line_bytes(data[c + 6:c + csize], width, height)
                    c += csize
                return {}
            n += 1
        at += size
    return {}


def measure(path, build, show_rows):
    flic_tool, tool = str(build / "flic"), str(build / "flc_floor")
    with tempfile.TemporaryDirectory() as tmp:
        ours = Path(tmp) / "ours.flc"
        subprocess.run([flic_tool, "convert", "--quiet", str(path), str(ours)], check=True)
        pages = Path(tmp) / "pages"
        width, height, count = dump_pages(path, pages)
        changes, _ = floor_lines(tool, str(pages))
        frames = listing(flic_tool, ours)
        if len(frames) != (count + 1 if count > 1 else 1):
            sys.exit(f"{path}: our file has {len(frames)} frames for {count} pages")
        floor_total, ours_total = FILE_HEADER + FRAME_HEADER * len(frames), ours.stat().st_size
        above, whole, wrong = [], [], 0
        for n, chunks in enumerate(frames):
            rest = sum(size for name, size in chunks if name not in PICTURE_CHUNKS)
            choices = [v for v in changes[n].values() if v is not None]
            picture = min(choices) if choices else 0
            floor_total += rest + picture
            our_delta = sum(size for name, size in chunks if name == "DELTA_FLC")
            if our_delta and changes[n]["delta"] is not None and our_delta > changes[n]["delta"]:
                above.append((n, our_delta, changes[n]["delta"]))
            ours_picture = sum(size for name, size in chunks if name in PICTURE_CHUNKS)
            if ours_picture > picture and not our_delta:
                whole.append((n, ours_picture, picture))
            if ours_picture < picture:
                print(f"  frame {n}: our picture chunks hold {ours_picture} bytes, fewer than "
                      f"the floor's {picture}: the search is wrong")
                wrong += 1
        original = Path(path).stat().st_size
        print(f"{Path(path).name}: {width} x {height}, {count} pages: original {original}, "
              f"floor {floor_total} ({floor_total / original:.3f} x the original), "
              f"ours {ours_total} ({ours_total / floor_total:.4f} x the floor)")
        extra = sum(a - b for _, a, b in above)
        print(f"  frames whose DELTA_FLC is above the floor's: {len(above)}, {extra} bytes")
        if whole:
            print("  frames of a whole picture above the floor's: " + ", ".join(
                f"{n} ({a} vs {b})" for n, a, b in whole))
        if show_rows:
            for n, a, b in above:
                _, rows = floor_lines(tool, str(pages), n)
                mine = our_delta_rows(ours, n, width, height)
                worse = [(y, mine.get(y, 0), rows[y]) for y in sorted(rows) if
                         mine.get(y, 0) > rows[y]]
                print(f"  frame {n}: ours {a}, floor {b}; rows above: "
                      + ", ".join(f"{y} ({m} vs {f})" for y, m, f in worse))
        return len(above) + wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=SOURCE / "build")
    parser.add_argument("--rows", action="store_true")
    parser.add_argument("--check", action="store_true",
                        help="exit with 1 if a DELTA_FLC of ours is above the floor's")
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()
    os.environ.setdefault("FLIC_LIBRARY", str(args.build.resolve() / "libflic.so"))
    sys.path.insert(0, str(SOURCE / "python"))
    faults = 0
    for path in args.files:
        faults += measure(path, args.build.resolve(), args.rows)
    if args.check and faults:
        sys.exit(1)


if __name__ == "__main__":
    main()
