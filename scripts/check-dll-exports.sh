#!/usr/bin/env bash
# Checks a module DLL's export table: exactly the entry and the six operations, each at the
# ordinal that hosts look it up by, no export by ordinal alone, and the kernel services imported
# from the stand-in kernel's DLL.
# Usage: check-dll-exports.sh OBJDUMP MODULE.dll
set -euo pipefail
objdump=$1
dll=$2

expected='1 DllMain
100 fltInfo
101 fltLoad
102 fltSave
103 fltGetStamp
104 fltDeletePage
105 fltFreeData'

table=$("$objdump" -p "$dll")
base=$(awk '/^Ordinal Base/ {print $3; exit}' <<<"$table")
if [ -z "$base" ]; then
  echo "$dll: no export table" >&2
  exit 1
fi
# Named exports: "[index] name" under the name pointer table; the ordinal is index + base.
named=$(awk -v base="$base" '
  /^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
  on && /^\t\[/ {gsub(/[\[\]]/, " "); print $1 + base, $2; next}
  on {on = 0}' <<<"$table" | sort -n)
# Every address the export table holds, named or not: "[index] +base[ordinal] rva Export RVA".
addressed=$(awk '
  /^Export Address Table -- / {on = 1; next}
  on && /\+base\[/ {gsub(/[\[\]]/, " "); print $3; next}
  on {on = 0}' <<<"$table" | sort -n | tr '\n' ' ')

status=0
if [ "$named" != "$expected" ]; then
  echo "$dll: named exports differ (ordinal name)" >&2
  diff <(echo "$expected") <(echo "$named") >&2 || true
  status=1
fi
if [ "$addressed" != "1 100 101 102 103 104 105 " ]; then
  echo "$dll: exported ordinals are: $addressed" >&2
  status=1
fi
# The kernel services come from the stand-in kernel's own DLL, not from copies inside the module.
if ! grep -q 'DLL Name: qkernel.dll' <<<"$table"; then
  echo "$dll: imports nothing from qkernel.dll" >&2
  status=1
fi
[ $status -eq 0 ] && echo "$dll: DllMain @1, fltInfo..fltFreeData @100..105, nothing else"
exit $status
