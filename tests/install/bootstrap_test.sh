#!/usr/bin/env bash
# The bootstrap, with apt and dpkg stood in for: installing missing packages prints one line,
# and apt's output is shown only when apt fails. Argument: the bootstrap script.
set -euo pipefail
script="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT

cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
echo i386
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo 0
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
for n in 1 2 3 4 5 6 7 8 9 10; do echo "apt line $n"; done
[ "$1" = install ] && [ -n "${APT_FAILS:-}" ] && { echo "E: Unable to locate package" >&2; exit 100; }
exit 0
STUB
chmod +x "$stubs"/*

out="$(PATH="$stubs:$PATH" bash "$script" demo 2>&1)"
if [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || [[ "$out" != "bootstrap (demo): installing "* ]]; then
  echo "a successful install printed more than its one line:" >&2
  printf '%s\n' "$out" >&2
  exit 1
fi

if out="$(APT_FAILS=1 PATH="$stubs:$PATH" bash "$script" demo 2>&1)"; then
  echo "a failed install exited 0" >&2
  exit 1
fi
for expected in "apt line 10" "E: Unable to locate package" "apt-get failed"; do
  if [[ "$out" != *"$expected"* ]]; then
    echo "a failed install did not show '$expected':" >&2
    printf '%s\n' "$out" >&2
    exit 1
  fi
done
echo "bootstrap output: one line on success, apt's output on failure"
