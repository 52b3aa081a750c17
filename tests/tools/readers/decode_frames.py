#!/usr/bin/python3
"""Decodes a FLIC file with an independent reader and prints one line per frame it shows:
the MD5 of the frame's palette indices and the MD5 of its 256 colours (red, green, blue, each
shifted right by SHIFT bits: 2 compares only the six bits an FLI file stores).

    decode_frames.py ffmpeg FILE WIDTH HEIGHT SHIFT   every frame ffmpeg shows (closing frame too)
    decode_frames.py pillow FILE WIDTH HEIGHT SHIFT   every page Pillow shows
"""
import hashlib
import subprocess
import sys


def ffmpeg_frames(path, width, height):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "pal8", "-"], check=True, stdout=subprocess.PIPE).stdout
    size = width * height + 1024  # the indices, then 256 colours of blue, green, red, alpha
    frames = []
    for at in range(0, len(raw), size):
        indices = raw[at:at + width * height]
        table = raw[at + width * height:at + size]
        rgb = bytearray()
        for i in range(256):
            b, g, r = table[4 * i], table[4 * i + 1], table[4 * i + 2]
            rgb += bytes((r, g, b))
        frames.append((indices, bytes(rgb)))
    return frames


def pillow_frames(path):
    from PIL import Image
    frames = []
    with Image.open(path) as image:
        for index in range(image.n_frames):
            image.seek(index)
            palette = bytes(image.getpalette() or [])
            frames.append((image.tobytes(), palette.ljust(768, b"\0")[:768]))
    return frames


def main():
    reader, path = sys.argv[1], sys.argv[2]
    width, height, shift = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    frames = ffmpeg_frames(path, width, height) if reader == "ffmpeg" else pillow_frames(path)
    for indices, rgb in frames:
        colours = bytes(c >> shift for c in rgb)
        print(hashlib.md5(indices).hexdigest(), hashlib.md5(colours).hexdigest())


main()
