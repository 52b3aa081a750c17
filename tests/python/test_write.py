"""flic.write and the Pillow plugin's save, read back through flic.open and by ffmpeg."""
import hashlib
import io
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from PIL import Image

import flic
import flic.pillow
from conftest import EXPECTED, SAMPLES

# The tests' minimal player: only the chunks of each file type, as the players in game engines.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools" / "readers"))
import minimal_player  # noqa: E402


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
    # The minimal player of the file's type shows the same pages, and page 1 again at the end.
    played = minimal_player.play(out.read_bytes())
    assert len(played) == (1 if len(pages) == 1 else len(pages) + 1)
    for n, (indices, palette) in enumerate(pages + pages[:1]):
        if n < len(played):
            assert played[n] == (indices, six_bits(palette) if fli else palette), n


def test_chunks_any_takes_the_other_types_delta_that_the_minimal_player_refuses(tmp_path):
    with flic.open(SAMPLES / "pillow_a.fli") as source:
        images = [source.image(n) for n in range(source.pages)]
    standard, any_chunks = tmp_path / "standard.flc", tmp_path / "any.flc"
    flic.write(standard, images)
    flic.write(any_chunks, images, chunks="any")
    minimal_player.play(standard.read_bytes())
    with pytest.raises(minimal_player.Refused, match="chunk type 12 in a FLC file"):
        minimal_player.play(any_chunks.read_bytes())
    assert any_chunks.stat().st_size < standard.stat().st_size
    # The Pillow plugin passes the choice on.
    with Image.open(SAMPLES / "pillow_a.fli") as im:
        im.save(tmp_path / "saved.flc", save_all=True)
        im.save(tmp_path / "saved-any.flc", save_all=True, chunks="any")
    minimal_player.play((tmp_path / "saved.flc").read_bytes())
    with pytest.raises(minimal_player.Refused):
        minimal_player.play((tmp_path / "saved-any.flc").read_bytes())
    with pytest.raises(ValueError):
        flic.write(tmp_path / "x.flc", images[:1], chunks="smallest")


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
    # So does the minimal player of the file's type.
    played = [bytes(c for i in indices for c in colours[3 * i:3 * i + 3])
              for indices, colours in minimal_player.play(out.read_bytes())]
    assert played[:len(frames)] == frames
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
    with pytest.raises(FileNotFoundError):
        flic.write(tmp_path / "missing" / "e.flc", [small])
    with pytest.raises(OSError):
        Image.new("P", (400, 10)).save(tmp_path / "f.fli")


def test_a_failed_write_to_a_name_leaves_the_old_file(tmp_path):
    """The second page of another size raises inside flic.write: the 27-page file is kept byte for
    byte and nothing is left beside it; a write that finishes replaces it, keeping its mode."""
    target = tmp_path / "anim.flc"
    shutil.copy(SAMPLES / "pillow_2422.flc", target)
    target.chmod(0o640)
    before = target.read_bytes()
    small = Image.new("P", (10, 10))
    for pages in ([small, Image.new("P", (11, 10))], [small, "not an image"]):
        with pytest.raises(Exception):
            flic.write(target, pages)
        assert target.read_bytes() == before
        assert sorted(p.name for p in tmp_path.iterdir()) == ["anim.flc"]
    flic.write(target, [small, small])
    with flic.open(target) as back:
        assert back.pages == 2
    assert target.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["anim.flc"]
    # Through a symbolic link the file it names is replaced and the link stays.
    link = tmp_path / "link.flc"
    link.symlink_to(target.name)
    flic.write(link, [small])
    assert link.is_symlink()
    with flic.open(target) as back:
        assert back.pages == 1


def test_the_pillow_plugin_saves_a_name_whole(tmp_path):
    target = tmp_path / "anim.flc"
    first = Image.new("P", (10, 10))
    with pytest.raises(Exception):
        first.save(target, save_all=True, append_images=[Image.new("P", (11, 10))])
    # Pillow empties the name before any plugin runs; nothing damaged or temporary is left.
    assert not target.exists() or target.stat().st_size == 0
    assert [p.name for p in tmp_path.iterdir() if p.name != "anim.flc"] == []
    first.save(target, save_all=True, append_images=[first])
    with flic.open(target) as back:
        assert back.pages == 2


@pytest.mark.parametrize("fli, longest_ms", [(False, 4294967), (True, 300647 * 1000 / 70)])
def test_delays_are_checked_against_what_the_file_holds(fli, longest_ms, tmp_path):
    page = Image.new("P", (4, 2))
    name = tmp_path / ("a.fli" if fli else "a.flc")
    flic.write(name, [page], delay_ms=longest_ms, fli=fli)
    with flic.open(name) as back:
        assert back.delays_ms == [round(longest_ms)]
    with Image.open(name) as plugin:
        assert plugin.info["duration"] == round(longest_ms)
    for delay in (longest_ms + 10, 2**32 + 5, 2**40, -1, float("inf"), float("nan")):
        with pytest.raises(ValueError):
            flic.write(tmp_path / "b.flc", [page], delay_ms=delay, fli=fli)
    assert not (tmp_path / "b.flc").exists()


def test_a_delay_longer_than_libflic_gives_in_microseconds_is_read(tmp_path):
    """Other writers may store any 32-bit speed: the readers give it in milliseconds all the same."""
    name = tmp_path / "long.flc"
    flic.write(name, [Image.new("P", (4, 2))])
    data = bytearray(name.read_bytes())
    data[16:20] = (0xFFFFFFFF).to_bytes(4, "little")
    name.write_bytes(bytes(data))
    with flic.open(name) as back:
        assert back.delays_ms == [0xFFFFFFFF]
    with Image.open(name) as plugin:
        assert plugin.info["duration"] == 0xFFFFFFFF
