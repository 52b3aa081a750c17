"""flic.write and the Pillow plugin's save, read back through flic.open and by ffmpeg."""
import hashlib
import io
import shutil
import subprocess

import pytest
from PIL import Image

import flic
import flic.pillow
from conftest import EXPECTED, SAMPLES


def six_bits(palette):
    return bytes(c & 0xFC for c in palette)


def fits_fli(animation):
    return animation.width <= 320 and animation.height <= 200


@pytest.mark.parametrize("fli", [False, True], ids=["flc", "fli"])
def test_every_sample_written_and_read_back(sample, fli, tmp_path):
    path, _ = sample
    with flic.open(path) as source:
        if fli and not fits_fli(source):
            pytest.skip("larger than an FLI picture")
        pages = [source.page(n) for n in range(source.pages)]
        images = [source.image(n) for n in range(source.pages)]
        size = (source.width, source.height)
    out = tmp_path / ("out.fli" if fli else "out.flc")
    flic.write(out, images, delay_ms=100, fli=fli)
    buffer = io.BytesIO()
    flic.write(buffer, pages, delay_ms=100, fli=fli, size=size)
    assert buffer.getvalue() == out.read_bytes()
    with flic.open(out) as back:
        assert (back.fli, back.pages) == (fli, len(pages))
        # 100 ms: 7 ticks of 1/70 s in an FLI file.
        assert (back.speed, back.delays_ms) == ((7 if fli else 100), [100] * len(pages))
        for n, (indices, palette) in enumerate(pages):
            assert back.page(n) == (indices, six_bits(palette) if fli else palette), n


def ffmpeg_frames(path, size):
    """Every frame ffmpeg decodes, as RGB bytes."""
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    frame = size[0] * size[1] * 3
    assert len(data) % frame == 0
    return [data[k:k + frame] for k in range(0, len(data), frame)]


@pytest.mark.skipif(shutil.which("ffmpeg") is None, reason="needs ffmpeg")
@pytest.mark.parametrize("name,suffix", [("pillow_2422.flc", ".flc"), ("maxr_saveload.flc", ".flc"),
                                         ("animpro_ANN2.FLI", ".fli"), ("pillow_a.fli", ".flc")])
def test_pillow_save_all_read_back_by_ffmpeg_and_the_plugin(name, suffix, tmp_path):
    with Image.open(SAMPLES / name) as im:
        out = tmp_path / ("saved" + suffix)
        im.save(out, save_all=True, duration=80)
        frames = []
        for n in range(im.n_frames):
            im.seek(n)
            frames.append(im.convert("RGB").tobytes())
        size = im.size
    fli = suffix == ".fli"
    if fli:  # the colours an FLI file keeps
        frames = [six_bits(f) for f in frames]
    with Image.open(out) as back:
        # 80 ms is 6/70 s in an FLI file, 85.7 ms, read back as 85 (rounded down)
        assert (back.n_frames, back.info["duration"]) == (len(frames), 80 if not fli else 85)
        for n, want in enumerate(frames):
            back.seek(n)
            assert back.convert("RGB").tobytes() == want, n
    decoded = ffmpeg_frames(out, size)
    if fli:  # ffmpeg widens six bits by repeating the top two in the low two
        frames = [bytes(c | c >> 6 for c in f) for f in frames]
    # ffmpeg also shows the closing frame, which brings page 1 back.
    assert len(decoded) in (len(frames), len(frames) + 1)
    assert decoded[:len(frames)] == frames
    if len(decoded) > len(frames):
        assert decoded[-1] == frames[0]


def test_pillow_saves_other_modes_and_append_images(tmp_path):
    red = Image.new("RGB", (30, 20), (200, 10, 10))
    blue = Image.new("RGB", (30, 20), (0, 0, 250))
    blue.paste((0, 255, 0), (5, 5, 15, 10))
    grey = Image.new("L", (30, 20), 77)
    out = tmp_path / "modes.flc"
    red.save(out, save_all=True, append_images=[blue, grey], duration=[50, 60, 70])
    with Image.open(out) as back:
        assert back.n_frames == 3 and back.info["duration"] == 50
        for n, want in enumerate((red, blue, grey.convert("RGB"))):
            back.seek(n)
            assert back.convert("RGB").tobytes() == want.tobytes(), n
    # One frame without save_all; fli=True asks for FLI whatever the name.
    single = tmp_path / "one.flc"
    blue.save(single, fli=True)
    with flic.open(single) as one:
        assert one.fli and one.pages == 1


def test_write_refusals(tmp_path):
    small = Image.new("P", (10, 10))
    with pytest.raises(ValueError):
        flic.write(tmp_path / "a.flc", [small, Image.new("P", (11, 10))])
    with pytest.raises(ValueError):
        flic.write(tmp_path / "b.flc", [])
    with pytest.raises(ValueError):
        flic.write(tmp_path / "c.flc", [(b"\0" * 100, bytes(768))])  # no size
    with pytest.raises(flic.Error) as too_large:
        flic.write(tmp_path / "d.fli", [Image.new("P", (321, 10))], fli=True)
    assert too_large.value.code == -2
    with pytest.raises(flic.Error) as unwritable:
        flic.write(tmp_path / "missing" / "e.flc", [small])
    assert unwritable.value.code == -5
    with pytest.raises(OSError):
        Image.new("P", (400, 10)).save(tmp_path / "f.fli")
