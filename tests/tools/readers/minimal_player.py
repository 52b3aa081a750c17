#!/usr/bin/python3
"""A deliberately small FLIC player, as the players inside game engines are: it knows only the
chunks the format's own tools put into each file type and refuses a file that holds any other,
or a chunk that does not decode exactly within the picture.

    FLC files: COLOR_256, DELTA_FLC, BYTE_RUN, FLI_COPY, and PSTAMP in the first frame
    FLI files: COLOR_64, DELTA_FLI, BYTE_RUN, FLI_COPY (and COLOR_256 with --fli-colour-256,
               for the FLI files that carry 8-bit colours so)

    minimal_player.py FILE SHIFT [--fli-colour-256]
prints one line per frame, the pages and then the closing frame (when there is one): the MD5 of the frame's palette
indices and the MD5 of its 256 colours (red, green, blue, COLOR_64 ones times 4, each shifted
right by SHIFT bits). A refused file prints "refused: WHY" to standard error, exit status 1.
"""
import hashlib
import struct
import sys

COLOR_256, DELTA_FLC, COLOR_64, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY, PSTAMP = (
    4, 7, 11, 12, 13, 15, 16, 18)
FRAME = 0xF1FA
FLI, FLC = 0xAF11, 0xAF12
CHUNK_SETS = {FLC: {COLOR_256, DELTA_FLC, BYTE_RUN, FLI_COPY, PSTAMP},
              FLI: {COLOR_64, DELTA_FLI, BYTE_RUN, FLI_COPY}}


class Refused(Exception):
    pass


class Reader:
    """Bytes of one chunk's payload; reading past it refuses the file."""

    def __init__(self, data, what):
        self.data, self.at, self.what = data, 0, what

    def take(self, n):
        if self.at + n > len(self.data):
            raise Refused(f"{self.what} reads past its chunk")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u8(self):
        return self.take(1)[0]

    def s8(self):
        return struct.unpack("b", self.take(1))[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = bytearray(width * height)
        self.colours = bytearray(768)

    def put(self, y, x, data, what):
        if y >= self.height or x + len(data) > self.width:
            raise Refused(f"{what} writes outside the picture (row {y}, column {x})")
        at = y * self.width + x
        self.pixels[at:at + len(data)] = data


def colours(picture, r, scale):
    at = 0
    for _ in range(r.u16()):
        at += r.u8()
        count = r.u8() or 256
        if at + count > 256:
            raise Refused("a palette packet runs past entry 255")
        for i in range(count):
            for c, value in enumerate(r.take(3)):
                picture.colours[3 * (at + i) + c] = value * scale
        at += count


def byte_run(picture, r):
    for y in range(picture.height):
        r.u8()  # the packet count, which players pass over
        x = 0
        while x < picture.width:
            count = r.s8()
            data = r.take(-count) if count < 0 else r.take(1) * count
            picture.put(y, x, data, "BYTE_RUN")
            x += len(data)


def fli_copy(picture, r):
    for y in range(picture.height):
        picture.put(y, 0, r.take(picture.width), "FLI_COPY")


def delta_fli(picture, r):
    y = r.u16()
    for _ in range(r.u16()):
        x = 0
        for _ in range(r.u8()):
            x += r.u8()
            count = r.s8()
            data = r.take(count) if count >= 0 else r.take(1) * -count
            picture.put(y, x, data, "DELTA_FLI")
            x += len(data)
        y += 1


def delta_flc(picture, r):
    y = 0
    lines = r.u16()
    while lines > 0:
        word = r.u16()
        kind = word & 0xC000
        if kind == 0xC000:
            y += 0x10000 - word  # a line-skip word moves down by its negation
            continue
        if kind == 0x8000:
            picture.put(y, picture.width - 1, bytes([word & 0xFF]), "DELTA_FLC's last byte")
            continue
        if kind == 0x4000:
            raise Refused("DELTA_FLC holds an op word of kind 0x4000")
        x = 0
        for _ in range(word):
            x += r.u8()
            count = r.s8()
            data = r.take(2 * count) if count >= 0 else r.take(2) * -count
            picture.put(y, x, data, "DELTA_FLC")
            x += len(data)
        y += 1
        lines -= 1


def play(data, fli_colour_256=False):
    """The frames of a FLIC file, pages then the closing frame if any, as (indices, colours)."""
    if len(data) < 128:
        raise Refused("shorter than a header")
    kind, frames, width, height, depth = struct.unpack_from("<HHHHH", data, 4)
    if kind not in CHUNK_SETS or depth != 8 or width == 0 or height == 0:
        raise Refused(f"not an 8-bit FLI or FLC header (type {kind:#x}, depth {depth})")
    allowed = set(CHUNK_SETS[kind])
    if kind == FLI and fli_colour_256:
        allowed.add(COLOR_256)
    first = struct.unpack_from("<I", data, 80)[0] if kind == FLC else 128
    picture = Picture(width, height)
    shown = []
    at = first or 128
    for frame in range(frames + 1):
        if at + 16 > len(data):
            if frame == frames:
                break  # a file of one page needs no closing frame
            raise Refused(f"frame {frame + 1} is missing")
        size, record, chunks = struct.unpack_from("<IHH", data, at)
        if record != FRAME or size < 16 or at + size > len(data):
            raise Refused(f"record {frame + 1} is not a whole frame (type {record:#x})")
        chunk = at + 16
        for _ in range(chunks):
            if chunk + 6 > at + size:
                raise Refused(f"frame {frame + 1}: its chunks run past it")
            chunk_size, chunk_type = struct.unpack_from("<IH", data, chunk)
            if chunk_size < 6 or chunk + chunk_size > at + size:
                raise Refused(f"frame {frame + 1}: chunk of {chunk_size} bytes")
            if chunk_type not in allowed or (chunk_type == PSTAMP and frame != 0):
                raise Refused(f"frame {frame + 1}: chunk type {chunk_type} in a "
                              f"{'FLI' if kind == FLI else 'FLC'} file")
            r = Reader(data[chunk + 6:chunk + chunk_size], f"frame {frame + 1}: chunk "
                       f"{chunk_type}")
            if chunk_type in (COLOR_256, COLOR_64):
                colours(picture, r, 4 if chunk_type == COLOR_64 else 1)
            elif chunk_type == BYTE_RUN:
                byte_run(picture, r)
            elif chunk_type == FLI_COPY:
                fli_copy(picture, r)
            elif chunk_type == DELTA_FLI:
                delta_fli(picture, r)
            elif chunk_type == DELTA_FLC:
                delta_flc(picture, r)
            chunk += chunk_size
        shown.append((bytes(picture.pixels), bytes(picture.colours)))
        at += size
    return shown


def main():
    path, shift = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as f:
        data = f.read()
    try:
        frames = play(data, "--fli-colour-256" in sys.argv[3:])
    except Refused as why:
        print(f"refused: {why}", file=sys.stderr)
        sys.exit(1)
    for indices, rgb in frames:
        print(hashlib.md5(indices).hexdigest(),
              hashlib.md5(bytes(c >> shift for c in rgb)).hexdigest())


if __name__ == "__main__":
    main()
