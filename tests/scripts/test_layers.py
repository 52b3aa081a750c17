"""scripts/layers.py on small trees: what it derives, and each way a house can fail to stand."""
import subprocess
import sys
from pathlib import Path

import pytest

LAYERS = Path(__file__).resolve().parents[2] / "scripts" / "layers.py"


def run(tree, files):
    for name, includes in files.items():
        path = tree / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{i}"\n' for i in includes) + "int x;\n")
    done = subprocess.run([sys.executable, str(LAYERS), str(tree)], capture_output=True, text=True)
    return done.returncode, done.stdout


STANDING = {
    "host/kernel.h": [],
    "container/format.h": ["host/kernel.h"],
    "decode/frames.h": ["container/format.h"],
    "decode/frames.cpp": ["decode/frames.h", "host/kernel.h"],
    "tools/base/report.h": [],
    "tools/files/staged_file.cpp": ["tools/base/report.h"],
    "tools/cli/main.cpp": ["tools/files/staged_file.h", "tools/base/report.h"],
    "tools/files/staged_file.h": [],
}


def test_a_standing_house_passes_and_shows_its_floors(tmp_path):
    status, out = run(tmp_path, STANDING)
    assert status == 0, out
    assert "core: host 0, container 1, decode 2" in out
    assert "tool: tools/base 0, tools/files 1, tools/cli 2" in out


@pytest.mark.parametrize("name,extra,says", [
    ("upward in the core", {"container/validate.cpp": ["decode/frames.h"]},
     "upward include: container/validate.cpp includes decode/frames.h"),
    ("upward in the tool", {"tools/base/progress.cpp": ["tools/files/staged_file.h"]},
     "upward include: tools/base/progress.cpp includes tools/files/staged_file.h"),
    ("folders in a circle", {"kernel/files.h": ["host/kernel.h"],
                             "host/owners.h": ["kernel/files.h"]},
     "folders in a circle: host -> kernel"),
    ("files of a house in a circle", {"tools/files/a.h": [], "tools/files/a.cpp": ["tools/files/b.h"],
                                      "tools/files/b.h": [], "tools/files/b.cpp": ["tools/files/a.h"]},
     "files in a circle: tools/files/a -> tools/files/b"),
])
def test_a_house_that_does_not_stand_fails_naming_why(tmp_path, name, extra, says):
    status, out = run(tmp_path, {**STANDING, **extra})
    assert status == 1, name
    assert says in out, out


def test_a_circle_of_files_outside_the_houses_is_a_note(tmp_path):
    status, out = run(tmp_path, {**STANDING, "kernel/a.h": ["kernel/b.h"], "kernel/b.h": [],
                                 "kernel/b.cpp": ["kernel/a.h"]})
    assert status == 0, out
    assert "note: files in a circle: kernel/a -> kernel/b" in out
