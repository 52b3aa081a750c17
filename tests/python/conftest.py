import csv
import os
from pathlib import Path

import pytest

SAMPLES = Path(os.environ.get("FLIC_SAMPLES_DIR",
                              Path(__file__).resolve().parents[2] / ".." / "shared" / "samples"))


def expected_pages():
    """file -> [(index md5, palette md5)] for pages 1, 2, ... of every valid sample."""
    pages = {}
    with open(SAMPLES / "expected-pages.tsv", newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            pages.setdefault(row["file"], []).append((int(row["page"]), row["index_md5"],
                                                      row["palette_md5"]))
    for rows in pages.values():
        rows.sort()
    return {name: [(i, p) for _, i, p in rows] for name, rows in pages.items()}


EXPECTED = expected_pages()


def delay_rule_rows():
    """The delay rule's table, which the module's, libflic's and the tool's tests check too."""
    path = Path(__file__).resolve().parents[1] / "support" / "delay_rule.tsv"
    with open(path, newline="") as table:
        lines = [line for line in table if not line.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t"))


@pytest.fixture(params=sorted(EXPECTED))
def sample(request):
    return SAMPLES / request.param, EXPECTED[request.param]
