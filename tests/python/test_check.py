"""Animation.check() finds what `flic check` reports, record for record."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import flic
from conftest import EXPECTED, SAMPLES

FLIC_TOOL = Path(os.environ.get("FLIC_BUILD_DIR", "build")) / "flic"
LINE = re.compile(r"^.*: (damaged|note): (?:(page \d+|closing frame), offset (\d+): )?(.*)$")


def tool_report(path):
    run = subprocess.run([str(FLIC_TOOL), "check", str(path)], capture_output=True, text=True)
    damaged, notes = [], set()
    # check writes its report to standard error, as every report that is not data.
    for line in run.stderr.splitlines():
        match = LINE.match(line)
        # "flic: FILE: damaged: ..." is the verdict, not a report line.
        if not match or line.startswith("flic: "):
            continue
        kind, where, offset, what = match.groups()
        if kind == "damaged":
            damaged.append((where, int(offset), what))
        else:
            notes.add(what)
    return damaged, notes


def rows(n, one, many):
    return f"{n} {one if n == 1 else many}"


def files_to_check(tmp_path):
    files = [SAMPLES / name for name in sorted(EXPECTED)]
    files += sorted((SAMPLES / "bad").iterdir())
    # Cut at every kind of place: inside a frame header, a chunk header, a payload.
    # Two copies of the closing frame behind it.
    data = (SAMPLES / "maxr_saveload.flc").read_bytes()
    at = 128
    while at + int.from_bytes(data[at:at + 4], "little") < len(data):
        at += int.from_bytes(data[at:at + 4], "little")
    path = tmp_path / "behind-maxr_saveload.flc"
    path.write_bytes(data + data[at:] * 2)
    files.append(path)
    for name in ("maxr_saveload.flc", "pillow_2422.flc", "pillow_a.fli"):
        data = (SAMPLES / name).read_bytes()
        for cut in (140, 150, 900, len(data) // 3, len(data) // 2, len(data) - 7):
            path = tmp_path / f"{cut}-{name}"
            path.write_bytes(data[:cut])
            files.append(path)
    return files


@pytest.mark.skipif(not FLIC_TOOL.exists(), reason="needs the flic tool of this build")
def test_check_agrees_with_the_tool(tmp_path):
    compared = 0
    for path in files_to_check(tmp_path):
        damaged, notes = tool_report(path)
        try:
            animation = flic.open(path)
        except flic.Error:
            assert not damaged, path  # refused by its header: the tool decodes nothing either
            continue
        with animation:
            found, bits = animation.check()
        # The tool puts both kinds of a chunk's damage on one line.
        ours = {}
        after = [d["offset"] for d in found if d["kind"] == 6]
        for d in (d for d in found if d["kind"] != 6):
            where = f"page {d['frame'] + 1}" if d["frame"] < animation.pages else "closing frame"
            ours.setdefault((where, d["offset"]), []).append(d)
        assert sorted(ours) == sorted((w, o) for w, o, _ in damaged), path
        for where, offset, what in damaged:
            for d in ours[(where, offset)]:
                if d["kind"] == 1:
                    assert f"past the row's end in {rows(d['count'], 'row', 'rows')} " \
                           f"(first row {d['row']})" in what, (path, what)
                elif d["kind"] == 2:
                    assert f"has {rows(d['count'], 'line', 'lines')} below the picture " \
                           f"(first row {d['row']})" in what, (path, what)
                elif d["kind"] == 4:
                    assert f"ends after {rows(d['count'], 'record', 'records')}" in what
                elif d["kind"] == 5:
                    assert what.startswith("does not decode"), (path, what)
                else:
                    assert d["kind"] == 3 and d["code"] < 0, (path, d)
                    assert ("chunk " in what) == (d["chunk"] != 0), (path, what, d)
                    if d["chunk"]:
                        assert what.startswith(f"chunk {d['chunk']} of "), (path, what)
        assert bool(bits & 1) == any(n.startswith("no closing frame") for n in notes), path
        assert bool(bits & 2) == any("padding" in n for n in notes), path
        behind = [n for n in notes if "after the closing frame" in n]
        assert bool(bits & 4) == bool(behind) == bool(after), path
        if after:
            assert ", ".join(map(str, after)) in behind[0], (path, behind)
        compared += 1
    assert compared > 15


@pytest.mark.parametrize("name", sorted(EXPECTED) + ["bad/maxr_tank_2008.flc"])
def test_chunk_kinds_are_those_flic_info_lists(name):
    import json

    path = SAMPLES / name
    run = subprocess.run([str(FLIC_TOOL), "info", "--json", "--strict", str(path)],
                         capture_output=True, text=True)
    listed = json.loads(run.stdout)["chunks"]
    with flic.open(path) as animation:
        kinds = animation.chunk_kinds()
    assert dict(kinds) == listed
    assert [kind for kind, _ in kinds] == list(listed), "in the order first met"
