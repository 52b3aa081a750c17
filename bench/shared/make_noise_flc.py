#!/usr/bin/env python3
"""make_noise_flc.py OUT.flc PAGES: an FLC of PAGES full 320 x 200 pages of noise, each with its
own palette (a 12.9 MB file at 200 pages), and a.png / b.png beside it: flat palettised images
of that size in indices 1 and 2."""
import os
import random
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out, pages = sys.argv[1], int(sys.argv[2])
    width, height = 320, 200
    random.seed(1)
    frames = []
    for _ in range(pages):
        palette = bytes(random.getrandbits(8) for _ in range(768))
        colours = struct.pack("<IH", 6 + 2 + 2 + 768, 4) + struct.pack("<HBB", 1, 0, 0) + palette
        pixels = random.randbytes(width * height)
        copy = struct.pack("<IH", 6 + len(pixels), 16) + pixels
        body = colours + copy
        frames.append(struct.pack("<IHH8x", 16 + len(body), 0xF1FA, 2) + body)
    data = b"".join(frames)
    header = bytearray(128)
    struct.pack_into("<IHHHHHHI", header, 0, 128 + len(data), 0xAF12, pages, width, height, 8, 0, 50)
    struct.pack_into("<II", header, 80, 128, 128 + len(frames[0]))
    with open(out, "wb") as f:
        f.write(bytes(header) + data)
    folder = os.path.dirname(out) or "."
    for name, index in (("a.png", 1), ("b.png", 2)):
        raw = b"".join(b"\0" + bytes([index]) * width for _ in range(height))
        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
               chunk(b"PLTE", bytes(range(256)) * 3) + chunk(b"IDAT", zlib.compress(raw)) +
               chunk(b"IEND", b""))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png)


if __name__ == "__main__":
    main()
