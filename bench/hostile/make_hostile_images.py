#!/usr/bin/env python3
"""Writes small files that declare huge pictures, for measuring what the flic tool spends on
them (see bench/README.md): python3 make_hostile_images.py OUTDIR"""
import os
import struct
import sys
import zlib


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, colour_type, idat_bytes):
    """A PNG whose IDAT holds `idat_bytes` of compressed zero rows: far fewer than it declares."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    if colour_type == 3:
        out += png_chunk(b"PLTE", bytes(range(256)) * 3)
    compressor = zlib.compressobj(9)
    data = b""
    while len(data) < idat_bytes:
        data += compressor.compress(bytes(1 << 20))
        data += compressor.flush(zlib.Z_SYNC_FLUSH)
    out += png_chunk(b"IDAT", data[:idat_bytes])
    return out + png_chunk(b"IEND", b"")


def gif(width, height, frames):
    """GIF89a: a `width` x `height` screen and `frames` frames of one pixel each."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0)  # 2-colour global table
    out += b"\x00\x00\x00\xff\xff\xff"
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(frames):
        out += b"\x21\xf9\x04\x00\x02\x00\x00\x00"  # delay 2/100 s
        x, y = (f * 97) % width, (f * 89) % height
        out += b"\x2c" + struct.pack("<HHHHB", x, y, 1, 1, 0)
        out += b"\x02\x02\x44\x01\x00"  # LZW, code size 2: clear, index 1, end
    return out + b"\x3b"


def flc(width, height):
    """An FLC header declaring one frame, and that frame: empty (no chunks)."""
    header = bytearray(128)
    struct.pack_into("<IHHHHHHI", header, 0, 144, 0xAF12, 1, width, height, 8, 0, 50)
    struct.pack_into("<II", header, 80, 128, 128)  # oframe1, oframe2
    frame = struct.pack("<IHH8x", 16, 0xF1FA, 0)
    return bytes(header) + frame


def many_frames_gif(width, height, frames, side):
    """A `width` x `height` screen and `frames` frames of `side` x `side` pixels moving over it."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0)
    out += b"\x00\x00\x00\xff\xff\xff"
    # One frame's pixels, all index 0, coded without compression: clear codes every
    # two codes keep the code size at 3 bits.
    codes = []
    for i in range(side * side):
        if i % 2 == 0:
            codes.append(4)  # clear
        codes.append(0)
    codes.append(5)  # end
    bits, count, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255])
                      for i in range(0, len(data), 255)) + b"\x00"
    for f in range(frames):
        out += b"\x21\xf9\x04\x00\x02\x00\x00\x00"
        x = (f * side) % (width - side)
        y = (f * side // width * side) % (height - side)
        out += b"\x2c" + struct.pack("<HHHHB", x, y, side, side, 0) + b"\x02" + blocks
    return out + b"\x3b"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    files = {
        "huge-sides.png": png(65535, 65535, 3, 4000),
        "huge-rgb.png": png(30000, 30000, 2, 4000),
        "huge-screen.gif": gif(8192, 8192, 40),
        "huge-picture.flc": flc(4096, 36864),
        "many-frames-2048.gif": many_frames_gif(2048, 2048, 200, 16),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
