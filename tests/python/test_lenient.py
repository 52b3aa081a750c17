"""flic.open(..., lenient=True) and the Pillow plugin, which reads leniently, on files cut short
and on chunks of a game's own types; the strict default refuses them as the module does."""
import hashlib
import io

import pytest
from PIL import Image

import flic
import flic.pillow
from conftest import EXPECTED, SAMPLES


def md5(data):
    return hashlib.md5(data).hexdigest()


def first_frame(data):
    return int.from_bytes(data[80:84], "little") or 128


def record_ends(data):
    """Where each page's record ends, by the records' sizes from the first frame on."""
    first = first_frame(data)
    pages = int.from_bytes(data[6:8], "little")
    ends, at = [], first
    while at + 16 <= len(data) and len(ends) < pages:
        at += int.from_bytes(data[at:at + 4], "little")
        ends.append(at)
    return ends


@pytest.mark.parametrize("name", ["pillow_2422.flc", "maxr_saveload.flc", "animpro_ANN2.FLI"])
def test_a_cut_file_gives_its_whole_pages(name):
    data = (SAMPLES / name).read_bytes()
    ends = record_ends(data)
    # Inside the first page, a third of the way, two thirds, inside the closing frame.
    for cut in (first_frame(data) + 20, len(data) // 3, 2 * len(data) // 3, len(data) - 3):
        whole = sum(1 for end in ends if end <= cut)
        promised = len(EXPECTED[name])
        with flic.open(data[:cut], lenient=True) as animation:
            assert animation.pages == whole, cut
            assert animation.passed_over["ended"] == (1 if whole < promised else 0)
            assert animation.passed_over["header_pages"] == promised
            if whole < promised:
                assert animation.passed_over["stop_offset"] == \
                    (ends[whole - 1] if whole else first_frame(data))
            for n in range(whole):
                indices, palette = animation.page(n)
                assert (md5(indices), md5(palette)) == EXPECTED[name][n], (cut, n)
        with flic.open(data[:cut]) as strict:
            assert strict.passed_over is None
            assert strict.pages == promised
            if whole < promised:
                with pytest.raises(flic.Error):
                    strict.page(whole)
        if whole == 0:
            with pytest.raises(Exception):
                Image.open(io.BytesIO(data[:cut]))
            continue
        with Image.open(io.BytesIO(data[:cut])) as im:
            assert isinstance(im, flic.pillow.FlicImageFile)
            assert im.n_frames == whole
            im.seek(whole - 1)
            palette = bytes(im.getpalette("RGB"))
            palette += bytes(768 - len(palette))
            assert (md5(im.tobytes()), md5(palette)) == EXPECTED[name][whole - 1]


def test_a_chunk_of_an_unknown_type_is_passed_over():
    data = bytearray((SAMPLES / "maxr_saveload.flc").read_bytes())
    ends = [128] + record_ends(data)
    # The second page's first chunk (a DELTA_FLC) becomes a type of a game's own.
    at = ends[1] + 16
    assert int.from_bytes(data[at + 4:at + 6], "little") == 7
    data[at + 4:at + 6] = (99).to_bytes(2, "little")
    with flic.open(bytes(data), lenient=True) as animation:
        assert animation.pages == 30
        assert animation.passed_over["unknown_chunks"] == 1
        assert animation.passed_over["first_unknown_type"] == 99
        # Page 2 shows page 1 (its only picture chunk is passed over); page 1 is as ever.
        assert animation.page(1)[0] == animation.page(0)[0]
        assert (md5(animation.page(0)[0]), md5(animation.page(0)[1])) == \
            EXPECTED["maxr_saveload.flc"][0]
    with flic.open(bytes(data)) as strict:
        strict.page(0)
        with pytest.raises(flic.Error) as refused:
            strict.page(1)
        assert refused.value.code == -8
