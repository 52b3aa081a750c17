#!/usr/bin/env bash
# The Python package installed as Python people install packages: a fresh virtual environment
# (with the system's site packages, for setuptools and Pillow), `pip install` of python/ without
# build isolation or an index, which builds libflic with CMake into the package, then the
# README's Python example run by that environment's Python alone.
# Arguments: SOURCE_DIR WORK_DIR SAMPLE PYTHON
set -euo pipefail
source_dir="$1" work="$2" sample="$3" python="$4"
rm -rf "$work"
mkdir -p "$work"
unset PYTHONPATH FLIC_LIBRARY
export PYTHONDONTWRITEBYTECODE=1 PIP_DISABLE_PIP_VERSION_CHECK=1

"$python" -m venv --system-site-packages "$work/venv"
if ! "$work/venv/bin/python" -m pip install -q --no-build-isolation --no-index "$source_dir/python" \
    >"$work/pip.log" 2>&1; then
  cat "$work/pip.log" >&2
  echo "pip install of the package failed" >&2
  exit 1
fi

# The README's example, on a copy of a sample under the name it uses, and the same cut short.
cp "$sample" "$work/anim.flc"
head -c "$(($(stat -c %s "$sample") / 2))" "$sample" >"$work/cut.flc"
"$python" - "$source_dir/README.md" "$work/example.py" <<'PY'
import re, sys
readme = open(sys.argv[1]).read()
found = re.search(r"The Python package `flic`.*?```python\n(.*?)```", readme, re.S)
if not found:
    sys.exit("the README's Python example is not found")
open(sys.argv[2], "w").write(found.group(1))
PY
(cd "$work" && "$work/venv/bin/python" example.py)

(cd "$work" && "$work/venv/bin/python" - "$work" <<'PY'
import sys, flic
work = sys.argv[1]
assert flic.__file__.startswith(work + "/venv/"), flic.__file__
original = flic.open("anim.flc")
copy = flic.open("copy.fli")
assert copy.fli and copy.pages == original.pages, (copy.pages, original.pages)
assert all(copy.page(n)[0] == original.page(n)[0] for n in range(copy.pages))
import importlib.metadata
assert importlib.metadata.version("flic") == flic.__version__
print(f"pip-installed flic {flic.__version__} read {original.pages} pages and wrote them as FLI")
PY
)
