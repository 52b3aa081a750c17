"""flic.open and the Pillow plugin against the samples' expected pages."""
import errno
import hashlib
import io

import pytest
from PIL import Image

import flic
import flic.pillow
from conftest import EXPECTED, SAMPLES, delay_rule_rows


def md5(data):
    return hashlib.md5(data).hexdigest()


@pytest.mark.parametrize("by", ["path", "bytes"])
def test_every_page_through_flic_open(sample, by):
    path, pages = sample
    source = path if by == "path" else path.read_bytes()
    with flic.open(source) as animation:
        assert animation.pages == len(pages)
        assert len(animation.delays_ms) == len(pages)
        for n, (picture_md5, palette_md5) in enumerate(pages):
            indices, palette = animation.page(n)
            assert len(indices) == animation.width * animation.height
            assert (md5(indices), md5(palette)) == (picture_md5, palette_md5), f"page {n + 1}"


def test_every_page_through_the_pillow_plugin(sample):
    path, pages = sample
    with Image.open(path) as im:
        assert isinstance(im, flic.pillow.FlicImageFile)
        assert im.format == "FLI"
        assert im.n_frames == len(pages)
        assert im.is_animated == (len(pages) > 1)
        for n, (picture_md5, palette_md5) in enumerate(pages):
            im.seek(n)
            assert im.tell() == n
            assert im.mode == "P"
            palette = bytes(im.getpalette("RGB"))
            palette += bytes(768 - len(palette))
            assert (md5(im.tobytes()), md5(palette)) == (picture_md5, palette_md5), f"page {n + 1}"
        with pytest.raises(EOFError):
            im.seek(len(pages))


def test_rgb_pages_are_the_palettised_pages_colours_and_follow_changes(sample):
    """convert("RGB") of the plugin, which reads libflic's RGB page, gives what Pillow's own
    conversion of the palettised page gives, on every page, and after the page's pixels or
    palette are changed."""
    path, pages = sample
    with Image.open(path) as im:
        for n in range(len(pages)):
            im.seek(n)  # converted before it is loaded: the RGB page alone is read
            assert im.convert("RGB").tobytes() == Image.Image.convert(im, "RGB").tobytes(), n
            assert im.convert("RGB").tobytes() == Image.Image.convert(im, "RGB").tobytes(), n
        im.seek(0)
        im.load()
        changed = (im.getpixel((0, 0)) + 1) % 256
        im.putpixel((0, 0), changed)
        assert im.convert("RGB").getpixel((0, 0)) == tuple(im.getpalette("RGB")[3 * changed:][:3])
        im.seek(0)
        im.putpalette(bytes(range(256)) * 3)
        assert im.convert("RGB").tobytes() == Image.Image.convert(im, "RGB").tobytes()


def test_pages_read_out_of_order_match(sample):
    path, pages = sample
    with flic.open(path) as animation:
        n = len(pages)
        for k in (n - 1, n // 2, 0, n // 2, n - 1):
            indices, palette = animation.page(k)
            assert (md5(indices), md5(palette)) == pages[k]


def test_palette_changes_that_pillows_own_reader_drops():
    """Pages whose colours differ from page 1's: ours give each its own, Pillow's own reader
    (run as an independent reader) gives at least one of them other colours."""
    from PIL import FliImagePlugin

    changed = [(name, n) for name, pages in EXPECTED.items()
               for n, (_, palette_md5) in enumerate(pages) if palette_md5 != pages[0][1]]
    assert changed, "no sample changes its colours"
    theirs_differ = 0
    for name, n in changed:
        want = EXPECTED[name][n][1]
        with Image.open(SAMPLES / name) as ours:
            ours.seek(n)
            assert md5(bytes(ours.getpalette("RGB"))) == want
        with open(SAMPLES / name, "rb") as fp:
            theirs = FliImagePlugin.FliImageFile(fp)
            theirs.seek(n)
            palette = bytes(theirs.getpalette("RGB"))
            theirs_differ += md5(palette + bytes(768 - len(palette))) != want
    assert theirs_differ > 0


def test_properties_and_delays():
    with flic.open(SAMPLES / "pillow_2422.flc") as flc:
        assert (flc.width, flc.height, flc.pages, flc.type, flc.fli) == (320, 200, 27, flic.FLC,
                                                                        False)
        assert (flc.speed, flc.ticks_per_second) == (flc.delays_ms[0], 1000)
        assert flc.has_stamp
        width, height, indices, palette = flc.stamp()
        assert (width, height, len(indices), len(palette)) == (100, 63, 100 * 63, 768)
    with flic.open(SAMPLES / "pillow_a.fli") as fli:
        assert fli.fli and fli.ticks_per_second == 70
        assert fli.delays_ms == [fli.speed * 1000 // 70] * fli.pages
        assert fli.stamp() is None
    with Image.open(SAMPLES / "pillow_a.fli") as im:
        assert im.info["duration"] == fli.speed * 1000 // 70


def test_delays_follow_the_rule_table():
    """The delay rule's table (tests/support/delay_rule.tsv) as the package gives it."""
    files = {"FLC": (SAMPLES / "pillow_2422.flc").read_bytes(),
             "FLI": (SAMPLES / "pillow_a.fli").read_bytes()}
    for row in delay_rule_rows():
        speed = int(row["speed"])
        data = bytearray(files[row["type"]])
        data[16:20] = speed.to_bytes(4, "little")
        with flic.open(bytes(data)) as animation:
            assert animation.speed == speed
            assert animation.delays_ms == [int(row["delay_ms"])] * animation.pages, row
        with Image.open(io.BytesIO(bytes(data))) as im:
            assert im.info["duration"] == int(row["delay_ms"]), row


def test_rgb_and_image_agree_with_indices():
    with flic.open(SAMPLES / "maxr_saveload.flc") as animation:
        indices, palette = animation.page(5)
        rgb = animation.rgb(5)
        rgba = animation.rgb(5, alpha=True)
        assert rgb == b"".join(palette[3 * i:3 * i + 3] for i in indices)
        assert rgba[3::4] == b"\xff" * len(indices)
        assert bytes(b for k, b in enumerate(rgba) if k % 4 != 3) == rgb
        image = animation.image(5)
        assert (image.mode, image.size, image.tobytes()) == ("P", (128, 256), indices)
        assert bytes(image.getpalette("RGB")) == palette


def test_files_that_cannot_be_opened_raise_the_systems_error(tmp_path):
    missing = tmp_path / "none.flc"
    with pytest.raises(FileNotFoundError) as error:
        flic.open(missing)
    assert error.value.errno == errno.ENOENT and error.value.filename == str(missing)
    with pytest.raises(IsADirectoryError) as error:
        flic.open(tmp_path)
    assert error.value.errno == errno.EISDIR
    with pytest.raises(FileNotFoundError) as error:
        flic.write(tmp_path / "no folder" / "a.flc", [Image.new("P", (4, 4))])
    assert error.value.errno == errno.ENOENT


def test_refusals_name_the_file_and_what_was_refused(tmp_path):
    sample = (SAMPLES / "pillow_2422.flc").read_bytes()

    def header(**fields):
        data = bytearray(sample)
        for offset, value in fields.values():
            data[offset:offset + 2] = value.to_bytes(2, "little")
        return bytes(data)

    cases = [
        (header(type=(4, 0x4141)), "wrong magic 0x4141 (not a FLIC file)", -8),
        (header(width=(8, 32768), height=(10, 32767)),
         "picture of 32768 x 32767 (more than 268435456 pixels)", -8),
        (header(frames=(6, 5000)), "5000 frames (more than 4000)", -8),
        (b"FLIC?", "shorter than the 128-byte header (5 bytes)", -6),
    ]
    for data, says, code in cases:
        path = tmp_path / "refused.flc"
        path.write_bytes(data)
        for source, name in ((path, str(path)), (data, "<bytes>")):
            with pytest.raises(flic.Error) as refused:
                flic.open(source)
            assert refused.value.code == code
            assert str(refused.value) == f"{name}: {says}"


def test_a_page_that_does_not_decode_names_the_page_and_its_record():
    path = SAMPLES / "bad" / "pillow_crash-5762152299364352.fli"
    with flic.open(path) as damaged:
        with pytest.raises(flic.Error) as failed:
            damaged.page(0)
    assert failed.value.code == -8
    assert str(failed.value).startswith(f"{path}: page 0 (the record at offset "), failed.value
    with flic.open(SAMPLES / "leather_example.flc") as animation:
        with pytest.raises(IndexError):
            animation.page(1)
    animation.close()
    with pytest.raises(ValueError):
        animation.page(0)


def test_check_reports_what_decoding_passed_over():
    with flic.open(SAMPLES / "bad" / "maxr_tank_2008.flc") as damaged:
        damage, notes = damaged.check()
    assert damage and all(d["kind"] == 1 for d in damage)  # rows past their end
    assert {d["chunk_type"] for d in damage} == {12}  # DELTA_FLI
    with flic.open(SAMPLES / "pillow_2422.flc") as whole:
        assert whole.check() == ([], 0)
    with flic.open(SAMPLES / "pillow_hopper.fli") as cut:
        assert cut.check()[1] & 2  # ends inside its last record's padding


def test_any_buffer_is_read_whole():
    """memoryview of another item size or shape, array.array: every byte counts, not the items."""
    import array

    data = (SAMPLES / "pillow_2422.flc").read_bytes()
    even = data + b"\0" * (len(data) % 2)
    views = [memoryview(even).cast("H"), array.array("B", data), bytearray(data),
             memoryview(even).cast("B", (2, len(even) // 2))]
    with flic.open(data) as reference:
        want = [reference.page(n) for n in range(reference.pages)]
    for view in views:
        with flic.open(view) as anim:
            assert [anim.page(n) for n in range(anim.pages)] == want


def test_threads_on_one_file_and_on_one_animation():
    """Four animations of one file by name read at once, and one Animation shared by four threads
    (it takes its own lock): every page as expected."""
    import threading

    name = "pillow_2422.flc"
    path = SAMPLES / name
    pages = EXPECTED[name]
    failures = []

    def read(anim, offset):
        for k in range(3 * len(pages)):
            n = (k + offset) % len(pages)
            indices, palette = anim.page(n)
            if (hashlib.md5(indices).hexdigest(), hashlib.md5(palette).hexdigest()) != pages[n]:
                failures.append(n)

    own = [flic.open(path) for _ in range(4)]
    shared = flic.open(path)
    for targets in (own, [shared] * 4):
        threads = [threading.Thread(target=read, args=(anim, 7 * t))
                   for t, anim in enumerate(targets)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    for anim in own + [shared]:
        anim.close()
    assert failures == []
