"""Deep-colour FLC files through the package: their depth, their pages as RGB, and page()'s
refusal."""
import struct

import pytest

import flic
from conftest import SAMPLES


def chunk(kind, payload):
    return struct.pack("<IH", 6 + len(payload), kind) + payload


def deep_file(file_type, depth, frames, width, height):
    records = b""
    for chunks in frames:
        body = b"".join(chunks)
        records += struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body
    header = struct.pack("<IHHHHHHI", 128 + len(records), file_type, len(frames), width, height,
                         depth, 3, 40)
    header += bytes(60) + struct.pack("<II", 128, 0) + bytes(40)
    return header + records


FLI_COPY, DELTA_FLC, DTA_BRUN = 16, 7, 25


@pytest.mark.parametrize("file_type, depth, pixel_depth, red, blue", [
    (flic.FLC, 15, 15, b"\x00\x7c", b"\x1f\x00"),
    (flic.FLC, 16, 15, b"\x00\x7c", b"\x1f\x00"),
    (0xAF44, 16, 16, b"\x00\xf8", b"\x1f\x00"),
    (flic.FLC, 24, 24, b"\x00\x00\xff", b"\xff\x00\x00"),
])
def test_pages_as_rgb(file_type, depth, pixel_depth, red, blue):
    # Page 1: a red and a blue pixel; page 2: a pixel run of two blue pixels.
    data = deep_file(file_type, depth, [
        [chunk(FLI_COPY, red + blue)],
        [chunk(DTA_BRUN, b"\x00\x02" + blue)],
    ], 2, 1)
    with flic.open(data) as animation:
        assert animation.depth == pixel_depth
        assert not animation.palettised
        assert animation.pages == 2
        assert animation.rgb(1) == bytes([0, 0, 255] * 2)
        assert animation.rgb(0, alpha=True) == bytes([255, 0, 0, 255, 0, 0, 255, 255])
        with pytest.raises(flic.Error) as refused:
            animation.page(0)
        assert refused.value.code == flic.NOT_PALETTISED
        assert "not palettised" in str(refused.value)
        image = animation.image(1)
        assert image.mode == "RGB"
        assert image.getpixel((0, 0)) == (0, 0, 255)


def test_pillow_opens_deep_files_as_rgb(tmp_path):
    from PIL import Image

    import flic.pillow  # noqa: F401 - registers the plugin

    path = tmp_path / "deep.flc"
    path.write_bytes(deep_file(0xAF44, 16, [[chunk(FLI_COPY, b"\x00\xf8\x1f\x00")],
                                            [chunk(DTA_BRUN, b"\x00\x02\x1f\x00")]], 2, 1))
    with Image.open(path) as im:
        assert im.mode == "RGB" and im.n_frames == 2
        assert list(im.getdata()) == [(255, 0, 0), (0, 0, 255)]
        im.seek(1)
        assert list(im.getdata()) == [(0, 0, 255), (0, 0, 255)]


def test_palettised_files_say_eight_bits():
    with flic.open(SAMPLES / "pillow_2422.flc") as animation:
        assert animation.depth == 8
        assert animation.palettised
